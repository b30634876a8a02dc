/*
 * Builds CoreFoundation wrappers from raw bytes, wide text, created references or a bundle, then
 * copies the content back out and compares it with plain C++ strings. The checks pair each success
 * with a failing input, because callers depend on what a failed call leaves behind: the string
 * getters keep the old output, while a failed HFSUniStr255 copy clears its record. Wrappers feed
 * one another through borrowed references, string to URL to FSRef or bundle, so the source wrapper
 * has to outlive the use of its reference.
 */
#include "base/cf_wrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zelvar {
namespace {

// Each getCString form holds text up to its buffer size less one byte.
TEST(CFStringWrapper, BufferLimits) {
    using Getter = bool (CFStringWrapper::*)(std::string&, CFStringEncoding) const;
    // The size counts the whole buffer with its terminator, so getCString64 takes at most 63
    // bytes. The path form has the same limit as getCString1024.
    const struct {
        Getter get;
        size_t size;
    } forms[] = {
        {&CFStringWrapper::getCString64, 64},     {&CFStringWrapper::getCString256, 256},
        {&CFStringWrapper::getCString512, 512},   {&CFStringWrapper::getCString1024, 1024},
        {&CFStringWrapper::getCString2048, 2048}, {&CFStringWrapper::getCStringPath, 1024},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.size);
        const std::string fits(f.size - 1, 'x');
        // Exactly one byte more than fits, so a limit that is off by one in either direction fails
        // one of the two checks.
        const std::string tooLong(f.size, 'y');
        std::string out = "before";
        CFStringWrapper a(fits, kCFStringEncodingUTF8, false);
        EXPECT_TRUE((a.*f.get)(out, kCFStringEncodingUTF8));
        EXPECT_EQ(out, fits);
        out = "before";
        CFStringWrapper b(tooLong, kCFStringEncodingUTF8, false);
        EXPECT_FALSE((b.*f.get)(out, kCFStringEncodingUTF8));
        EXPECT_EQ(out, "before");
        CFStringWrapper none;
        EXPECT_FALSE((none.*f.get)(out, kCFStringEncodingUTF8));
    }
    // A character without a form in the asked encoding fails and leaves the output alone.
    std::string kept = "kept";
    // C3 A9 is é in UTF-8. ASCII has no such character, while ISO Latin-1 stores it as the single
    // byte E9.
    CFStringWrapper accented(std::string("caf\xC3\xA9"), kCFStringEncodingUTF8, false);
    EXPECT_FALSE(accented.getCString64(kept, kCFStringEncodingASCII));
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(accented.getCString64(kept, kCFStringEncodingISOLatin1));
    EXPECT_EQ(kept, "caf\xE9");
    // A multi-byte character that would straddle the limit fails as a whole.
    std::string text(62, 'a');
    // 62 letters and one two-byte character make 63 characters but 64 bytes. The limit counts
    // encoded bytes, and a copy cut at 63 would end in half a character.
    text += "\xC3\xA9"; // 64 bytes
    std::string out;
    EXPECT_FALSE(CFStringWrapper(text, kCFStringEncodingUTF8, false).getCString64(out));
}

TEST(CFStringWrapper, RetryInTheSystemEncoding) {
    // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here. The strict
    // wrapper therefore ends up with a null reference, while the last argument true lets the same
    // byte be read again as é, which comes back as C3 A9.
    const std::string latin = "caf\xE9"; // not UTF-8
    CFStringWrapper strict(latin, kCFStringEncodingUTF8, false);
    EXPECT_EQ(strict.getCFStringRef(), nullptr);
    CFStringWrapper retried(latin, kCFStringEncodingUTF8, true);
    ASSERT_NE(retried.getCFStringRef(), nullptr);
    std::string out;
    ASSERT_TRUE(retried.getCString256(out, kCFStringEncodingUTF8));
    EXPECT_EQ(out, "caf\xC3\xA9");
    // ASCII stops at 7F, so this text too is only accepted through the retry.
    CFStringWrapper fromChars("caf\xE9", kCFStringEncodingASCII, true);
    ASSERT_TRUE(fromChars.getCString256(out));
    EXPECT_EQ(out, "caf\xC3\xA9");
    // The cast picks the constructor for C strings. Even with retry allowed, a null pointer gives
    // an empty wrapper.
    CFStringWrapper nullText(static_cast<const char*>(nullptr), kCFStringEncodingUTF8, true);
    EXPECT_EQ(nullText.getCFStringRef(), nullptr);
}

