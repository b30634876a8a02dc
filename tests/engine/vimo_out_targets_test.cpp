// Where --out leads, run as the tool with its descriptors arranged: links are kept, a name for a
// descriptor writes through it or is refused, and nothing else in the folder changes. Every target
// lives in a scratch folder (links there into /proc/self/fd stand for /dev/stdout), apart from
// /dev/fd/N for a descriptor the test opened, which the kernel never lets a rename reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "generated_voice.h"
#include "tests/support/file_bytes.h"

namespace zelvar::engine {
namespace {

namespace fs = std::filesystem;
using test_support::readFileBytes;
using testing::ScratchDir;

const std::string kVimo = std::string(ZV_BUILD_DIR) + "/bin/vimo";

const std::string& voiceBytes() {
    static const std::string bytes = [] {
        ScratchDir dir;
        generated_voice::Options small; // what "[lA]" sings, and quick to make
        small.phonemes = {"#", "l", "A"};
        if (!generated_voice::write(dir.file("voice.qvrfmt"), small))
            throw std::runtime_error("cannot write the generated voice");
        return readFileBytes(dir.file("voice.qvrfmt"));
    }();
    return bytes;
}

// What a descriptor of the child is at its start.
struct Descriptor {
    enum Kind { Closed, WriteFile, ReadFile, Pipe } kind;
    std::string file; // WriteFile, ReadFile
};

struct Outcome {
    int status = -1;
    std::string piped; // what came through a Pipe descriptor
};

// Runs vimo in folder with descriptors 1 and up as given (0 reads /dev/null, 2 goes to errFile).
Outcome runVimo(const std::string& folder, const std::vector<std::string>& args,
                const std::map<int, Descriptor>& fds, const std::string& errFile) {
    std::vector<std::string> all = {kVimo};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    Outcome outcome;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return outcome;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        ::close(in);
        ::close(err);
        // Above the numbers arranged below.
        const int pipeEnd = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 20);
        if (pipeEnd < 0)
            ::_exit(126);
        for (int fd = 1; fd < 10; ++fd) {
            const auto it = fds.find(fd);
            if (fd == 2 && it == fds.end())
                continue;
            ::close(fd);
            if (it == fds.end() || it->second.kind == Descriptor::Closed)
                continue;
            int opened = -1;
            if (it->second.kind == Descriptor::Pipe)
                opened = ::dup(pipeEnd);
            else if (it->second.kind == Descriptor::ReadFile)
                opened = ::open(it->second.file.c_str(), O_RDONLY);
            else
                opened = ::open(it->second.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (opened < 0 || (opened != fd && (::dup2(opened, fd) < 0 || ::close(opened) != 0)))
                ::_exit(126);
        }
        ::execv(kVimo.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        outcome.piped.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    return outcome;
}

// Every entry of the folder: a link with its target, a file with its size and a hash of its bytes,
// or its kind.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        std::string& entry = entries[name];
        if (e.is_symlink()) {
            entry = "link to " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            const std::string bytes = readFileBytes(e.path());
            entry = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(bytes));
        } else {
            entry = "other";
        }
    }
    return entries;
}

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A whole 16-bit WAV file and nothing after it: its sizes account for every byte.
bool isWholeWav(const std::string& b) {
    return b.size() > 44 && b.compare(0, 4, "RIFF") == 0 && le32(b, 4) == b.size() - 8 &&
           b.compare(8, 4, "WAVE") == 0 && b.compare(36, 4, "data") == 0 &&
           le32(b, 40) == b.size() - 44;
}

// True when a rename at path cannot reach the machine's /dev: the path is relative to the
// scratch folder the run starts in, or is /dev/fd/N while /dev/fd is a link (into /proc, where
// nothing is renamed).
bool harmless(const std::string& path) {
    if (!path.empty() && path[0] != '/')
        return path.find("..") == std::string::npos;
    struct stat st {};
    return path.rfind("/dev/fd/", 0) == 0 && path.find('/', 8) == std::string::npos &&
           ::lstat("/dev/fd", &st) == 0 && S_ISLNK(st.st_mode);
}

