/*
 * Checks decodeText and encodeText against the C library's iconv, which serves as the reference.
 * Two tests start from bytes, either each single byte or random strings, and a third starts from
 * random characters. In each, both converters get the same input and must agree on acceptance
 * first, and on the output only when both accept. UTF-16LE bytes are the common form in which
 * decoded text is compared. A last test uses fixed cases for byte order marks and for inputs such
 * as an unknown encoding or a lone surrogate, without the reference.
 */
#include "platform/cf/text_encoding.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace zelvar::cf {
namespace {

// The C library's converter as the reference: false when it refuses the input.
bool iconvConvert(const char* to, const char* from, const std::string& in, std::string& out) {
    // iconv_open takes the target encoding first and the source second, the order of this helper's
    // own parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four output bytes per input byte are more than these conversions need: one Latin-1 byte
    // becomes two in UTF-16, and four bytes of UTF-32 become at most four in any target. A false
    // result therefore never comes from a full buffer.
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // A positive count from iconv is still success; only -1 is an error. Input left over also
    // counts as a refusal.
    bool ok = r != static_cast<size_t>(-1) && srcLeft == 0;
    if (ok) {
        // Flush any shift state; none of these encodings has one, but it is the contract.
        ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    }
    iconv_close(cd);
    // After a refusal this holds whatever was converted before the bad input, so callers look at
    // it only when the result is true.
    out.assign(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return ok;
}

// Writes the low byte of each unit first by arithmetic, so the result does not depend on the
// host's byte order: U+20AC gives AC 20.
std::string asUTF16LE(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Pairs an encoding constant with the name iconv knows it by, so one loop can drive both
// converters.
struct Named {
    CFStringEncoding ours;
    const char* iconvName;
};

// SingleBytesAgreeWithIconv picks entries 0, 2 and 3 by position, so a new entry belongs at the
// end. The UTF-16 and UTF-32 forms without a stated byte order are left to
// MarksOfTheUnmarkedForms.
const Named kEncodings[] = {
    {kCFStringEncodingASCII, "ASCII"},          {kCFStringEncodingUTF8, "UTF-8"},
    {kCFStringEncodingISOLatin1, "ISO-8859-1"}, {kCFStringEncodingWindowsLatin1, "CP1252"},
    {kCFStringEncodingUTF16BE, "UTF-16BE"},     {kCFStringEncodingUTF16LE, "UTF-16LE"},
    {kCFStringEncodingUTF32BE, "UTF-32BE"},     {kCFStringEncodingUTF32LE, "UTF-32LE"},
};

// Every single byte of the one-byte encodings decodes as the reference says, or fails where
// it fails.
TEST(TextEncoding, SingleBytesAgreeWithIconv) {
    for (const Named& e : {kEncodings[0], kEncodings[2], kEncodings[3]}) {
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(std::string(e.iconvName) + " byte " + std::to_string(b));
            const std::string in(1, static_cast<char>(b));
            std::string reference;
            const bool refOk = iconvConvert("UTF-16LE", e.iconvName, in, reference);
            std::u16string ours;
            const uint8_t byte = static_cast<uint8_t>(b);
            const bool ok = decodeText(&byte, 1, e.ours, ours);
            ASSERT_EQ(ok, refOk);
            if (ok) {
                EXPECT_EQ(asUTF16LE(ours), reference);
                std::string back;
                // Each byte that decodes must encode back to itself, which also covers the encoder
                // for these encodings.
                ASSERT_TRUE(encodeText(ours, e.ours, back));
                EXPECT_EQ(back, in);
            }
        }
    }
}

// Random text over the whole code space, encoded by us and by the reference into every
// encoding; both must agree on the bytes and on which characters have no form.
TEST(TextEncoding, EncodingAgreesWithIconv) {
    // The fixed seed repeats the same texts on each run with the same standard library, so the
    // round number in a failure can be found again.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> len(0, 12);
    std::uniform_int_distribution<int> range(0, 5);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        std::string utf32;
        const int n = len(rng);
        for (int i = 0; i < n; ++i) {
            uint32_t c;
            // The six cases are equally likely, so short ranges such as ASCII come up as often as
            // the huge one above 0xFFFF, and texts that a one-byte encoding can hold are not too
            // rare.
            switch (range(rng)) {
            case 0:
                c = std::uniform_int_distribution<uint32_t>(0x01, 0x7F)(rng);
                break;
            case 1:
                c = std::uniform_int_distribution<uint32_t>(0x80, 0xFF)(rng);
                break;
            case 2:
                c = std::uniform_int_distribution<uint32_t>(0x100, 0x2200)(rng);
                break;
            case 3:
                c = std::uniform_int_distribution<uint32_t>(0xE000, 0xFFFD)(rng);
                break;
            case 4:
                c = std::uniform_int_distribution<uint32_t>(0x10000, 0x10FFFF)(rng);
                break;
            default:
                // U+20AC has a form in Windows-1252 but none in ASCII or ISO-8859-1. Case 2 would
                // seldom draw it from its 8449 values.
                c = 0x20AC;
                break;
            }
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0x41;
            if (c < 0x10000) {
                text.push_back(static_cast<char16_t>(c));
            } else {
                // Splits the character into a surrogate pair: 0x1F3B5 less 0x10000 is 0xF3B5,
                // whose upper bits 0x3C give 0xD83C and whose low ten bits 0x3B5 give 0xDFB5.
                text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
            // The same character goes to the reference as UTF-32LE, lowest byte first, so 0x20AC
            // becomes AC 20 00 00. The reference thus never depends on the surrogate arithmetic
            // above.
            for (int k = 0; k < 4; ++k)
                utf32.push_back(static_cast<char>(c >> (8 * k)));
        }
        for (const Named& e : kEncodings) {
            SCOPED_TRACE(e.iconvName);
            std::string reference, ours;
            // One character without a form in the target fails the whole text, on both sides.
            const bool refOk = iconvConvert(e.iconvName, "UTF-32LE", utf32, reference);
            const bool ok = encodeText(text, e.ours, ours);
            ASSERT_EQ(ok, refOk) << "round " << round;
            if (ok) {
                EXPECT_EQ(ours, reference);
                std::u16string back;
                ASSERT_TRUE(decodeText(reinterpret_cast<const uint8_t*>(ours.data()), ours.size(),
                                       e.ours, back));
                // The text may hold U+FEFF, even at its start, so this also needs the decoder to
                // keep it as a character in these encodings.
                EXPECT_EQ(back, text);
            }
        }
    }
}

// Random byte soup in the multi-byte encodings: we accept exactly what the reference
// accepts, with the same result.
TEST(TextEncoding, DecodingRandomBytesAgreesWithIconv) {
    std::mt19937 rng(99);
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF,
                                   0xA0, 0x9F, 0xD8, 0xDC, 0x10, 0x11, 0xFE, 0x8F};
    // Both bounds are inclusive, hence the size less one; the elements are single bytes, so sizeof
    // is their count.
    std::uniform_int_distribution<size_t> pick(0, sizeof interesting - 1);
    std::uniform_int_distribution<int> len(0, 9);
    for (int round = 0; round < 20000; ++round) {
        std::string in;
        const int n = len(rng);
        for (int i = 0; i < n; ++i)
            in.push_back(static_cast<char>(interesting[pick(rng)]));
        for (const Named& e : kEncodings) {
            if (e.ours == kCFStringEncodingUTF16BE || e.ours == kCFStringEncodingUTF16LE ||
                e.ours == kCFStringEncodingUTF32BE || e.ours == kCFStringEncodingUTF32LE) {
                if (in.size() % (e.ours >= kCFStringEncodingUTF32 ? 4 : 2) != 0)
                    continue; // a cut unit is refused by us, kept pending by the reference
            }
            std::string reference;
            const bool refOk = iconvConvert("UTF-16LE", e.iconvName, in, reference);
            std::u16string ours;
            const bool ok =
                decodeText(reinterpret_cast<const uint8_t*>(in.data()), in.size(), e.ours, ours);
            ASSERT_EQ(ok, refOk) << e.iconvName << " " << ::testing::PrintToString(in);
            if (ok) {
                EXPECT_EQ(asUTF16LE(ours), reference) << e.iconvName;
            }
        }
    }
}

// Where the encoding names no byte order, a leading mark chooses it and is dropped. Where the
// order is fixed, and in UTF-8, the mark stays in the text as U+FEFF.
TEST(TextEncoding, MarksOfTheUnmarkedForms) {
    const struct {
        // Rows with NUL bytes give their length, as a plain literal would end at the first NUL.
        // The UTF-8 row is split because the A would otherwise be read as another hex digit of the
        // escape before it.
        std::string bytes;
        CFStringEncoding encoding;
        std::u16string text;
    } cases[] = {
        {std::string("\xFE\xFF\x00\x41", 4), kCFStringEncodingUTF16, u"A"},
        {std::string("\xFF\xFE\x41\x00", 4), kCFStringEncodingUTF16, u"A"},
        {std::string("\x41\x00", 2), kCFStringEncodingUTF16, u"A"}, // host order
        {std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), kCFStringEncodingUTF32, u"A"},
        {std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), kCFStringEncodingUTF32, u"A"},
        {std::string("\xFE\xFF\x00\x41", 4), kCFStringEncodingUTF16BE, u"\uFEFFA"},
        {"\xEF\xBB\xBF"
         "A",
         kCFStringEncodingUTF8, u"\uFEFFA"},
    };
    for (const auto& c : cases) {
        std::u16string out;
        ASSERT_TRUE(decodeText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                               c.encoding, out))
            << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(out, c.text);
    }
    std::u16string out;
    // The input is empty, so only the unknown encoding can cause the refusal; the next call shows
    // that a null pointer with length 0 is accepted for a known one.
    EXPECT_FALSE(decodeText(nullptr, 0, 12345, out));
    EXPECT_TRUE(decodeText(nullptr, 0, kCFStringEncodingUTF8, out));
    std::string bytes;
    // A high surrogate with no low one after it is no character, so it has no UTF-8 form.
    EXPECT_FALSE(encodeText(std::u16string(1, char16_t(0xD800)), kCFStringEncodingUTF8, bytes));
    // The system encoding takes every byte.
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        EXPECT_TRUE(decodeText(&byte, 1, CFStringGetSystemEncoding(), out)) << b;
    }
}

} // namespace
} // namespace zelvar::cf
