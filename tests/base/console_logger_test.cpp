/*
 * Follows a log file through its whole life: init opens it and writes three banner lines, the log
 * functions write through the shared g_pluginStream, and the destructor adds two closing lines and
 * a final '@'. That last byte tells the next run whether the previous one ended properly; if it is
 * missing, the old log is copied aside before it is truncated. The loggers therefore live in inner
 * blocks, and files are read only after the block has ended. As the stream pointer is shared by
 * the process, each test must leave it null for the next.
 */
#include "base/console_logger.h"

#include "base/log_line.h"
#include "log_lines.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zelvar {
namespace {

using testing::TempFolder;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// getline reports no empty line after a final newline, so the result is the number of lines
// written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text of a log line after kind, thread and time.
std::string textOf(const std::string& line) {
    // A line that does not parse comes back as a marked text, so the comparison fails and shows
    // the line.
    testing::ParsedLogLine parsed;
    return testing::parseLogLine(line, parsed) ? parsed.text : "<not a log line: " + line + ">";
}

// asctime(3) of the seconds from..to, colons turned to underscores when asked: the stamps a
// logger may have used while a test ran.
std::vector<std::string> stampsBetween(time_t from, time_t to, bool underscores) {
    std::vector<std::string> stamps;
    // Both ends are included, because a test cannot know in which second the logger read the
    // clock.
    for (time_t t = from; t <= to; ++t) {
        tm local{};
        localtime_r(&t, &local);
        std::string s = std::asctime(&local);
        // asctime ends its text with a newline, which the log lines and file names do not contain.
        s.pop_back();
        if (underscores)
            for (char& c : s)
                if (c == ':')
                    c = '_';
        stamps.push_back(s);
    }
    return stamps;
}

bool oneOf(const std::string& s, const std::vector<std::string>& set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// Files in the folder other than the log itself.
std::vector<std::string> copiesBeside(const std::string& folder, const std::string& log) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().string() != log)
            names.push_back(e.path().string());
    return names;
}

const std::string kSeparator(79, '-');

TEST(LogLine, Form) {
    EXPECT_EQ(formatLogLine(LogKind::Info, 140001234, 987654321, "hello"),
              "I:140001234:987654321:hello\n");
    // Zero numbers and an empty text still leave all three colons in place, so a reader can split
    // any line the same way.
    EXPECT_EQ(formatLogLine(LogKind::Error, 0, 0, ""), "E:0:0:\n");
}

TEST(ConsoleLogger, CleanRunBanners) {
    TempFolder dir;
    const std::string path = dir / "BrassoonAU_vimo.log";
    // Taken before the logger exists, with the end time taken after it is gone, so both stamps
    // must fall in between.
    const time_t start = std::time(nullptr);
    {
        ConsoleLogger logger;
        ASSERT_TRUE(logger.init(path));
        EXPECT_EQ(g_pluginStream != nullptr, true);
        logInfo("a line of the run");
        logError("an error of the run");
    }
    const time_t end = std::time(nullptr);
    EXPECT_EQ(g_pluginStream, nullptr) << "a closed log is no longer published";
    const std::string text = readAll(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '@');
    EXPECT_EQ(text[text.size() - 2], '\n') << "the mark follows the closing line";
    // Without the '@' there are seven lines: three from opening, two from the run and two from
    // closing.
    const auto lines = linesOf(text.substr(0, text.size() - 1));
    ASSERT_EQ(lines.size(), 7u) << text;
    const std::string address = textOf(lines[0]);
    EXPECT_EQ(address.rfind("g_pluginStream:0x", 0), 0u) << address;
    // The prefix "g_pluginStream:0x" is 17 characters long, so at least one hex digit must follow
    // it.
    EXPECT_GT(address.size(), 17u);
    EXPECT_EQ(address.find_first_not_of("0123456789abcdef", 17), std::string::npos) << address;
    const std::string opened = path + " opened on: ";
    ASSERT_EQ(textOf(lines[1]).rfind(opened, 0), 0u) << lines[1];
    // This is the compile date of the test itself, so the check assumes that the logger was
    // compiled on the same day.
    const std::string build = " BUILD:" + std::string(__DATE__);
    const std::string openStamp = textOf(lines[1]).substr(opened.size());
    ASSERT_GT(openStamp.size(), build.size());
    EXPECT_EQ(openStamp.substr(openStamp.size() - build.size()), build);
    // The opening stamp has underscores in place of colons, while the closing stamp, checked
    // below, keeps them.
    EXPECT_TRUE(oneOf(openStamp.substr(0, openStamp.size() - build.size()),
                      stampsBetween(start, end, true)))
        << openStamp;
    EXPECT_EQ(textOf(lines[2]), kSeparator);
    EXPECT_EQ(lines[3].substr(0, 2), "I:");
    EXPECT_EQ(textOf(lines[3]), "a line of the run");
    EXPECT_EQ(lines[4].substr(0, 2), "E:");
    EXPECT_EQ(textOf(lines[5]), kSeparator);
    const std::string closed = path + " closed on: ";
    ASSERT_EQ(textOf(lines[6]).rfind(closed, 0), 0u);
    EXPECT_TRUE(oneOf(textOf(lines[6]).substr(closed.size()), stampsBetween(start, end, false)));
    EXPECT_TRUE(copiesBeside(dir.path(), path).empty());

    // A second run after a clean one: truncated, no copy.
    {
        ConsoleLogger logger;
        ASSERT_TRUE(logger.init(path));
    }
    EXPECT_TRUE(copiesBeside(dir.path(), path).empty());
    const std::string again = readAll(path);
    // Only the three opening and two closing lines remain, so nothing of the first run was kept.
    EXPECT_EQ(linesOf(again.substr(0, again.size() - 1)).size(), 5u);
}

