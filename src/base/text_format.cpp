#include "base/text_format.h"

#include "base/file_utils.h"
#include "base/string_utils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zelvar {

namespace {

// Whole within the machine epsilon, judged on the magnitude (so negative numbers with a
// fraction are not taken for whole ones) and only where a 64-bit integer can hold the value.
bool isWhole(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775808.0)
        return false;
    return std::fabs(x - static_cast<double>(static_cast<int64_t>(x))) <= 2.220446049250313e-16;
}

} // namespace

void PDoubleToString(std::string& out, double x, bool commaToPoint) {
    char buffer[128];
    if (isWhole(x))
        std::snprintf(buffer, sizeof buffer, "%.1f", x);
    else if (std::fabs(x) >= 1e12)
        std::snprintf(buffer, sizeof buffer, "%.16e", x);
    else if (std::fabs(x) > 1e-6 || std::isnan(x))
        std::snprintf(buffer, sizeof buffer, "%f", x);
    else
        std::snprintf(buffer, sizeof buffer, "%.16e", x);
    if (commaToPoint)
        PReplace(',', '.', buffer);
    out = buffer;
}

std::string PXmlStringEscape(const std::string& text) {
    std::string a, b;
    PStringReplacer(text, a, "&", "&amp;");
    PStringReplacer(a, b, "<", "&lt;");
    PStringReplacer(b, a, ">", "&gt;");
    PStringReplacer(a, b, "\"", "&quot;");
    PStringReplacer(b, a, "'", "&apos;");
    return a;
}

std::string getFileTimeDetails(const std::string& path) {
    const time_t t = static_cast<time_t>(fileDate(path));
    char buffer[64] = {0};
    std::string stamp = ctime_r(&t, buffer) ? buffer : "";
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    return "mtime : " + stamp;
}

} // namespace zelvar
