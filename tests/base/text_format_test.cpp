/*
 * Checks how numbers, XML text and file times are turned into strings. The number tests cover the
 * choice between notations and the decimal sign, which depends on the process-wide numeric locale.
 * The file time test sets a known time on a temporary file and compares with the C library's own
 * rendering.
 */
#include "base/text_format.h"

#include "comma_locale.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace zelvar {
namespace {

TEST(PDoubleToString, FormatsByRange) {
    // Whole numbers get ".0" and others six decimals, but very small or large sizes switch to an
    // exponent. Size is decided before wholeness: 1e20 is whole and still gets an exponent. The
    // sign does not change the choice, so -1e-7 mirrors 1e-7.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {3, "3.0"},
        {0.5, "0.500000"},
        // 17 significant digits show the double nearest to 1e-7 as it is.
        {1e-7, "9.9999999999999995e-08"},
        {1.5e-7, "1.4999999999999999e-07"},
        {2e12 + 0.5, "2.0000000000005000e+12"},
        {-3, "-3.0"},
        {-0.25, "-0.250000"}, // a negative fraction is not a whole number
        {-1e-7, "-9.9999999999999995e-08"},
        {0, "0.0"},
        {1e20, "1.0000000000000000e+20"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        {123456.75, "123456.750000"},
    };
    for (const auto& c : cases) {
        std::string out;
        PDoubleToString(out, c.x, false);
        EXPECT_EQ(out, c.text) << c.x;
    }
}

TEST(PDoubleToString, CommaToPointUnderACommaLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string restore = saved ? saved : "C";
    testing::TempFolder locales;
    if (!testing::setCommaLocale(locales.path()))
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    std::string out;
    PDoubleToString(out, 0.5, true);
    EXPECT_EQ(out, "0.500000");
    PDoubleToString(out, 0.5, false);
    // Shows that the comma locale is really in force; without this the previous check could pass
    // for nothing.
    EXPECT_EQ(out, "0,500000");
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(PXmlStringEscape, AmpersandFirst) {
    EXPECT_EQ(PXmlStringEscape("<&>"), "&lt;&amp;&gt;");
    EXPECT_EQ(PXmlStringEscape("a\"b'c"), "a&quot;b&apos;c");
    // Existing entities are not recognised: the ampersand is escaped again. Escaping it after the
    // others would spoil "&lt;" in the same way.
    EXPECT_EQ(PXmlStringEscape("&amp;"), "&amp;amp;");
    EXPECT_EQ(PXmlStringEscape("plain"), "plain");
    EXPECT_EQ(PXmlStringEscape(""), "");
}

TEST(GetFileTimeDetails, CtimeWithoutLineFeed) {
    testing::TempFolder dir;
    const std::string file = dir.write("f", "x");
    // Access time first, then modification time, both in seconds and nanoseconds.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const time_t t = 1000000000;
    // Both sides use local time, so the result does not depend on the time zone.
    std::string expected = std::ctime(&t);
    expected.pop_back();
    EXPECT_EQ(getFileTimeDetails(file), "mtime : " + expected);
}

} // namespace
} // namespace zelvar
