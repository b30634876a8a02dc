/*
 * Creates numbers and reads them back as either kind, converting where the stored kind differs.
 */
#include "platform/cf/cf_number.h"

#include <cmath>

CFTypeID CFNumberGetTypeID() {
    return zelvar::cf::kNumberTypeID;
}

CFNumberRef CFNumberCreateWithInt64(int64_t value) {
    return new zelvar::cf::Number(value);
}

CFNumberRef CFNumberCreateWithDouble(double value) {
    return new zelvar::cf::Number(value);
}

// A stored integer comes back as it is. A real of 3.0 gives 3, while 2.5, NaN or infinity gives
// false and leaves value alone.
bool CFNumberGetInt64(CFNumberRef n, int64_t& value) {
    if (!n)
        return false;
    if (!n->isReal()) {
        value = n->integer();
        return true;
    }
    const double r = n->real();
    // -2^63 <= r < 2^63 and whole: the conversion is exact and defined.
    if (!std::isfinite(r) || r != std::trunc(r) || r < -9223372036854775808.0 ||
        r >= 9223372036854775808.0)
        return false;
    value = static_cast<int64_t>(r);
    return true;
}

bool CFNumberGetDouble(CFNumberRef n, double& value) {
    if (!n)
        return false;
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    value = n->isReal() ? n->real() : static_cast<double>(n->integer());
    return true;
}

// Tells how the number was created, not whether it has a fraction: 2.0 made from a double is a
// float type.
bool CFNumberIsFloatType(CFNumberRef n) {
    return n && n->isReal();
}
