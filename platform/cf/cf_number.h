// Numbers: a signed 64-bit integer or a double.
#pragma once

#include "platform/cf/cf_base.h"

#include <cstdint>

namespace zelvar::cf {

class Number final : public Object {
public:
    explicit Number(int64_t v)
        : Object(kNumberTypeID), isReal_(false), integer_(v), real_(static_cast<double>(v)) {}
    explicit Number(double v)
        : Object(kNumberTypeID), isReal_(true), integer_(static_cast<int64_t>(0)), real_(v) {}
    bool isReal() const { return isReal_; }
    int64_t integer() const { return integer_; }
    double real() const { return real_; }

private:
    bool isReal_;
    int64_t integer_;
    double real_;
};

} // namespace zelvar::cf

using CFNumberRef = const zelvar::cf::Number*;

CFTypeID CFNumberGetTypeID();
CFNumberRef CFNumberCreateWithInt64(int64_t value);
CFNumberRef CFNumberCreateWithDouble(double value);
// False for null, and for a real that is not a whole number within 64 bits.
bool CFNumberGetInt64(CFNumberRef n, int64_t& value);
bool CFNumberGetDouble(CFNumberRef n, double& value);
bool CFNumberIsFloatType(CFNumberRef n);
