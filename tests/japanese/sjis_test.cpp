// Shift-JIS against code points, checked against glibc's iconv over every code, and the keyword
// literals.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "phonetics/ja/cha_literals.h"
#include "tests/support/run_built.h"

namespace zelvar {
namespace {

// One conversion through iconv; -1 when iconv refuses it.
long iconvOne(iconv_t cd, const std::string& in, bool toUnicode) {
    std::string src = in;
    char out[8] = {};
    char* ip = src.data();
    char* op = out;
    size_t il = src.size(), ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
        return -1;
    const size_t n = sizeof out - ol;
    if (toUnicode) {
        if (n != 4)
            return -1;
        uint32_t cp;
        std::memcpy(&cp, out, 4);
        return cp;
    }
    long code = 0;
    for (size_t i = 0; i < n; ++i)
        code = code * 256 + static_cast<unsigned char>(out[i]);
    return code;
}

std::string codeBytes(int code) {
    std::string s;
    if (code > 0xFF)
        s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

class ShiftJis : public ::testing::Test {
protected:
    void SetUp() override { lits->jlit_init(1); }
    std::unique_ptr<chaLiterals> lits = std::make_unique<chaLiterals>();
};

TEST_F(ShiftJis, ExamplesBothWays) {
    struct Row {
        std::string sjis;
        std::wstring unicode;
    } rows[] =
        {
            {"\x82\xA0", L"\u3042"}, {"\x5C", L"\u00A5"}, {"\x41", L"A"},
            {"\xB1", L"\uFF71"},     {"\x7E", L"\u203E"}, {"\x81\x5F", L"\\"},
            {"\x94\x5C", L"\u80FD"}, // 能: trail byte 0x5C
            {"\x83\x5C", L"\u30BD"}, // ソ
        };
    for (const Row& r : rows) {
        std::wstring u;
        lits->convert_sjis_to_unicode(r.sjis, u);
        EXPECT_EQ(u, r.unicode);
        std::string s;
        lits->convert_unicode_to_sjis(r.unicode, s);
        EXPECT_EQ(s, r.sjis);
    }
    std::string s;
    lits->convert_unicode_to_sjis(L"\u20AC", s); // no pair: its two bytes
    EXPECT_EQ(s, "\x20\xAC");
    EXPECT_EQ(convert_sjis_to_unicode_char(0), 0);
    EXPECT_EQ(lits->convert_unicode_to_sjis_char(0), 0);
    EXPECT_EQ(convert_sjis_to_unicode_char(0xFFFF), 0xFFFF);
    std::wstring tail;
    lits->convert_sjis_to_unicode(std::string("\x41\x82", 2), tail); // lead byte last
    EXPECT_EQ(tail.size(), 2u);
}

TEST_F(ShiftJis, TableHasThePublishedShape) {
    int one = 0, two = 0;
    for (int i = 0; i < kSjisConvPairs - 2; ++i) {
        (sjis_conv_table[i].sjis > 0xFF ? two : one)++;
        if (i > 0) {
            EXPECT_LT(sjis_conv_table[i - 1].sjis, sjis_conv_table[i].sjis);
        }
    }
    EXPECT_EQ(one, 95 + 63);
    EXPECT_EQ(two, 6879);
    EXPECT_EQ(sjis_conv_table[kSjisConvPairs - 1].sjis, 0);
    EXPECT_EQ(sjis_conv_table[kSjisConvPairs - 2].unicode, 0);
}

// Every one- and two-byte code against iconv's SHIFT_JIS: the table agrees wherever it has a
// pair, has a pair wherever iconv decodes a printable character, and differs only at 0x815F,
// which the published table maps to REVERSE SOLIDUS and glibc to FULLWIDTH REVERSE SOLIDUS.
TEST_F(ShiftJis, EveryCodeAgreesWithIconv) {
    iconv_t toU = iconv_open("UTF-32LE", "SHIFT_JIS");
    iconv_t fromU = iconv_open("SHIFT_JIS", "UTF-32LE");
    ASSERT_NE(toU, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromU, reinterpret_cast<iconv_t>(-1));
    int checked = 0, differences = 0;
    auto checkCode = [&](int code) {
        const long ref = iconvOne(toU, codeBytes(code), true);
        const int ours = convert_sjis_to_unicode_char(code);
        const bool paired = ours != code || (code >= 0x20 && code <= 0x7D && code != 0x5C);
        if (code == 0x815F) {
            EXPECT_EQ(ours, 0x5C);
            EXPECT_EQ(ref, 0xFF3C);
            ++differences;
            return;
        }
        if (paired) {
            EXPECT_EQ(ours, ref) << std::hex << code;
            ++checked;
            // Back again through our reverse table and through iconv.
            EXPECT_EQ(lits->convert_unicode_to_sjis_char(ours), code) << std::hex << code;
            std::string cp(4, '\0');
            const uint32_t u = static_cast<uint32_t>(ours);
            std::memcpy(cp.data(), &u, 4);
            EXPECT_EQ(iconvOne(fromU, cp, false), code) << std::hex << code;
        } else if (code >= 0x20 && code != 0x7F) {
            EXPECT_EQ(ref, -1) << "iconv decodes " << std::hex << code << " that the table lacks";
        }
    };
    for (int c = 0; c <= 0xFF; ++c)
        if (!((c >= 0x81 && c <= 0x9F) || c >= 0xE0))
            checkCode(c);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                checkCode(lead * 256 + trail);
    }
    EXPECT_EQ(checked, 7036);
    EXPECT_EQ(differences, 1);

    // From the other side: every code point above ASCII that iconv encodes has the same code
    // in our reverse table (U+FF3C is the one exception above).
    int reverse = 0;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        std::string cp(4, '\0');
        std::memcpy(cp.data(), &u, 4);
        const long ref = iconvOne(fromU, cp, false);
        if (ref < 0 || u == 0xFF3C)
            continue;
        // iconv also encodes a few look-alikes one way (U+FFE0 as the code of U+00A2): only
        // the code points it decodes back again are pairs.
        if (iconvOne(toU, codeBytes(static_cast<int>(ref)), true) != static_cast<long>(u))
            continue;
        EXPECT_EQ(lits->convert_unicode_to_sjis_char(static_cast<int>(u)), ref) << std::hex << u;
        ++reverse;
    }
    EXPECT_GT(reverse, 6900);
    iconv_close(toU);
    iconv_close(fromU);
}

// EUC-JP keywords become Shift-JIS as iconv converts them, for every JIS X 0208 pair.
TEST_F(ShiftJis, EucJpConversionAgreesWithIconv) {
    std::string s;
    eucjp_convert("\xB4\xF0\xCB\xDC\xB7\xC1", false, s);
    EXPECT_EQ(s, "\x8A\xEE\x96\x7B\x8C\x60");
    iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int checked = 0;
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1)
        for (int c2 = 0xA1; c2 <= 0xFE; ++c2) {
            const std::string euc{static_cast<char>(c1), static_cast<char>(c2)};
            const long ref = iconvOne(cd, euc, false);
            if (ref < 0x8140)
                continue; // not a JIS X 0208 character
            std::string ours;
            eucjp_convert(euc.c_str(), false, ours);
            EXPECT_EQ(ours, codeBytes(static_cast<int>(ref))) << std::hex << c1 << c2;
            ++checked;
        }
    EXPECT_GT(checked, 6800);
    iconv_close(cd);
    // Half-width katakana, stray bytes, and the UTF-8 form.
    struct Row {
        const char* euc;
        bool utf8;
        std::string out;
    } rows[] = {{"\x8E\xB1", false, "\xB1"},
                {"\x8E\xB1", true, "\xEF\xBD\xB1"},
                {"A\xA4\xA2", true, "A\xE3\x81\x82"},
                {"\xA4\x41", false, "\xA4\x41"},
                {"\xFF", false, "\xFF"}};
    for (const Row& r : rows) {
        std::string out;
        eucjp_convert(r.euc, r.utf8, out);
        EXPECT_EQ(out, r.out) << r.euc;
    }
}

