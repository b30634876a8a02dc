#include "base/number_parse.h"

#include "comma_locale.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zelvar {
namespace {

struct ParseCase {
    const char* text;
    double value;
    long consumed; // characters up to end
    bool range;    // errno must be ERANGE
};

const ParseCase kCases[] = {
    {"  -1,5e2x", -150.0, 8, false},
    {"abc", 0.0, 0, false},
    {"2e", 2.0, 1, false},
    {"2e+", 2.0, 1, false},
    {"2E-x", 2.0, 1, false},
    {"3.25", 3.25, 4, false},
    {"+7", 7.0, 2, false},
    {".5", 0.5, 2, false},
    {",5", 0.5, 2, false},
    {"-", 0.0, 0, false},
    {"-.", 0.0, 0, false},
    {"", 0.0, 0, false},
    {"\t\n\x01 42", 42.0, 6, false},
    {"1d3", 1000.0, 3, false},
    {"1D+2", 100.0, 4, false},
    {"12e-1", 12 * 0.1, 5, false},
    {"1e400", 4294967295.0, 5, true},
    {"-1e400", -4294967295.0, 6, true},
    {"1e-400", 0.0, 6, true},
    {"1e-308", 0.0, 6, true}, // below the smallest normal double
    {"1e22", 1e22, 4, false},
    {"3e-5", 3 * 0.1 * 0.1 * 0.1 * 0.1 * 0.1, 4, false},
    {"0e-5", 0.0, 4, true}, // a zero mantissa falls below the smallest normal at once
    {"0e5", 0.0, 3, false},
    {"1e99999999999", 4294967295.0, 13, true},
    {"0e2000000000", 0.0, 12, false},
    {"1e2147483647", 4294967295.0, 12, true},
    {"1e-2147483648", 0.0, 13, true},
    {"\xC2\xA0"
     "1",
     0.0, 0, false}, // only the C locale's white space is skipped
};

TEST(PStrtod, Cases) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.text);
        errno = 0;
        const char* end = nullptr;
        const double v = PStrtod(c.text, &end);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(end - c.text, c.consumed);
        if (c.range)
            EXPECT_EQ(errno, ERANGE);
        else
            EXPECT_EQ(errno, 0);
    }
}

TEST(PStrtod, NullEndIsAllowed) {
    EXPECT_EQ(PStrtod("12.5", nullptr), 12.5);
    const char* end = reinterpret_cast<const char*>(1);
    EXPECT_EQ(PStrtod(nullptr, &end), 0.0);
    EXPECT_EQ(end, nullptr);
}

// A mantissa of far more digits than a double holds becomes infinite; a huge negative
// exponent must still end at once.
TEST(PStrtod, InfiniteMantissaWithHugeExponentEnds) {
    std::string text(400, '9');
    text += "e-2000000000";
    const char* end = nullptr;
    const double v = PStrtod(text.c_str(), &end);
    EXPECT_TRUE(std::isinf(v));
    EXPECT_EQ(static_cast<size_t>(end - text.c_str()), text.size());
}

