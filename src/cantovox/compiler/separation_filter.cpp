/*
 * Runs a second-order recursive filter over a signal one sample at a time. The design step works
 * out the coefficients in locals, tests them, and only then stores them for the processing step,
 * which combines the new sample with the two previous inputs and outputs. Those four remembered
 * values make the order of samples matter, so each separate signal needs its own design call,
 * which clears them, or its own object.
 */
#include "cantovox/compiler/separation_filter.h"

#include <cmath>

namespace acme {

bool SeparationFilter::design(int type, float f, float q, float g, float rate) {
    x1_ = x2_ = y1_ = y2_ = 0.0f;
    // Only the ratio of f to rate counts: at a quarter of the rate w0 is pi/2, c is about 0 and s
    // is 1, so a q of 0.5 gives alpha = 1.
    const float w0 = 2.0f * static_cast<float>(M_PI) * f / rate;
    const float c = std::cos(w0), s = std::sin(w0);
    const float alpha = s / (2.0f * q);
    // The peaking and shelf designs reach a gain of A squared, hence 40 rather than 20: 12 dB
    // gives A of about 2 and a gain of about 4.
    const float A = g == 0.0f ? 1.0f : std::pow(10.0f, g / 40.0f);
    const float root = 2.0f * std::sqrt(A) * alpha;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    switch (type) {
    // This case and the default ignore f, q and rate, so they pass the checks below whatever those
    // are.
    case kPass:
        b0 = 1.0f;
        break;
    case kLowPass:
        b0 = (1.0f - c) / 2.0f, b1 = 1.0f - c, b2 = (1.0f - c) / 2.0f;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kHighPass:
        b0 = (1.0f + c) / 2.0f, b1 = -(1.0f + c), b2 = (1.0f + c) / 2.0f;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kBandPassSkirt:
        b0 = s / 2.0f, b1 = 0.0f, b2 = -s / 2.0f;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kBandPassPeak:
        b0 = alpha, b1 = 0.0f, b2 = -alpha;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kNotch:
        b0 = 1.0f, b1 = -2.0f * c, b2 = 1.0f;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kAllPass:
        b0 = 1.0f - alpha, b1 = -2.0f * c, b2 = 1.0f + alpha;
        a0 = 1.0f + alpha, a1 = -2.0f * c, a2 = 1.0f - alpha;
        break;
    case kPeakingEq:
        b0 = 1.0f + alpha * A, b1 = -2.0f * c, b2 = 1.0f - alpha * A;
        a0 = 1.0f + alpha / A, a1 = -2.0f * c, a2 = 1.0f - alpha / A;
        break;
    case kLowShelf:
        b0 = A * ((A + 1.0f) - (A - 1.0f) * c + root);
        b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
        b2 = A * ((A + 1.0f) - (A - 1.0f) * c - root);
        a0 = (A + 1.0f) + (A - 1.0f) * c + root;
        a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
        a2 = (A + 1.0f) + (A - 1.0f) * c - root;
        break;
    case kHighShelf:
        b0 = A * ((A + 1.0f) + (A - 1.0f) * c + root);
        b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
        b2 = A * ((A + 1.0f) + (A - 1.0f) * c - root);
        a0 = (A + 1.0f) - (A - 1.0f) * c + root;
        a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
        a2 = (A + 1.0f) - (A - 1.0f) * c - root;
        break;
    default:
        break; // b0 = b1 = b2 = 0: the output is 0
    }
    // NaN or infinity from the inputs is caught here, and a zero a0 is excluded before the
    // stability test divides by it.
    const bool finite = std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) &&
                        std::isfinite(a0) && std::isfinite(a1) && std::isfinite(a2) && a0 != 0.0f;
    // Poles inside the unit circle: |a2/a0| < 1 and |a1/a0| < 1 + a2/a0.
    const bool stable = finite && std::fabs(a2 / a0) < 1.0f && std::fabs(a1 / a0) < 1.0f + a2 / a0;
    // The test is negated on purpose of order: the members are written only once the outcome is
    // known, so a refused design never leaves a mix of old and new coefficients.
    if (!stable) {
        b0_ = 1.0f, b1_ = b2_ = 0.0f, a0_ = 1.0f, a1_ = a2_ = 0.0f;
        return false;
    }
    b0_ = b0, b1_ = b1, b2_ = b2, a0_ = a0, a1_ = a1, a2_ = a2;
    return true;
}

float SeparationFilter::process(float x) {
    const float y = (b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_) / a0_;
    // The older value must be shifted before the newer one is overwritten, or both slots would
    // hold the same sample.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

} // namespace acme
