/*
 * Copies files and folders so that the target name never shows a half-made item. PCopyFile checks
 * the new name, the source and the destination folder, builds the copy under a temporary name in
 * that same folder, and only then renames it into place; staying in one folder keeps the rename
 * within one file system. Outcomes are packed by result, with failure choosing the status from an
 * errno value. The remaining functions delete a folder, probe for write access and make temporary
 * names.
 */
#include "base/file_copy.h"
#include "base/open_input_file.h"

#include "base/clocks.h"
#include "base/file_utils.h"
#include "base/path_utils.h"
#include "platform/cf/text_encoding.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

namespace {

namespace fs = std::filesystem;

// The error is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// Status 1 with error 13 gives 0x0000000D00000001.
uint64_t result(uint32_t status, uint32_t error) {
    return (static_cast<uint64_t>(error) << 32) | status;
}

// EEXIST counts as a refusal along with the permission errors. ENOENT (2), for example, is none of
// them and gives status 5 with 2 in the high half.
uint64_t failure(int error) {
    const bool refused = error == EACCES || error == EPERM || error == EROFS || error == EEXIST;
    return result(refused ? kPCopyRefused : kPCopyOtherError, static_cast<uint32_t>(error));
}

// Sets error only when it returns false. A failure after the output was created leaves a partial
// file behind, which PCopyFile unlinks.
bool copyRegularFile(const std::string& from, const std::string& to, mode_t mode, int& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return false;
    }
    // O_EXCL makes the open fail if the name is taken, even by a symbolic link, so nothing
    // existing is overwritten here. The process's umask still applies to the mode.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        error = errno;
        ::close(in);
        return false;
    }
    bool ok = copyAll(in, out);
    // errno is saved before the close calls below can change it.
    if (!ok)
        error = errno;
    ::close(in);
    // Some file systems report a failed write only at close, so the copy counts as made only when
    // this succeeds too. An earlier error is kept over this one.
    if (::close(out) != 0 && ok)
        error = errno, ok = false;
    return ok;
}

// True when path is folder itself or lies somewhere below it (both resolved).
bool isInside(const std::string& path, const std::string& folder) {
    char resolvedPath[PATH_MAX];
    char resolvedFolder[PATH_MAX];
    if (!::realpath(path.c_str(), resolvedPath) || !::realpath(folder.c_str(), resolvedFolder))
        return false;
    const std::string p = resolvedPath;
    const std::string f = resolvedFolder;
    // The root already ends in a slash, so the boundary test below would wrongly reject "/usr" by
    // looking at its "u".
    if (f == "/")
        return true;
    // The character after the prefix must end the path or be a slash: with folder "/a/b", "/a/b/c"
    // is inside but "/a/bc" is not.
    return p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

} // namespace

uint64_t PCopyFile(const std::string& source, const std::string& destination, bool overwrite) {
    const std::string name = getFileFromPath(destination);
    std::u16string decoded;
    // The decoded text itself is not used; decoding only proves that the name is valid UTF-8.
    if (name.empty() || name == "." || name == ".." ||
        !cf::decodeText(reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                        kCFStringEncodingUTF8, decoded))
        return result(kPCopyBadName, 999999);

    // lstat looks at a link itself, so a symbolic link given as source is copied as a link, not as
    // the item it points to.
    struct stat from {};
    if (::lstat(source.c_str(), &from) != 0)
        return failure(errno);
    const std::string folder =
        getPathFromFile(destination).empty() ? std::string("/") : getPathFromFile(destination);
    struct stat into {};
    if (::stat(folder.c_str(), &into) != 0)
        return failure(errno);
    if (!S_ISDIR(into.st_mode))
        return failure(ENOTDIR);
    // A folder copied into itself would copy its own growing copy again and again until the
    // names grow too long or the disk is full.
    if (S_ISDIR(from.st_mode) && isInside(folder, source))
        return failure(EINVAL);

    const std::string target = folder + "/" + name;
    // With lstat a dangling link at the target also counts as existing, and a replacement takes
    // the place of the link, not of what it points to.
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !overwrite)
        return failure(EEXIST);

    // Copy beside the target first, so that a failed copy never costs the item it would
    // have replaced.
    const std::string temporary = folder + "/." + name + ".copy-" + std::to_string(::getpid()) +
                                  "-" + std::to_string(cpuTick());
    int error = 0;
    if (S_ISREG(from.st_mode)) {
        if (!copyRegularFile(source, temporary, from.st_mode, error)) {
            ::unlink(temporary.c_str());
            return failure(error);
        }
    } else {
        std::error_code ec;
        fs::copy(source, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ec);
        if (ec) {
            // Clean-up errors go to their own variable, so ec still holds the cause that is
            // returned.
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
            return failure(ec.value());
        }
    }

    // rename cannot put a folder over a non-empty folder (or mix a file and a folder): the
    // old item steps aside first and comes back if the new one cannot take its place.
    const bool moveAside = exists && (S_ISDIR(existing.st_mode) || S_ISDIR(from.st_mode));
    const std::string aside = temporary + ".old";
    if (moveAside && ::rename(target.c_str(), aside.c_str()) != 0) {
        // Saved at once, since removing the temporary copy may change errno.
        const int asideError = errno;
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return failure(asideError);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        if (moveAside)
            (void)::rename(aside.c_str(), target.c_str());
        return failure(renameError);
    }
    // The old item is deleted only once the new one is in place. If that deletion fails, the
    // result is still done and the remains stay under the ".old" name.
    if (moveAside) {
        std::error_code ignored;
        fs::remove_all(aside, ignored);
    }
    return result(kPCopyDone, 0);
}

// rmdir refuses a folder that still holds anything, so other contents are never deleted. The
// .DS_Store file is gone even when rmdir then fails.
bool PDeleteDirectory(const std::string& path) {
    (void)::unlink((path + "/.DS_Store").c_str());
    return ::rmdir(path.c_str()) == 0;
}

// Creates and removes a real file instead of reading permission bits, so a read-only file system
// also answers false. An empty path is turned away first because the probe would otherwise land in
// the root folder.
bool directoryWriteAccess(const std::string& path) {
    if (path.empty())
        return false;
    const std::string probe = path + "/ qvr" + std::to_string(cpuTick()) + ".tmp";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Only the tick sets two names with the same suffix apart: tick 12345 and ".tmp" give
// "qvr12345.tmp".
std::string makeTempFileName(const std::string& suffix) {
    return getTempDir() + "/qvr" + std::to_string(cpuTick()) + suffix;
}

} // namespace zelvar