ino_t inode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// LoggingSing sings with the test singer that says each render on standard output.
enum class Command { Speak, Sing, Au, LoggingSing };

std::vector<std::string> commandArgs(Command c, const std::string& out) {
    switch (c) {
    case Command::Speak:
        return {"speak", "--out", out, "Hello."};
    case Command::Au:
        return {"au", "--rate", "8000", "--out", out, "Hi."};
    case Command::LoggingSing:
        return {"sing",
                "--singer",
                testing::testModule("spy_source"),
                "--voice",
                "-",
                "--dict",
                "/nonexistent.dict",
                "--text",
                "[lA]",
                "--out",
                out,
                "notes.txt"};
    case Command::Sing:
        break;
    }
    return {"sing",   "--voice", "voice.qvrfmt", "--dict", "/nonexistent.dict",
            "--text", "[lA]",    "--out",        out,      "notes.txt"};
}

const char* commandName(Command c) {
    return c == Command::Speak ? "speak" : c == Command::Au ? "au" : "sing";
}

TEST(VimoOutTargets, LinksAndDescriptorsNeverReplaceWhatTheyLeadTo) {
    const Descriptor closed{Descriptor::Closed, ""};
    const Descriptor pipe{Descriptor::Pipe, ""};
    // Files of the run's own folder (io/), apart from the scratch folder under test.
    const Descriptor captured{Descriptor::WriteFile, "io/captured"};
    const Descriptor fd5File{Descriptor::WriteFile, "io/fd5.wav"};
    const Descriptor readOnly{Descriptor::ReadFile, "io/readonly"};
    struct Row {
        const char* what;
        Command command;
        std::vector<std::pair<std::string, std::string>> links; // made in the folder first
        std::string out;
        std::map<int, Descriptor> fds;
        int status;
        std::string said;          // on the error stream
        std::string made;          // a file of the folder the run makes ("" for none)
        std::string whole;         // a file (io/...) or "pipe" that must hold just the WAV
        std::string summaryInFile; // io/... that holds the summary line
    };
    const std::string fd1 = "/proc/self/fd/1"; // what /dev/stdout is a link to
    // clang-format off
    const Row rows[] = {
        {"a dangling link: the file it names is made", Command::Speak, {{"out.wav", "made.wav"}},
         "out.wav", {{1, captured}}, 0, "", "made.wav", "made.wav", "io/captured"},
        {"standard output closed", Command::Speak, {{"stdout", fd1}},
         "stdout", {{1, closed}}, 1, "cannot write stdout: standard output is closed", "", "", ""},
        // Without the hold on /dev/null, the voice database opened as descriptor 1.
        {"standard output closed, a voice database opened", Command::Sing, {{"stdout", fd1}},
         "stdout", {{1, closed}}, 1, "standard output is closed", "", "", ""},
        {"standard output closed", Command::Au, {{"stdout", fd1}},
         "stdout", {{1, closed}}, 1, "standard output is closed", "", "", ""},
        // The voice database is the first file sing keeps open: descriptor 3.
        {"a descriptor the run opened itself", Command::Sing, {{"fd3", "/proc/self/fd/3"}},
         "fd3", {{1, captured}, {3, closed}}, 1, "cannot write fd3: descriptor 3 is closed", "", "",
         ""},
        {"links to links to standard output, closed", Command::Speak,
         {{"a.wav", "b.wav"}, {"b.wav", fd1}},
         "a.wav", {{1, closed}}, 1, "standard output is closed", "", "", ""},
        {"standard output a file", Command::Speak, {{"stdout", fd1}},
         "stdout", {{1, captured}}, 0, "wrote stdout: 1 line", "", "io/captured", ""},
        {"standard output a file", Command::Sing, {{"stdout", fd1}},
         "stdout", {{1, captured}}, 0, "s with up to 1 voice into stdout", "", "io/captured", ""},
        // What a plugin prints while the song renders goes to the error stream too.
        {"standard output a file, a singer printing there", Command::LoggingSing,
         {{"stdout", fd1}},
         "stdout", {{1, captured}}, 0, "render frames=", "", "io/captured", ""},
        {"standard output a pipe", Command::Au, {{"stdout", fd1}},
         "stdout", {{1, pipe}}, 0, "wrote stdout: 1 note", "", "pipe", ""},
        {"/dev/fd/N the caller opened", Command::Speak, {},
         "/dev/fd/5", {{1, captured}, {5, fd5File}}, 0, "", "", "io/fd5.wav", "io/captured"},
        {"a folder link into /proc/self/fd", Command::Speak, {{"fds", "/proc/self/fd"}},
         "fds/5", {{1, captured}, {5, fd5File}}, 0, "", "", "io/fd5.wav", "io/captured"},
        {"a descriptor open for reading only", Command::Speak, {{"fds", "/proc/self/fd"}},
         "fds/5", {{1, captured}, {5, readOnly}}, 1, "descriptor 5 is not open for writing", "", "",
         ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(commandName(row.command)) + ": " + row.what);
        ScratchDir run;
        const std::string folder = run.file("folder");
        fs::create_directories(folder);
        fs::create_directories(run.file("io"));
        std::ofstream(folder + "/voice.qvrfmt", std::ios::binary) << voiceBytes();
        std::ofstream(folder + "/notes.txt") << "0 on 60\n0.3 off 60\n";
        std::ofstream(folder + "/earlier.wav") << "earlier";
        // The files behind the descriptors exist first: written through, each keeps its inode.
        std::ofstream(run.file("io/readonly")) << "read only";
        std::ofstream(run.file("io/captured")).flush();
        std::ofstream(run.file("io/fd5.wav")).flush();
        const std::vector<std::string> behind = {"io/readonly", "io/captured", "io/fd5.wav"};
        std::vector<ino_t> inodes;
        for (const std::string& name : behind)
            inodes.push_back(inode(run.file(name)));
        for (const auto& [name, to] : row.links) {
            ASSERT_TRUE(harmless(name)) << name;
            ASSERT_EQ(::symlink(to.c_str(), (folder + "/" + name).c_str()), 0) << name;
        }
        ASSERT_TRUE(harmless(row.out)) << row.out;
        // The descriptors' files are named from the folder the run starts in.
        std::map<int, Descriptor> fds = row.fds;
        for (auto& [fd, d] : fds) {
            if (!d.file.empty())
                d.file = run.file(d.file);
        }
        const std::map<std::string, std::string> before = snapshot(folder);

        const Outcome outcome =
            runVimo(folder, commandArgs(row.command, row.out), fds, run.file("io/stderr"));
        const std::string err = readFileBytes(run.file("io/stderr"));
        EXPECT_EQ(outcome.status, row.status) << err;
        EXPECT_NE(err.find(row.said), std::string::npos) << err;

        std::map<std::string, std::string> after = snapshot(folder);
        if (!row.made.empty()) {
            EXPECT_EQ(before.count(row.made), 0u);
            after.erase(row.made);
        }
        EXPECT_EQ(after, before) << "only the file asked for changes, every link stays";
        const std::string readOnlyAfter = readFileBytes(run.file("io/readonly"));
        EXPECT_TRUE(readOnlyAfter == "read only") << readOnlyAfter.size() << " bytes";
        for (size_t i = 0; i < behind.size(); ++i)
            EXPECT_EQ(inode(run.file(behind[i])), inodes[i]) << behind[i] << " was replaced";
        if (!row.whole.empty()) {
            const std::string bytes = row.whole == "pipe" ? outcome.piped
                                      : row.whole == row.made
                                          ? readFileBytes(folder + "/" + row.made)
                                          : readFileBytes(run.file(row.whole));
            EXPECT_TRUE(isWholeWav(bytes)) << row.whole << ": " << bytes.size() << " bytes";
        }
        if (!row.summaryInFile.empty()) {
            const std::string summary = readFileBytes(run.file(row.summaryInFile));
            EXPECT_EQ(summary.rfind("wrote " + row.out + ": ", 0), 0u) << summary.substr(0, 100);
        }
    }
}

} // namespace
} // namespace zelvar::engine
