// The older logger takes over standard output and error for its life and gives them back.
#include "../base/temp_folder.h"
#include "tools/legacy/legacy_logger.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace zelvar::testing {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted because directory_iterator gives no fixed order and the test below picks files by
// position; "r.log" sorts ahead of the longer "r.log_...".
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LegacyLogger, TakesOverTheStreamsAndKeepsAnUncleanLog) {
    TempFolder t;
    const std::string path = t.write("r.log", "I:1:2:an unfinished run");
    bool redirected = false;
    {
        // The inner scope ends the logger before the log is read, since the closing line and the
        // final '@' are expected only after its life. The redirected() result is kept in a
        // variable and asserted outside, where the streams are back.
        legacy::ConsoleLogger logger;
        EXPECT_TRUE(logger.init(path));
        redirected = logger.redirected();
        std::printf("printed\n");
        // std::endl flushes the buffered standard output; without it the unbuffered stderr line
        // could land in the log ahead of "printed" and "streamed", and the order checked below
        // would not hold.
        std::cout << "streamed" << std::endl;
        std::fprintf(stderr, "complained\n");
        legacy::logError("went wrong");
    }
    ASSERT_TRUE(redirected);
    const std::string log = readAll(path);
    EXPECT_EQ(log.rfind("I:", 0), 0u);
    EXPECT_NE(log.find(":" + path + " opened on: "), std::string::npos);
    EXPECT_NE(log.find("\nprinted\nstreamed\ncomplained\nE:"), std::string::npos) << log;
    EXPECT_NE(log.find(":went wrong\n"), std::string::npos);
    EXPECT_NE(log.find(":" + std::string(79, '-') + "\n"), std::string::npos);
    EXPECT_NE(log.find(":" + path + " closed on: "), std::string::npos);
    EXPECT_EQ(log.back(), '@');
    const auto files = names(t.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "r.log");
    // The unfinished run was moved aside under a name that extends the log's own, with no colon in
    // it.
    EXPECT_EQ(files[1].rfind("r.log_", 0), 0u);
    EXPECT_EQ(files[1].find(':'), std::string::npos);
    EXPECT_EQ(readAll(t / files[1]), "I:1:2:an unfinished run");

    // A log that ended cleanly is not copied again.
    {
        legacy::ConsoleLogger again;
        again.init(path);
    }
    EXPECT_EQ(names(t.path()).size(), 2u);
}

TEST(LegacyLogger, AFileThatCannotBeOpenedLeavesTheStreamsAlone) {
    TempFolder t;
    legacy::ConsoleLogger logger;
    // init still returns true here, so only redirected() tells that the log was not opened.
    EXPECT_TRUE(logger.init(t / "no/such/folder/r.log"));
    EXPECT_FALSE(logger.redirected());
}

} // namespace
} // namespace zelvar::testing