TEST(PStringToDouble, WholeTextOnly) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},   {"1.5 ", false, 1.5}, {"", false, 0},    {"x", false, 0},
        {"-2,5", true, -2.5}, {" 3", true, 3.0},    {"4.", true, 4.0}, {"1e", false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(PStringToDouble(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    double v = 0;
    EXPECT_FALSE(PStringToDouble(nullptr, v));
}

int64_t ulpDistance(double a, double b) {
    if (a == b)
        return 0;
    int64_t ia, ib;
    std::memcpy(&ia, &a, 8);
    std::memcpy(&ib, &b, 8);
    if (ia < 0)
        ia = INT64_MIN - ia;
    if (ib < 0)
        ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

// Random numbers as they appear in settings and voice files: up to 15 significant digits,
// either fraction mark, exponents of either letter up to +-20.
std::string makeNumber(std::mt19937& rng) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> pick(0, 7);
    std::string s;
    if (pick(rng) == 0)
        s += ' ';
    if (pick(rng) < 2)
        s += pick(rng) < 4 ? '-' : '+';
    const int whole = count(rng);
    const int fraction = whole == 0 ? 1 + count(rng) % 7 : count(rng) % 7;
    for (int i = 0; i < whole; ++i)
        s += static_cast<char>('0' + digit(rng));
    if (fraction > 0) {
        s += pick(rng) < 4 ? '.' : ',';
        for (int i = 0; i < fraction; ++i)
            s += static_cast<char>('0' + digit(rng));
    }
    if (pick(rng) < 3) {
        s += "eEdD"[pick(rng) % 4];
        if (pick(rng) < 4)
            s += pick(rng) < 4 ? '-' : '+';
        s += std::to_string(std::uniform_int_distribution<int>(0, 20)(rng));
    }
    return s;
}

// The same texts give the same values, bit for bit, whatever decimal mark the process's
// locale uses.
TEST(PStrtod, IndependentOfTheProcessLocale) {
    std::mt19937 rng(77);
    std::vector<std::string> texts{"1.5", "1,5", "-2,5e1", "1.000,5", " 3.25d-2"};
    for (int i = 0; i < 2000; ++i)
        texts.push_back(makeNumber(rng));
    std::setlocale(LC_NUMERIC, "C");
    std::vector<double> values;
    std::vector<long> ends;
    for (const std::string& t : texts) {
        const char* end = nullptr;
        values.push_back(PStrtod(t.c_str(), &end));
        ends.push_back(end - t.c_str());
    }
    testing::TempFolder locales;
    if (!testing::setCommaLocale(locales.path()))
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* end = nullptr;
        const double v = PStrtod(texts[i].c_str(), &end);
        EXPECT_EQ(std::memcmp(&v, &values[i], sizeof v), 0) << texts[i];
        EXPECT_EQ(end - texts[i].c_str(), ends[i]) << texts[i];
    }
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], 1.5);
    EXPECT_EQ(values[2], -25.0);
    EXPECT_EQ(ends[3], 5); // the second mark ends the number
    std::setlocale(LC_NUMERIC, "C");
}

// The parser scales by one multiplication per unit of the exponent, and each step may round,
// so the allowance is a couple of ULPs for the digits plus one per unit of the exponent.
TEST(PStrtod, AgreesWithTheCLibraryWithinAFewUlps) {
    std::setlocale(LC_NUMERIC, "C");
    std::mt19937 rng(20240611);
    int64_t worstPlain = 0;
    int64_t worstExcess = 0;
    std::string worstText;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = makeNumber(rng);
        std::string reference = text;
        for (char& c : reference) {
            if (c == ',')
                c = '.';
            if (c == 'd' || c == 'D')
                c = 'e';
        }
        const char* end = nullptr;
        char* refEnd = nullptr;
        const double ours = PStrtod(text.c_str(), &end);
        const double theirs = std::strtod(reference.c_str(), &refEnd);
        ASSERT_EQ(end - text.c_str(), refEnd - reference.c_str()) << text;
        const size_t mark = reference.find_first_of("eE");
        const long exponent =
            mark == std::string::npos ? 0 : std::labs(std::atol(&reference[mark + 1]));
        const int64_t d = ulpDistance(ours, theirs);
        EXPECT_LE(d, 2 + exponent) << text;
        if (exponent == 0)
            worstPlain = std::max(worstPlain, d);
        if (d - exponent > worstExcess) {
            worstExcess = d - exponent;
            worstText = text;
        }
    }
    std::printf("PStrtod vs strtod: worst %lld ULPs without exponent, worst %lld over the "
                "exponent (%s)\n",
                static_cast<long long>(worstPlain), static_cast<long long>(worstExcess),
                worstText.c_str());
}

} // namespace
} // namespace zelvar