TEST(ConsoleLogger, UncleanLogIsCopied) {
    // Only the very last byte decides. The second text contains two '@' but ends in a newline, so
    // it counts as unclean. An empty log has nothing worth keeping and is not copied.
    const struct {
        std::string previous;
        bool copied;
    } cases[] = {
        {"I:1:2:crashed in the middle\n", true},
        {"ends with @ but not last@\n", true},
        {"closed cleanly\n@", false},
        {"", false},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string path = dir.write("run.log", c.previous);
        const time_t start = std::time(nullptr);
        {
            ConsoleLogger logger;
            ASSERT_TRUE(logger.init(path));
        }
        const auto copies = copiesBeside(dir.path(), path);
        ASSERT_EQ(copies.size(), c.copied ? 1u : 0u) << c.previous;
        if (c.copied) {
            // path + "_" + stamp (colons as underscores) + ".log"
            const std::string name = copies[0];
            ASSERT_EQ(name.rfind(path + "_", 0), 0u) << name;
            ASSERT_EQ(name.substr(name.size() - 4), ".log");
            // The 5 stands for the underscore before the stamp and the four characters of ".log"
            // after it.
            const std::string stamp = name.substr(path.size() + 1, name.size() - path.size() - 5);
            EXPECT_TRUE(oneOf(stamp, stampsBetween(start, std::time(nullptr), true))) << stamp;
            EXPECT_EQ(readAll(name), c.previous);
        }
        // Searching for an empty string would succeed at position 0, so that case looks for "@@",
        // which a fresh log does not contain.
        EXPECT_EQ(readAll(path).find(c.previous.empty() ? "@@" : c.previous), std::string::npos)
            << "the new run starts a fresh file";
    }
}

TEST(ConsoleLogger, CopyReplacesAnOlderCopyOfTheSameName) {
    TempFolder dir;
    const std::string path = dir.write("run.log", "unclean\n");
    const time_t start = std::time(nullptr);
    // Copies already there under every name the logger may choose in the next seconds.
    const auto stamps = stampsBetween(start, start + 3, true);
    for (const std::string& s : stamps)
        dir.write("run.log_" + s + ".log", "stale");
    {
        ConsoleLogger logger;
        ASSERT_TRUE(logger.init(path));
    }
    int replaced = 0;
    for (const std::string& s : stamps)
        replaced += readAll(dir / ("run.log_" + s + ".log")) == "unclean\n";
    // Exactly one stale file must now hold the old log: 0 would mean that the existing file
    // blocked the copy.
    EXPECT_EQ(replaced, 1);
}

