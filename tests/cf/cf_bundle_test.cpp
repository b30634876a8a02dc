/*
 * Checks the bundle functions against a real folder tree on disk. The fixture builds a small
 * bundle and, beside it, a file that no lookup may reach. Each test makes a URL from a path,
 * creates a bundle from it where that is possible, and compares the URLs it gets back as plain
 * paths. Objects obtained from Create and Copy calls belong to the test, which releases them at
 * its end.
 */
#include "platform/cf/cf_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string pathOf(CFURLRef url) {
    uint8_t buffer[4096];
    return url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
               ? std::string(reinterpret_cast<char*>(buffer))
               : std::string("<none>");
}

// Null stays null and "" becomes an empty string object, so the cases can tell an absent argument
// from an empty one. The caller owns the result.
CFStringRef text(const char* s) {
    return s ? CFStringCreateWithCString(s, kCFStringEncodingUTF8) : nullptr;
}

// Each test gets a tree of its own, built before it and removed after it, so no test sees
// another's files.
class Bundles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/zvbundle-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, which is why it needs the string's
        // own writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        bundle_ = root_ + "/Engine.bundle";
        fs::create_directories(bundle_ + "/Contents/MacOS");
        fs::create_directories(bundle_ + "/Contents/Resources/voices/en");
        for (const char* file : {"Contents/Info.plist", "Contents/Resources/logo.png",
                                 "Contents/Resources/README", "Contents/Resources/voices/en/a.vdb"})
            std::ofstream(bundle_ + "/" + file) << "x";
        // Lies in the folder that holds the bundle, three levels above Resources. A lookup that
        // escaped would find a real file, so a null result means refusal and not mere absence.
        std::ofstream(root_ + "/secret.txt") << "outside";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root_;
    std::string bundle_;
};

TEST_F(Bundles, OwnAndResourcesFolders) {
    // The path goes in with a trailing slash, and the size + 1 counts it; the bundle's own URL is
    // expected to come back without one.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        reinterpret_cast<const uint8_t*>((bundle_ + "/").c_str()),
        static_cast<CFIndex>(bundle_.size() + 1), true);
    CFBundleRef bundle = CFBundleCreate(url);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
    CFURLRef own = CFBundleCopyBundleURL(bundle);
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    EXPECT_EQ(pathOf(own), bundle_);
    EXPECT_EQ(pathOf(resources), bundle_ + "/Contents/Resources");
    EXPECT_EQ(CFBundleCopyBundleURL(nullptr), nullptr);
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURL(nullptr), nullptr);
    for (CFTypeRef o : {CFTypeRef(url), CFTypeRef(bundle), CFTypeRef(own), CFTypeRef(resources)})
        CFRelease(o);
}

// The URL for secret.txt claims to be a folder, as its last argument is true, so creation has to
// look at the disk and not trust the flag.
TEST_F(Bundles, OnlyAnExistingFolderIsABundle) {
    EXPECT_EQ(CFBundleCreate(nullptr), nullptr);
    for (const std::string& path : {root_ + "/missing", root_ + "/secret.txt"}) {
        CFURLRef url =
            CFURLCreateFromFileSystemRepresentation(reinterpret_cast<const uint8_t*>(path.c_str()),
                                                    static_cast<CFIndex>(path.size()), true);
        EXPECT_EQ(CFBundleCreate(url), nullptr) << path;
        CFRelease(url);
    }
}

TEST_F(Bundles, ResourcesByNameTypeAndSubfolder) {
    CFURLRef url =
        CFURLCreateFromFileSystemRepresentation(reinterpret_cast<const uint8_t*>(bundle_.c_str()),
                                                static_cast<CFIndex>(bundle_.size()), true);
    CFBundleRef bundle = CFBundleCreate(url);
    ASSERT_NE(bundle, nullptr);
    // A null and an empty type or subfolder mean the same, while a null or empty name finds
    // nothing. The search does not descend by itself: a.vdb is found only when its subfolder is
    // given. A folder such as voices/en can be a result too.
    const struct {
        const char* name;
        const char* type;
        const char* subfolder;
        const char* found; // relative to Contents/Resources; nullptr: no URL
    } cases[] = {
        {"logo", "png", nullptr, "logo.png"},
        {"logo", "png", "", "logo.png"},
        {"README", nullptr, nullptr, "README"},
        {"README", "", nullptr, "README"},
        {"a", "vdb", "voices/en", "voices/en/a.vdb"},
        {"en", nullptr, "voices", "voices/en"},
        {"logo", "jpg", nullptr, nullptr},
        {"a", "vdb", nullptr, nullptr},
        {nullptr, "png", nullptr, nullptr},
        {"", "png", nullptr, nullptr},
        // Names that would leave the resources folder are refused.
        {"../../../secret", "txt", nullptr, nullptr},
        {"secret", "txt", "../../..", nullptr},
        {"secret", "txt", "voices/../../../..", nullptr},
        {"..", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Names the failing case in the test output, with null arguments spelled out because a
        // std::string cannot be built from a null pointer.
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + "." + (c.type ? c.type : "(null)") +
                     " in " + (c.subfolder ? c.subfolder : "(null)"));
        CFStringRef name = text(c.name), type = text(c.type), subfolder = text(c.subfolder);
        CFURLRef found = CFBundleCopyResourceURL(bundle, name, type, subfolder);
        if (c.found) {
            EXPECT_EQ(pathOf(found), bundle_ + "/Contents/Resources/" + c.found);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        for (CFTypeRef o :
             {CFTypeRef(name), CFTypeRef(type), CFTypeRef(subfolder), CFTypeRef(found)})
            CFRelease(o);
    }
    CFRelease(bundle);
    CFRelease(url);
}

} // namespace
