/*
 * Tests the folder walkers by comparing the sets they collect with what the system's find prints
 * for an equivalent expression, and by capturing the error lines they log. FileLister reduces its
 * pattern to a plain needle and adds matching paths to a set the caller owns, DirectoryLister adds
 * the folders below a root, and directorySize adds up file sizes. The fixture WalkTree builds the
 * same awkward tree before each of its tests. Because root can read every folder, the permission
 * test walks in a forked child that gives up its rights and sends its results back through pipes.
 */
#include "base/file_lister.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelvar {
namespace {

using testing::TempFolder;
using Paths = std::set<std::string>;

// A failed ASSERT leaves just this helper, not the test that called it, so the caller carries on
// with the folder missing and the test marked as failed. ASSERT also demands a function returning
// void.
void makeFolder(const std::string& path, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ::chmod(path.c_str(), mode); // the umask may have narrowed it
}

// The target is stored as written and is not checked. When followed, it is resolved from the
// folder that holds the link, so ".." in sub leads to the folder above sub.
void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// What `find` prints for the arguments, each path ended by NUL so that any name survives.
Paths runFind(const std::string& arguments) {
    Paths out;
    // The -print0 added here binds only to the last branch of an expression with -o, so earlier
    // branches must bring their own. Errors from find are discarded, and folders it cannot read
    // are simply absent from the result.
    FILE* p = ::popen(("find " + arguments + " -print0 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    // The output contains NUL bytes, so it is gathered by length in blocks instead of being read
    // as C strings.
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        text.append(buffer, n);
    ::pclose(p);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line, '\0');)
        out.insert(line);
    return out;
}

// The find expression that selects what the walker collects for a needle.
std::string findExpression(const std::string& root, const std::string& needle,
                           bool collectFolders) {
    // The single quotes keep the shell from expanding the stars, so neither root nor needle may
    // contain a single quote. The needle .zwav becomes '*.zwav*', and an empty needle becomes
    // '**', which matches every name.
    const std::string name = "-name '*" + needle + "*'";
    // A matching folder is printed and pruned, so nothing inside it is listed; a folder that does
    // not match is still descended into. The second branch has no print of its own because runFind
    // appends it.
    if (collectFolders)
        return "'" + root + "' -mindepth 1 -type d " + name + " -prune -print0 -o ! -type d " +
               name;
    // Folders are never printed here but are always searched, even when their names match. The
    // -mindepth 1 keeps the root itself out.
    return "'" + root + "' -mindepth 1 ! -type d " + name;
}

// Log lines the walker writes while fn runs (they go to standard output without a process
// log), reduced to their texts.
template <class Fn> std::vector<std::string> errorTexts(Fn fn) {
    ::testing::internal::CaptureStdout();
    // Everything written to standard output during the call is captured, so fn must not print
    // anything of its own.
    fn();
    std::istringstream lines(::testing::internal::GetCapturedStdout());
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // Another kind of line fails the test, but its text is still collected.
        EXPECT_EQ(line.rfind("E:", 0), 0u) << line;
        // kind, thread, time, text
        size_t at = 0;
        // Steps from colon to colon until the third. In "E:7:12.5:text" they are at 1, 3 and 8, so
        // the text begins at 9. Colons within the text survive, and a line with fewer than three
        // is kept whole.
        for (int i = 0; i < 3 && at != std::string::npos; ++i)
            at = line.find(':', at + 1);
        texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return texts;
}

// A voice folder as people leave them: hidden entries, copies, look-alike names, a folder
// named like a recording, symbolic links that loop or lead nowhere.
class WalkTree : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test may rely on the exact entries below. Adding
    // a folder changes the count in FoldersAgreeWithFind, and adding a name containing .zwav
    // changes the list in RecordingsOfAVoice.
    void SetUp() override {
        const std::string r = dir.path();
        for (const char* f : {"a.zwav", ".hidden.zwav", "b.zwav.old", "y.zwavz", "X.ZWAV",
                              "take1.wav", "notes.txt"})
            dir.write(f, "1234");
        makeFolder(r + "/sub");
        dir.write("sub/c.zwav", "12");
        makeFolder(r + "/sub/.h");
        dir.write("sub/.h/d.zwav", "");
        makeFolder(r + "/sub/deep");
        makeFolder(r + "/sub/deep/e");
        makeFolder(r + "/sub/deep/e/f");
        dir.write("sub/deep/e/f/g.zwav", "1");
        makeFolder(r + "/voice.zwav");
        dir.write("voice.zwav/inner.zwav", "");
        makeFolder(r + "/.cache");
        dir.write(".cache/x.zwav", "");
        makeFolder(r + "/empty");
        // Points back at the root, so a walker that followed links would go round in it.
        makeLink(".", r + "/loop");
        // This link and the two below carry the suffix although none of them is a regular file:
        // they lead to the parent, to nothing and to a folder. Each must be collected as an entry.
        makeLink("..", r + "/sub/up.zwav");
        makeLink("nowhere", r + "/dangling.zwav");
        makeLink("sub", r + "/linkdir.zwav");
    }
    TempFolder dir;
};