TEST(CFStringWrapper, WideTextIsUtf32WhateverTheEncoding) {
    // ASCII could hold neither character, so success shows that the encoding argument plays no
    // part for wide text. The second character fits one wchar_t because that type has 32 bits
    // here.
    CFStringWrapper w(std::wstring(L"\u00e9\U0001D11E"), kCFStringEncodingASCII, false);
    std::string out;
    ASSERT_TRUE(w.getCString64(out));
    EXPECT_EQ(out, "\xC3\xA9\xF0\x9D\x84\x9E");
    // A value beyond Unicode fails; with retry its bytes are read in the system encoding.
    const std::wstring bad(1, static_cast<wchar_t>(0x110000));
    // 0x110000 is one past U+10FFFF, the last code point.
    EXPECT_EQ(CFStringWrapper(bad, kCFStringEncodingUTF8, false).getCFStringRef(), nullptr);
    CFStringWrapper retried(bad, kCFStringEncodingUTF8, true);
    ASSERT_NE(retried.getCFStringRef(), nullptr);
    // The single wchar_t occupies four bytes, and the retry turns each byte into one character.
    EXPECT_EQ(CFStringGetLength(retried.getCFStringRef()), 4);
}

TEST(CFStringWrapper, GetCharactersKeepsWithinTheRecord) {
    HFSUniStr255 record;
    // The fill pattern makes it visible that a failed call really clears the length and the last
    // of the 255 units, index 254.
    std::memset(&record, 0xAB, sizeof record);
    CFStringWrapper none;
    EXPECT_FALSE(none.getCharacters(record));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.unicode[254], 0);

    CFStringWrapper name(std::string("n\xC3\xA9"), kCFStringEncodingUTF8, false);
    ASSERT_TRUE(name.getCharacters(record));
    // The length counts UTF-16 units, not bytes: the three input bytes become two units.
    EXPECT_EQ(record.length, 2);
    EXPECT_EQ(record.unicode[1], 0xE9);
    EXPECT_EQ(record.unicode[2], 0);

    // 255 units fill the array completely, so the length field alone marks the end. One unit more
    // is refused, and the name is not shortened.
    CFStringWrapper full(std::string(255, 'a'), kCFStringEncodingUTF8, false);
    EXPECT_TRUE(full.getCharacters(record));
    EXPECT_EQ(record.length, 255);
    std::memset(&record, 0xAB, sizeof record);
    CFStringWrapper tooLong(std::string(256, 'a'), kCFStringEncodingUTF8, false);
    EXPECT_FALSE(tooLong.getCharacters(record));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.unicode[0], 0);
}

TEST(CFStringWrapper, ResetTakesANewReference) {
    CFStringWrapper w;
    // Nothing here releases the created string, because the wrapper takes over that reference.
    w.reset(CFStringCreateWithCString("late", kCFStringEncodingUTF8));
    std::string out;
    EXPECT_TRUE(w.getCString64(out));
    EXPECT_EQ(out, "late");
}

