/*
 * Checks the conversion of narrow and wide text to UTF-8. The system's iconv serves as an
 * independent reference for the single-byte table, while the other tests compare against bytes
 * written out by hand. Failures are reported in the returned text itself, so the tests look for
 * the error strings.
 */
#include "base/text_conversion.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <vector>

namespace zelvar {
namespace {

bool iconvToUtf8(const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four bytes for each input byte is more than a CP1252 character needs in UTF-8, so the
    // conversion cannot fail for lack of room.
    std::vector<char> buffer(in.size() * 4 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // Also runs after a failure, leaving the part converted so far; callers must look at the
    // result first.
    out.assign(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return ok;
}

TEST(QVRSConv, WindowsLatin1EveryByteAgainstIconv) {
    for (int b = 1; b < 256; ++b) {
        // Built from its three characters: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
        // "x" + std::string(1, c) + "y".
        const std::string in = {'x', static_cast<char>(b), 'y'};
        std::string reference;
        const bool ok = iconvToUtf8("CP1252", in, reference);
        // CP1252 leaves a few bytes undefined, 0x81 among them. Where iconv refuses one, the error
        // text is expected.
        EXPECT_EQ(QVRSConv(in, 12), ok ? reference : "QVRSConv_ERROR6") << b;
    }
    EXPECT_EQ(QVRSConv("\xE9", 12), "\xC3\xA9");
    EXPECT_EQ(QVRSConv("", 12), "");
}

TEST(QVRSConv, OtherKindsLeaveTheTextAlone) {
    for (unsigned kind : {0u, 1u, 11u, 13u, 0xFFFFFFFFu})
        EXPECT_EQ(QVRSConv("\xE9\x81", kind), "\xE9\x81") << kind;
}

TEST(QVRSConv, WideTextToUtf8) {
    // One character for each UTF-8 length, from one byte to four.
    EXPECT_EQ(QVRSConv(std::wstring(L"a\u00e9\u4e00\U0001F600"), 0),
              "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(QVRSConv(std::wstring(L""), 12), "");
    // Neither a lone surrogate nor a value above 0x10FFFF is a character that UTF-8 can encode.
    EXPECT_EQ(QVRSConv(std::wstring(1, static_cast<wchar_t>(0xD800)), 0), "QVRSConv_ERROR8");
    EXPECT_EQ(QVRSConv(std::wstring(1, static_cast<wchar_t>(0x110000)), 0), "QVRSConv_ERROR8");
}

TEST(LocalToFileSystem, SystemEncodingBytesBecomeUtf8) {
    EXPECT_EQ(localToFileSystem("/plain/path"), "/plain/path");
    EXPECT_EQ(localToFileSystem("/caf\xE9"), "/caf\xC3\xA9");
}

} // namespace
} // namespace zelvar