TEST(FileListerNeedle, FromPattern) {
    // The needle is what follows the first star, or the whole pattern if there is none: "a*b*c"
    // gives "b*c", with the second star an ordinary character. "*.*" is the exception, giving an
    // empty needle instead of ".*", while "*.*x" follows the rule again.
    const struct {
        const char *pattern, *needle;
    } cases[] = {
        {"*.*", ""},
        {"*", ""},
        {"*.zwav", ".zwav"},
        {"take*.wav", ".wav"},
        {"a*b*c", "b*c"},
        {"plain", "plain"},
        {"", ""},
        {"*.*x", ".*x"},
        {".*", ""},
        {"x*", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileListerNeedle(c.pattern), c.needle) << c.pattern;
}

TEST_F(WalkTree, AgreesWithFind) {
    // Text before the star is dropped, so "take*.wav" has to select the same names as "*.wav".
    // "zwav" has no star and serves whole as the needle.
    for (const char* pattern : {"*.*", "*", "*.zwav", "zwav", "take*.wav", "*.wav", "nomatch"})
        for (bool collectFolders : {false, true}) {
            Paths walked;
            FileLister(dir.path(), pattern, walked, collectFolders);
            EXPECT_EQ(walked, runFind(findExpression(dir.path(), fileListerNeedle(pattern),
                                                     collectFolders)))
                << pattern << " folders " << collectFolders;
        }
}

TEST_F(WalkTree, RecordingsOfAVoice) {
    const std::string r = dir.path();
    Paths walked;
    FileLister(r, "*.zwav", walked, true);
    // Look-alikes count (the needle may occur anywhere), case does; a matching folder stands
    // for itself; links are entries, never entered.
    const Paths expected{r + "/.cache/x.zwav", r + "/.hidden.zwav",  r + "/a.zwav",
                         r + "/b.zwav.old",    r + "/dangling.zwav", r + "/linkdir.zwav",
                         r + "/sub/.h/d.zwav", r + "/sub/c.zwav",    r + "/sub/deep/e/f/g.zwav",
                         r + "/sub/up.zwav",   r + "/voice.zwav",    r + "/y.zwavz"};
    EXPECT_EQ(walked, expected);

    Paths files;
    // With folder collecting off, voice.zwav is entered instead of listed, the reverse of the walk
    // above.
    FileLister(r + "/", "*.zwav", files, false);
    EXPECT_TRUE(files.count(r + "/voice.zwav/inner.zwav")) << "a trailing slash is one folder";
    EXPECT_FALSE(files.count(r + "/voice.zwav"));
}

TEST_F(WalkTree, AddsToTheCallersSet) {
    // An entry that no walk could produce shows that the set is added to and not cleared first.
    Paths walked{"/kept/from/before"};
    FileLister(dir.path(), "notes", walked, false);
    EXPECT_EQ(walked, (Paths{"/kept/from/before", dir / "notes.txt"}));
}

TEST_F(WalkTree, FoldersAgreeWithFind) {
    Paths walked;
    DirectoryLister(dir.path(), walked);
    EXPECT_EQ(walked, runFind("'" + dir.path() + "' -mindepth 1 -type d"));
    // The eight are sub, sub/.h, sub/deep, its e and e/f, voice.zwav, .cache and empty. Links that
    // lead to folders are not among them. The fixed number also catches the case where both sides
    // come back empty.
    EXPECT_EQ(walked.size(), 8u);
    EXPECT_FALSE(walked.count(dir.path()));
}

TEST(FileLister, RealTreeAgreesWithFind) {
    // Debian's documentation folder: thousands of entries, links to other packages' folders.
    const std::string root = "/usr/share/doc";
    Paths walked;
    FileLister(root, "copyright", walked, false);
    // Without a lower bound, two empty sets would agree and prove nothing.
    ASSERT_GT(walked.size(), 50u);
    EXPECT_EQ(walked, runFind(findExpression(root, "copyright", false)));
    Paths folders;
    DirectoryLister(root, folders);
    EXPECT_EQ(folders, runFind("'" + root + "' -mindepth 1 -type d"));
}

TEST(FileLister, MissingFolderIsOneErrorLine) {
    TempFolder dir;
    const std::string missing = dir / "no-such-folder";
    // The entry already present shows that a walk that fails leaves the caller's set as it was.
    Paths walked{"x"};
    const auto lines = errorTexts([&] { FileLister(missing, "*.*", walked, false); });
    // The 2 is ENOENT, and the stars around the path are part of the message.
    EXPECT_EQ(lines, std::vector<std::string>{"FSPathMakeRef failed for *" + missing + "* with 2"});
    EXPECT_EQ(walked, Paths{"x"});

    // DirectoryLister meets the same missing folder without logging anything.
    const auto silent = errorTexts([&] { DirectoryLister(missing, walked); });
    EXPECT_TRUE(silent.empty());
    EXPECT_EQ(walked, Paths{"x"});
}

TEST(FileLister, StartAtAFile) {
    TempFolder dir;
    const std::string file = dir.write("plain.zwav", "x");
    Paths walked;
    // The path exists, so the walk gets past the check that a missing folder fails and stops at
    // opening it as a folder; 20 is ENOTDIR.
    const auto lines = errorTexts([&] { FileLister(file, "*.*", walked, false); });
    EXPECT_EQ(lines, std::vector<std::string>{"FSOpenIterator error : 20"});
    EXPECT_TRUE(walked.empty());
}

TEST(FileLister, NamesThatAreNotUTF8) {
    TempFolder dir;
    makeFolder(dir / "one");
    makeFolder(dir / "one/two");
    // The bytes 0xFF, 0xFE and 0xFD never occur in UTF-8. One such name lies at each of three
    // depths because the message differs with the depth, and the expected lines run from the
    // outermost to the deepest.
    const std::string odd[] = {dir.write("\xff.zwav", ""), dir.write("one/\xfe.zwav", ""),
                               dir.write("one/two/\xfd.zwav", "")};
    Paths walked;
    auto lines = errorTexts([&] { FileLister(dir.path(), "*.zwav", walked, false); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"CFStringGetCString1 failed!!", "CFStringGetCString fail 4",
                                        "CFStringGetCString fail7"}));
    EXPECT_TRUE(walked.empty()) << "an unreadable name matches only an empty needle";

    // An empty needle still logs the three names but collects them, with their bytes unchanged.
    lines = errorTexts([&] { FileLister(dir.path(), "*.*", walked, false); });
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(walked, Paths(std::begin(odd), std::end(odd)));
}