TEST(CFURLWrapper, EmptyAndHeld) {
    CFURLWrapper none;
    FSRef ref;
    std::string out = "x";
    EXPECT_FALSE(none.getFSRef(ref));
    EXPECT_FALSE(none.getFileSystemRepresentation(out));

    CFStringWrapper path(std::string("/proc"), kCFStringEncodingUTF8, false);
    CFURLWrapper url(path.getCFStringRef(), true);
    EXPECT_TRUE(url.getFileSystemRepresentation(out));
    EXPECT_EQ(out, "/proc");
    EXPECT_TRUE(url.getFSRef(ref));
    // The path has now gone from string to URL to FSRef and back to a URL, and the same text must
    // come out.
    CFURLWrapper again(ref);
    EXPECT_TRUE(again.getFileSystemRepresentation(out));
    EXPECT_EQ(out, "/proc");

    // 1101 bytes in all. The URL object can still be made, so the failure belongs to the
    // conversion, which empties the output where the string getters would keep it.
    const std::string longPath = "/" + std::string(1100, 'p');
    CFURLWrapper tooLong(reinterpret_cast<const uint8_t*>(longPath.data()),
                         static_cast<CFIndex>(longPath.size()), false);
    ASSERT_NE(tooLong.getCFURLRef(), nullptr);
    out = "x";
    EXPECT_FALSE(tooLong.getFileSystemRepresentation(out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(tooLong.getFSRef(ref));
}

TEST(CFURLWrapper, FromABundle) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/zvwrap-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string resources = folder + "/Contents/Resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources + "/phonemes.txt") << "x";
    {
        // The enclosing block ends before the folder is removed, so the wrappers go first.
        CFURLWrapper bundleURL(reinterpret_cast<const uint8_t*>(folder.data()),
                               static_cast<CFIndex>(folder.size()), true);
        // The wrapper holds the created bundle. The reference below is only borrowed from it and
        // is valid while the wrapper lives.
        CFTypeWrapper bundle(CFBundleCreate(bundleURL.getCFURLRef()));
        const auto bundleRef = static_cast<CFBundleRef>(bundle.getCFTypeRef());
        ASSERT_NE(bundleRef, nullptr);
        CFStringWrapper name(std::string("phonemes"), kCFStringEncodingUTF8, false);
        CFStringWrapper type(std::string("txt"), kCFStringEncodingUTF8, false);
        CFStringWrapper otherType(std::string("dat"), kCFStringEncodingUTF8, false);
        // With a flag, false asks for the bundle folder and true for its resources folder. With
        // names, the URL is that of a resource, and it stays empty if the type does not match or
        // the bundle is null.
        const struct {
            CFURLWrapper url;
            std::string path; // "" when the wrapper holds none
        } cases[] = {
            {CFURLWrapper(bundleRef, false), folder},
            {CFURLWrapper(bundleRef, true), resources},
            {CFURLWrapper(bundleRef, name.getCFStringRef(), type.getCFStringRef(), nullptr),
             resources + "/phonemes.txt"},
            {CFURLWrapper(bundleRef, name.getCFStringRef(), otherType.getCFStringRef(), nullptr),
             ""},
            {CFURLWrapper(static_cast<CFBundleRef>(nullptr), true), ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            std::string out = "x";
            EXPECT_EQ(c.url.getFileSystemRepresentation(out), !c.path.empty());
            if (!c.path.empty()) {
                EXPECT_EQ(out, c.path);
            }
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(CFTypeWrapper, OnlyStringsConvert) {
    // A number is not turned into text such as "3": the call fails and keeps the output.
    CFTypeWrapper number(CFNumberCreateWithInt64(3));
    std::string out = "kept";
    EXPECT_FALSE(number.getCString2048(out));
    EXPECT_EQ(out, "kept");
    CFTypeWrapper none;
    EXPECT_FALSE(none.getCString2048(out));
    CFTypeWrapper text(CFStringCreateWithCString("t\xC3\xA9xt", kCFStringEncodingUTF8));
    EXPECT_TRUE(text.getCString2048(out, kCFStringEncodingISOLatin1));
    EXPECT_EQ(out, "t\xE9xt");
}

} // namespace
} // namespace zelvar
