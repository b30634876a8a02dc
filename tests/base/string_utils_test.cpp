/*
 * Checks the trimming, case mapping, splitting and replacing helpers, mostly with tables of input
 * and expected output. Trimming, case mapping and PStringReplacer overwrite their output string,
 * the tokenizer appends to its vector, and PReplace edits the caller's buffer.
 */
#include "base/string_utils.h"

#include <gtest/gtest.h>

namespace zelvar {
namespace {

struct TrimCase {
    std::string in;
    std::string left;
    std::string right;
    std::string both;
};

TEST(StringUtils, TrimVariants) {
    // The one-sided trims remove spaces only, so " \t x \n " trimmed on the left stops at the tab.
    // trim also removes tabs, line ends and NUL bytes. The NUL rows pass the length 3, since a
    // plain literal would end at its first NUL.
    const TrimCase cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"\ta\r\n", "\ta\r\n", "\ta\r\n", "a"},
        {" \t x \n ", "\t x \n ", " \t x \n", "x"},
        {"", "", "", ""},
        {"   ", "", "", ""},
        {std::string("\0a\0", 3), std::string("\0a\0", 3), std::string("\0a\0", 3), "a"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.in);
        // One string serves all three calls, so leftovers from an earlier result would show up in
        // the next.
        std::string out = "junk";
        trim_left(c.in, out);
        EXPECT_EQ(out, c.left);
        trim_right(c.in, out);
        EXPECT_EQ(out, c.right);
        trim(c.in, out);
        EXPECT_EQ(out, c.both);
    }
}

TEST(StringUtils, CaseMappingTouchesAsciiLettersOnly) {
    std::string out;
    const std::string mixed = "aZ09 \xC3\xA9\xFF\x80-z";
    uppercase(mixed, out);
    EXPECT_EQ(out, "AZ09 \xC3\xA9\xFF\x80-Z");
    lowercase(mixed, out);
    EXPECT_EQ(out, "az09 \xC3\xA9\xFF\x80-z");
    // Every byte from 0x80 up stays as it is.
    std::string high;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b)
        high.push_back(static_cast<char>(b));
    uppercase(high, out);
    EXPECT_EQ(out, high);
    lowercase(high, out);
    EXPECT_EQ(out, high);
}

struct SplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// Each separator yields a piece on both sides, even an empty one: "a::b::" gives a, b and an empty
// text.
TEST(StringUtils, TokenizerAppendsPieces) {
    const SplitCase cases[] = {
        {"a||b", "|", {}, {"a", "", "b"}},
        {"abc", "|", {}, {"abc"}},
        {"", "|", {}, {""}},
        {"a|", "|", {}, {"a", ""}},
        {"|", "|", {}, {"", ""}},
        {"a::b::", "::", {}, {"a", "b", ""}},
        // The vector is never cleared, and a text without the separator adds nothing to a
        // vector that already holds pieces.
        {"x|y", "|", {"old"}, {"old", "x", "y"}},
        {"xy", "|", {"old"}, {"old"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces = c.before;
        PSimpleStringTokenizer(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.after);
    }
}

TEST(StringUtils, WideTokenizer) {
    std::vector<std::wstring> pieces;
    PSimpleStringTokenizer(std::wstring(L"\u00e9|\u4e00||"), std::wstring(L"|"), pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"\u00e9", L"\u4e00", L"", L""}));
}

// Matches are taken from the left without overlap: in "aaa" the first "aa" becomes b and the last
// a stays, giving "ba". Inserted text is not searched again, or replacing & by &amp; would never
// finish.
TEST(StringUtils, Replacer) {
    const struct {
        std::string text, from, to, out;
    } cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},    {"abc", ".", "::", "abc"},
        {"aaa", "aa", "b", "ba"},           {"..", ".", "", ""},
        {"&&", "&", "&amp;", "&amp;&amp;"}, {"", "x", "y", ""},
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        PStringReplacer(c.text, out, c.from, c.to);
        EXPECT_EQ(out, c.out) << c.text;
    }
    std::wstring wout;
    PStringReplacer(std::wstring(L"a-b"), wout, std::wstring(L"-"), std::wstring(L"\u2013"));
    EXPECT_EQ(wout, L"a\u2013b");
}

TEST(StringUtils, ReplaceInPlace) {
    // An array rather than a pointer to a literal, because PReplace writes into it.
    char text[] = "1,5;2,25";
    PReplace(',', '.', text);
    EXPECT_STREQ(text, "1.5;2.25");
    PReplace(',', '.', nullptr); // tolerated
}

} // namespace
} // namespace zelvar