TEST(FileLister, PathsLongerThan1023BytesAreSkipped) {
    TempFolder dir;
    // Folders deep enough that a name of at most 250 bytes reaches the limit.
    std::string deep = dir.path();
    int depth = 0;
    // The expression is the room left for a name after one more slash. From a root of 23 bytes,
    // folders of 200 take the path to 224, 425, 626 and 827 bytes, leaving 195. Shortening the
    // last folder when needed keeps at least 100 bytes free, and stopping at 250 keeps even the
    // name that is one byte longer within what a file system accepts.
    while (1023 - deep.size() - 1 > 250) {
        deep.append(1, '/').append(std::min<size_t>(200, 1023 - deep.size() - 1 - 100), 'p');
        makeFolder(deep);
        ++depth;
    }
    // A name of this length makes the path exactly 1023 bytes, the longest that is collected. With
    // 827 bytes of folders it is 195, since 827 + 1 + 195 = 1023.
    const size_t fits = 1023 - deep.size() - 1;
    // Files are named with k and folders with m, so the needles "kk" and "mm" each select one
    // kind. Each kind gets one name that just fits and one that is a byte too long.
    for (char c : {'k', 'm'})
        for (size_t n : {fits, fits + 1}) {
            const std::string path = deep + "/" + std::string(n, c);
            if (c == 'k') {
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
                ASSERT_GE(fd, 0);
                ::close(fd);
            } else
                makeFolder(path);
        }
    // The number of folders made above depends on the length of the temporary path, and the
    // message wording changes with whether it is odd or even. Four folders, for example, give
    // fail9 for the file and fail8 for the folder.
    const bool odd = depth % 2 == 1;
    Paths walked;
    auto lines = errorTexts([&] { FileLister(dir.path(), "kk", walked, false); });
    EXPECT_EQ(lines, std::vector<std::string>{odd ? "CFURLGetFileSystemRepresentation fail6"
                                                  : "CFURLGetFileSystemRepresentation fail9"});
    EXPECT_EQ(walked, Paths{deep + "/" + std::string(fits, 'k')});

    // The walker only adds, so the file found before has to be removed from the set first.
    walked.clear();
    lines = errorTexts([&] { FileLister(dir.path(), "mm", walked, true); });
    EXPECT_EQ(lines, std::vector<std::string>{odd ? "CFURLGetFileSystemRepresentation fail5"
                                                  : "CFURLGetFileSystemRepresentation fail8"});
    EXPECT_EQ(walked, Paths{deep + "/" + std::string(fits, 'm')});
}