TEST(ConsoleLogger, MissingFolder) {
    TempFolder dir;
    {
        // A failed init still leaves a stream that logging can be called on. The line is lost, but
        // the caller needs no check of its own.
        ConsoleLogger logger;
        EXPECT_FALSE(logger.init(dir / "no/such/folder/x.log"));
        EXPECT_FALSE(logger.good());
        EXPECT_NE(g_pluginStream, nullptr) << "the failed stream is published";
        logInfo("dropped by the failed stream");
    }
    EXPECT_EQ(g_pluginStream, nullptr);
    // The logger does not create missing folders.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(ConsoleLogger, LogWithoutCopyIsNotTruncated) {
    // The folder refuses new files (for an unprivileged user), so the copy cannot be made;
    // the log itself stays writable.
    TempFolder dir;
    ::chmod(dir.path().c_str(), 0755);
    // The file is made and opened up to every user before the child gives up its rights, after
    // which only the folder refuses it.
    const std::string path = dir.write("run.log", "the crashed run's lines\n");
    ::chmod(path.c_str(), 0666);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        // _exit runs no destructors, so the logger needs this inner block to write its closing
        // lines and the '@' before the child ends.
        bool ok = false;
        {
            ConsoleLogger logger;
            ok = logger.init(path);
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(copiesBeside(dir.path(), path).empty());
    const std::string text = readAll(path);
    // With no copy made, truncating would destroy the only record of the crash, so the new run is
    // appended after the old lines.
    EXPECT_EQ(text.rfind("the crashed run's lines\n", 0), 0u) << text;
    EXPECT_NE(text.find(" opened on: "), std::string::npos);
    EXPECT_EQ(text.back(), '@');
}

TEST(ConsoleLogger, LinesFromManyThreadsStayWhole) {
    TempFolder dir;
    const std::string path = dir / "threads.log";
    constexpr int kThreads = 8, kLines = 3000;
    {
        ConsoleLogger logger;
        ASSERT_TRUE(logger.init(path));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                // Long enough that a line written in pieces would be caught.
                const std::string filler(200, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i)
                    logInfo("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            filler);
            });
        for (auto& th : threads)
            th.join();
    }
    const std::string text = readAll(path);
    const auto lines = linesOf(text.substr(0, text.size() - 1));
    // 8 threads times 3000 lines plus the 5 banner lines gives 24005. A lost or split line changes
    // the count.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines + 5));
    std::vector<int> next(kThreads, 0);
    std::vector<std::string> threadIds(kThreads);
    std::vector<uint64_t> lastTime(kThreads, 0);
    // Skips the three opening and two closing lines, which come from the main thread.
    for (size_t i = 3; i < lines.size() - 2; ++i) {
        testing::ParsedLogLine line;
        ASSERT_TRUE(testing::parseLogLine(lines[i], line)) << lines[i];
        ASSERT_EQ(line.kind, 'I');
        // "thread T line N filler"
        std::istringstream words(line.text);
        std::string thread, lineWord, filler;
        int t = -1, n = -1;
        words >> thread >> t >> lineWord >> n >> filler;
        // eof is true only if the filler was the last thing on the line, so text from another
        // thread attached to it would be caught.
        ASSERT_TRUE(thread == "thread" && lineWord == "line" && t >= 0 && t < kThreads &&
                    words.eof())
            << lines[i];
        // The count is both the expected number and the step to the next, so a missing, repeated
        // or swapped line fails here.
        EXPECT_EQ(n, next[t]++) << "lines of one thread keep their order";
        EXPECT_EQ(filler, std::string(200, static_cast<char>('a' + t)));
        // The first line of a thread fixes its id, and the later ones must carry the same.
        if (threadIds[t].empty())
            threadIds[t] = line.thread;
        EXPECT_EQ(line.thread, threadIds[t]);
        const uint64_t time = std::stoull(line.time);
        // Two lines may share a time, but within one thread time must not run backwards.
        EXPECT_GE(time, lastTime[t]);
        lastTime[t] = time;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

TEST(LogLine, WithoutALogErrorsGoToStandardOutput) {
    // Holds only if the loggers of earlier tests have withdrawn their stream, since the fallback
    // applies when none is published.
    ASSERT_EQ(g_pluginStream, nullptr);
    ::testing::internal::CaptureStdout();
    logInfo("information is dropped");
    logError("an error is shown");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(textOf(linesOf(out).at(0)), "an error is shown");
    EXPECT_EQ(linesOf(out).size(), 1u);
    // The thread field is the pthread id of the caller, written in decimal.
    EXPECT_EQ(out.rfind("E:" + std::to_string(static_cast<unsigned long>(pthread_self())) + ":", 0),
              0u);
}

} // namespace
} // namespace zelvar