TEST_F(ShiftJis, Utf8AndLiterals) {
    std::string u;
    put_utf8_char(0x3042, u);
    put_utf8_char(0x41, u);
    put_utf8_char(0xE9, u);
    EXPECT_EQ(u, "\xE3\x81\x82"
                 "A\xC3\xA9");
    EXPECT_TRUE(lits->cha_litmatch("BASEFORM", 3, 4));
    EXPECT_TRUE(lits->cha_litmatch("STEMFORM", 3, 4));
    EXPECT_TRUE(lits->cha_litmatch("\x8A\xEE\x96\x7B\x8C\x60", 3, 4));
    EXPECT_FALSE(lits->cha_litmatch("BASE", 3, 4));
    EXPECT_EQ(lits->literal(2).converted, "BOS/EOS");
    // Kind 0 keeps the EUC-JP text.
    chaLiterals euc;
    euc.jlit_init(0);
    EXPECT_EQ(euc.literal(3).converted, "\xB4\xF0\xCB\xDC\xB7\xC1");
}

// The direct look-ups give what a search of the pair tables gives, for every 16-bit value and
// beyond it (values without a pair come back unchanged).
TEST_F(ShiftJis, LookupsAgreeWithASearchOfThePairs) {
    auto search = [](const sjis_conv_pair* pairs, bool byCode, int key) {
        int lo = 0, hi = kSjisConvPairs;
        while (lo != hi) {
            const int mid = lo + (hi - lo) / 2;
            const int k = byCode ? pairs[mid].sjis : pairs[mid].unicode;
            if (k == key)
                return static_cast<int>(byCode ? pairs[mid].unicode : pairs[mid].sjis);
            if (k < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return key;
    };
    std::vector<sjis_conv_pair> byUnicode(sjis_conv_table, sjis_conv_table + kSjisConvPairs);
    std::qsort(byUnicode.data(), byUnicode.size(), sizeof(sjis_conv_pair),
               sjis_conv_pair::comparator);
    int differences = 0;
    for (int v = 0; v <= 0xFFFF; ++v) {
        differences += convert_sjis_to_unicode_char(v) != search(sjis_conv_table, true, v);
        differences += lits->convert_unicode_to_sjis_char(v) != search(byUnicode.data(), false, v);
    }
    EXPECT_EQ(differences, 0);
    for (int v : {-1, 0x10000, 0x1F600}) {
        EXPECT_EQ(convert_sjis_to_unicode_char(v), v);
        EXPECT_EQ(lits->convert_unicode_to_sjis_char(v), v);
    }
}

using test_support::runBuilt;

// The table maker reads its charmap the way every outside file is read: a FIFO is refused at
// once instead of waiting for a writer that never comes.
TEST(SjisTableTool, RefusesAFifoAtOnce) {
    const std::string fifo = ::testing::TempDir() + "zv_sjis_charmap_fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string output;
    EXPECT_EQ(runBuilt("sjis_table " + fifo + " " + fifo + ".inc", output), 1);
    EXPECT_NE(output.find("cannot read " + fifo + ": is a FIFO, not a file"), std::string::npos)
        << output;
    ::unlink(fifo.c_str());
}

// The table's own file is opened the same way: a FIFO that nothing reads is refused at once
// instead of waiting for a reader, and every other place it cannot go is named with the cause.
TEST(SjisTableTool, OutputsItCannotWriteAreRefusedAtOnce) {
    const std::string dir = ::testing::TempDir() + "zv_sjis_outputs";
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string output;
        int exitCode;
        std::string message;
    } cases[] = {
        {dir + "/fifo", 1, "cannot write " + dir + "/fifo: is a FIFO, not a file"},
        {dir, 1, "cannot write " + dir + ": " + std::strerror(EISDIR)},
        {dir + "/missing/table.inc", 1,
         "cannot write " + dir + "/missing/table.inc: " + std::strerror(ENOENT)},
        {dir + "/table.inc", 0, "7037 pairs written to " + dir + "/table.inc"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runBuilt("sjis_table " + c.output, output), c.exitCode) << c.output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zelvar