// Walks as an unprivileged user in a child process (root reads every folder), returning what
// the walker collected, what find lists as that user, and the walker's error lines.
struct Unprivileged {
    // Stays false if the pipes cannot be made or the child does not exit with 0. The sets are then
    // empty for lack of a walk, and the test must skip instead of comparing them.
    bool ran = false;
    Paths walked, found;
    std::vector<std::string> lines;
};

Unprivileged walkUnprivileged(const std::string& root, const std::string& pattern) {
    Unprivileged out;
    int results[2], log[2];
    if (::pipe(results) != 0 || ::pipe(log) != 0)
        return out;
    // Text still in the buffer would be copied into the child by fork and could come out of the
    // log pipe among the walker's lines.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(results[0]);
        ::close(log[0]);
        ::dup2(log[1], STDOUT_FILENO);
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. A child that is not root to begin with skips this and walks with the rights it
        // has.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        Paths walked;
        FileLister(root, pattern, walked, false);
        // The parent gets the walker's paths one per line, an empty line, then those from find.
        // This works only for paths without a line break.
        std::string text;
        for (const auto& p : walked)
            text += p + '\n';
        text += '\n';
        for (const auto& p : runFind(findExpression(root, fileListerNeedle(pattern), false)))
            text += p + '\n';
        if (::write(results[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ::_exit(1);
        ::_exit(0);
    }
    ::close(results[1]);
    ::close(log[1]);
    // read returns 0 only when no write end is open any more, which is why the parent closes its
    // own copies first. Draining also comes before waitpid, since a child stuck on a full results
    // pipe would never exit.
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return text;
    };
    const std::string text = drain(results[0]);
    const std::string logText = drain(log[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return out;
    out.ran = true;
    std::istringstream lines(text);
    // The empty line switches the target from the walker's set to the one from find.
    Paths* into = &out.walked;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            into = &out.found;
        else
            into->insert(line);
    }
    std::istringstream logLines(logText);
    // The same cut as in errorTexts: searching from index 2 skips the colon after the kind, so the
    // two searches find those after the thread and the time.
    for (std::string line; std::getline(logLines, line);)
        out.lines.push_back(line.substr(line.find(':', line.find(':', 2) + 1) + 1));
    return out;
}

TEST(FileLister, UnreadableFoldersArePassedOver) {
    TempFolder dir;
    const std::string r = dir.path();
    ::chmod(r.c_str(), 0755);
    dir.write("a.zwav", "");
    makeFolder(r + "/open");
    dir.write("open/b.zwav", "");
    makeFolder(r + "/open/inner");
    dir.write("open/inner/c.zwav", "");
    makeFolder(r + "/open/inner/locked");
    dir.write("open/inner/locked/never1.zwav", "");
    makeFolder(r + "/locked");
    dir.write("locked/never2.zwav", "");
    makeFolder(r + "/open/locked");
    dir.write("open/locked/never3.zwav", "");
    for (const char* f : {"/locked", "/open/locked", "/open/inner/locked"})
        ::chmod((r + f).c_str(), 0311); // may be passed through, not listed
    for (const char* f : {"/a.zwav", "/open/b.zwav", "/open/inner/c.zwav"})
        ::chmod((r + f).c_str(), 0644);

    // The walk has to finish before the modes are restored, and they are restored before anything
    // below can leave the test early.
    const Unprivileged run = walkUnprivileged(r, "*.zwav");
    for (const char* f : {"/locked", "/open/locked", "/open/inner/locked"})
        ::chmod((r + f).c_str(), 0755); // so that the folder can be removed
    if (!run.ran)
        GTEST_SKIP() << "cannot walk as an unprivileged user here";
    EXPECT_EQ(run.walked, (Paths{r + "/a.zwav", r + "/open/b.zwav", r + "/open/inner/c.zwav"}));
    EXPECT_EQ(run.walked, run.found);
    // 13 is EACCES. Each of the three locked folders costs one line, and the walk continues after
    // it, as the files collected above show.
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"FSOpenIterator2 error : 13", "FSOpenIterator3 error : 13",
                                        "FSOpenIterator2 error : 13"}));
}

TEST(DirectorySize, SumsEveryFile) {
    TempFolder dir;
    makeFolder(dir / "empty");
    // An empty folder and a missing one both give 0, so the result does not tell them apart.
    EXPECT_EQ(directorySize(dir / "empty"), 0u);
    EXPECT_EQ(directorySize(dir / "missing"), 0u);
    dir.write("a", std::string(1000, 'a'));
    dir.write(".b", std::string(24, 'b'));
    makeFolder(dir / "sub");
    makeFolder(dir / "sub/sub");
    dir.write("sub/sub/c", std::string(70000, 'c'));
    makeLink("nowhere", dir / "sub/dangling");
    // 1000 + 24 + 70000 = 71024: hidden and deeply nested files count, while the folders and the
    // dangling link add nothing.
    EXPECT_EQ(directorySize(dir.path()), 71024u);
}

TEST(DirectoryLister, NoSubfoldersAddsNothing) {
    TempFolder dir;
    dir.write("file", "");
    Paths folders;
    DirectoryLister(dir.path(), folders);
    EXPECT_TRUE(folders.empty());
}

} // namespace
} // namespace zelvar
