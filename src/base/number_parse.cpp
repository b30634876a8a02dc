#include "base/number_parse.h"

#include <cerrno>
#include <cstdint>

namespace zelvar {

namespace {

constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLargest = 1.7976931348623157e308;
constexpr double kOverflowValue = 4294967295.0;

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// White space and control characters of the C locale, whatever locale the process runs in.
bool isSkipped(unsigned char c) {
    return (c >= 1 && c <= 0x20) || c == 0x7f;
}

} // namespace

double PStrtod(const char* s, const char** end) {
    if (end)
        *end = s;
    if (!s)
        return 0.0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p && isSkipped(*p))
        ++p;

    double sign = 1.0;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }

    bool anyDigit = false;
    double value = 0.0;
    while (isDigit(*p)) {
        value = value * 10.0 + (*p - '0');
        anyDigit = true;
        ++p;
    }
    if (*p == '.' || *p == ',') {
        ++p;
        double f = 0.1;
        while (isDigit(*p)) {
            value += (*p - '0') * f;
            f = static_cast<double>(static_cast<long double>(f) * 0.1L);
            anyDigit = true;
            ++p;
        }
    }
    if (!anyDigit)
        return 0.0;
    if (end)
        *end = reinterpret_cast<const char*>(p);

    if (*p != 'e' && *p != 'E' && *p != 'd' && *p != 'D')
        return sign * value;

    const unsigned char* q = p + 1;
    bool negativeExponent = false;
    if (*q == '+' || *q == '-') {
        negativeExponent = *q == '-';
        ++q;
    }
    if (!isDigit(*q))
        return sign * value;

    // The exponent is read as a signed 32-bit number; beyond that the value is out of range.
    const int64_t limit = negativeExponent ? 2147483648LL : 2147483647LL;
    int64_t exponent = 0;
    bool overflow = false;
    for (; isDigit(*q); ++q) {
        if (!overflow) {
            exponent = exponent * 10 + (*q - '0');
            overflow = exponent > limit;
        }
    }
    if (end)
        *end = reinterpret_cast<const char*>(q);

    if (overflow) {
        errno = ERANGE;
        return sign * kOverflowValue;
    }

    // One multiplication per unit of the exponent. Once the value is 0 or infinite no further
    // step can change it, so the loop stops there: "0e2000000000" must not take billions of
    // steps.
    if (negativeExponent) {
        for (int64_t i = 0; i < exponent; ++i) {
            value *= 0.1;
            if (value < kSmallestNormal) {
                value = 0.0;
                errno = ERANGE;
                break;
            }
            if (value > kLargest)
                break;
        }
    } else {
        for (int64_t i = 0; i < exponent; ++i) {
            if (value == 0.0)
                break;
            value *= 10.0;
            if (value > kLargest) {
                value = kOverflowValue;
                errno = ERANGE;
                break;
            }
        }
    }
    return sign * value;
}

bool PStringToDouble(const char* s, double& value) {
    if (!s || !*s)
        return false;
    const char* end = s;
    value = PStrtod(s, &end);
    return end > s && *end == '\0';
}

} // namespace zelvar
