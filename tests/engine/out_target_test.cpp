// Where an --out path leads. The resolver only reads names and links, so the descriptor names
// below are safe to give it; the writes through them are tried by the vimo tests in a scratch
// folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine_test_support.h"
#include "platform/engine/commands/out_target.h"

namespace zelvar::engine {
namespace {

using testing::ScratchDir;

TEST(OutTarget, NamesOfADescriptorAreThatDescriptor) {
    ScratchDir dir;
    const std::string pid = std::to_string(::getpid());
    ASSERT_EQ(::symlink("/proc/self/fd/1", dir.file("stdout").c_str()), 0);
    ASSERT_EQ(::symlink("stdout", dir.file("chain").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/fd", dir.file("fds").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/fd", dir.file("devfd").c_str()), 0);
    const struct {
        std::string path;
        int descriptor;
    } cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12},
        {"/proc/thread-self/fd/6", 6},
        {"/proc/" + pid + "/fd/4", 4},
        {"/proc/" + pid + "/task/" + pid + "/fd/5", 5},
        {dir.file("stdout"), 1},
        {dir.file("chain"), 1},
        {dir.file("fds/9"), 9},
        {dir.file("devfd/3"), 3},
    };
    for (const auto& c : cases) {
        const OutTarget t = findOutTarget(c.path);
        EXPECT_EQ(t.kind, OutTarget::Descriptor) << c.path << ": " << t.why << t.path;
        EXPECT_EQ(t.descriptor, c.descriptor) << c.path;
    }
}

TEST(OutTarget, LinksAreFollowedToTheNameTheyEndAt) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("inner/fd"));
    std::ofstream(dir.file("earlier.wav")) << "earlier";
    ASSERT_EQ(::symlink("made.wav", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("../earlier.wav", dir.file("inner/up").c_str()), 0);
    ASSERT_EQ(::symlink("inner/up", dir.file("twice").c_str()), 0);
    const std::string pid = std::to_string(::getpid());
    const struct {
        std::string path, end;
    } cases[] = {
        {dir.file("plain.wav"), dir.file("plain.wav")},
        {dir.file("earlier.wav"), dir.file("earlier.wav")},
        {dir.file("dangling"), dir.file("made.wav")},
        {dir.file("inner/up"), dir.file("earlier.wav")},
        {dir.file("twice"), dir.file("earlier.wav")},
        // A folder that is only called fd is a folder like any other.
        {dir.file("inner/fd/3"), dir.file("inner/fd/3")},
        {dir.file("inner/"), dir.file("inner/")},
    };
    for (const auto& c : cases) {
        const OutTarget t = findOutTarget(c.path);
        EXPECT_EQ(t.kind, OutTarget::Path) << c.path << ": " << t.why;
        // The scratch folder may itself lie behind a link (a TMPDIR that is one).
        EXPECT_EQ(std::filesystem::weakly_canonical(t.path),
                  std::filesystem::weakly_canonical(c.end))
            << c.path;
    }
}

TEST(OutTarget, RefusesWhatItCannotResolveSafely) {
    ScratchDir dir;
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    const struct {
        std::string path, why;
    } cases[] = {
        {dir.file("a"), "Too many levels of symbolic links"},
        {"/proc/" + std::to_string(::getppid()) + "/fd/1", "another process"},
    };
    for (const auto& c : cases) {
        const OutTarget t = findOutTarget(c.path);
        EXPECT_EQ(t.kind, OutTarget::Refused) << c.path;
        EXPECT_NE(t.why.find(c.why), std::string::npos) << c.path << ": " << t.why;
    }
}

} // namespace
} // namespace zelvar::engine
