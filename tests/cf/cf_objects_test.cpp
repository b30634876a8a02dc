/*
 * Exercises string, number and URL objects through their C-style functions: reference counts,
 * UTF-8 to UTF-16 and back, number conversions that fail when the value does not fit, and paths to
 * and from FSRef. Each test makes its own objects and releases them at its end, sharing nothing
 * with the others. The conversions report failure through their result, the create functions
 * through null.
 */
#include "platform/cf/cf_number.h"
#include "platform/cf/cf_string.h"
#include "platform/cf/cf_url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

TEST(CFObjects, ReferenceCounting) {
    CFStringRef s = CFStringCreateWithCString("abc", kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    // Gives back the reference taken by CFRetain; the one from creation still keeps the object, so
    // s stays usable until the last release below.
    CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
    CFRelease(s);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
}

TEST(CFString, LengthInUtf16UnitsAndCStringLimits) {
    // "é" is one unit, the clef (U+1D11E) two.
    CFStringRef s = CFStringCreateWithCString("a\xC3\xA9\xF0\x9D\x84\x9E", kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), 4);
    UniChar units[4] = {};
    CFStringGetCharacters(s, 0, 4, units);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0xE9);
    // U+1D11E less 0x10000 is 0xD11E: its upper ten bits, 0x34, added to 0xD800 give 0xD834; its
    // lower ten, 0x11E, added to 0xDC00 give 0xDD1E.
    EXPECT_EQ(units[2], 0xD834);
    EXPECT_EQ(units[3], 0xDD1E);

    char buffer[16];
    EXPECT_TRUE(CFStringGetCString(s, buffer, 8, kCFStringEncodingUTF8)); // 7 bytes + NUL
    EXPECT_STREQ(buffer, "a\xC3\xA9\xF0\x9D\x84\x9E");
    EXPECT_FALSE(CFStringGetCString(s, buffer, 7, kCFStringEncodingUTF8));
    // The buffer is large enough here, but the clef exists in neither encoding: one character that
    // cannot be converted fails the whole call.
    EXPECT_FALSE(CFStringGetCString(s, buffer, 16, kCFStringEncodingISOLatin1));
    EXPECT_FALSE(CFStringGetCString(s, buffer, 16, kCFStringEncodingASCII));
    CFRelease(s);

    // A lead byte without its continuation byte, then a low surrogate without its high one:
    // malformed text gives null, not a repaired string.
    EXPECT_EQ(CFStringCreateWithCString("\xC3", kCFStringEncodingUTF8), nullptr);
    const UniChar lone[] = {0xDC00};
    EXPECT_EQ(CFStringCreateWithCharacters(lone, 1), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFNumber, IntegersAndReals) {
    CFNumberRef i = CFNumberCreateWithInt64(-5);
    CFNumberRef r = CFNumberCreateWithDouble(2.5);
    CFNumberRef w = CFNumberCreateWithDouble(9.0);
    int64_t v = 0;
    double d = 0;
    EXPECT_TRUE(CFNumberGetInt64(i, v));
    EXPECT_EQ(v, -5);
    // 2.5 would lose its fraction and is refused, while 9.0 is whole and converts; 1e300 below is
    // far beyond the range of int64_t.
    EXPECT_FALSE(CFNumberGetInt64(r, v));
    EXPECT_TRUE(CFNumberGetInt64(w, v));
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(CFNumberGetDouble(i, d));
    EXPECT_EQ(d, -5.0);
    EXPECT_TRUE(CFNumberIsFloatType(r));
    EXPECT_EQ(CFGetTypeID(r), CFNumberGetTypeID());
    CFNumberRef huge = CFNumberCreateWithDouble(1e300);
    EXPECT_FALSE(CFNumberGetInt64(huge, v));
    for (CFNumberRef n : {i, r, w, huge})
        CFRelease(n);
}

TEST(CFURL, PathsAndFileReferences) {
    CFStringRef path = CFStringCreateWithCString("/proc/self", kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(path, true);
    ASSERT_NE(url, nullptr);
    uint8_t buffer[64];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/proc/self");
    // The path has 10 characters and needs an eleventh byte for its NUL.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, 10));
    FSRef ref;
    EXPECT_TRUE(CFURLGetFSRef(url, &ref));
    EXPECT_EQ(ref.path, "/proc/self");
    CFURLRef back = CFURLCreateFromFSRef(&ref);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isDirectory());

    // A relative path resolves against the working folder of its creation.
    const uint8_t relative[] = "some/file";
    CFURLRef rel = CFURLCreateFromFileSystemRepresentation(relative, 9, false);
    ASSERT_NE(rel, nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    uint8_t longBuffer[8192];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(rel, true, longBuffer, sizeof longBuffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(longBuffer)),
              std::string(cwd) + (std::strcmp(cwd, "/") ? "/" : "") + "some/file");
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(rel, false, longBuffer, sizeof longBuffer));
    EXPECT_STREQ(reinterpret_cast<char*>(longBuffer), "some/file");
    EXPECT_FALSE(CFURLGetFSRef(rel, &ref));

    bool isDirectory = true;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>("/no/such"), &ref, &isDirectory),
              ENOENT);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(relative, 0, false), nullptr);
    // The list needs a single element type, hence the casts.
    for (CFTypeRef o : {static_cast<CFTypeRef>(path), static_cast<CFTypeRef>(url),
                        static_cast<CFTypeRef>(back), static_cast<CFTypeRef>(rel)})
        CFRelease(o);
}

} // namespace
