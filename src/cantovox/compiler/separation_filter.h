#pragma once
// The biquad filters that split a recording into the signal the compiler's spectra are taken from
// and the one its LPC noise filters are fitted to: the designs of the Audio EQ Cookbook, worked
// in single precision, dividing each output by a0.

namespace acme {

class SeparationFilter {
public:
    enum Type {
        kPass = 0,
        kLowPass = 1,
        kHighPass = 2,
        kBandPassSkirt = 3, // constant skirt gain, peak gain Q
        kBandPassPeak = 4,  // 0 dB peak
        kNotch = 5,
        kAllPass = 6,
        kPeakingEq = 7,
        kLowShelf = 8,
        kHighShelf = 9,
    };

    // Designs the filter (any type outside 0 to 9 outputs 0) and clears its state. False, and a
    // filter that passes the signal unchanged, when the design has no finite coefficients (a Q
    // of 0, for one) or its poles lie outside the unit circle (a frequency at or above half the
    // rate, for one): such a filter would fill the recording with endless values.
    bool design(int type, float frequency, float q, float gainDb, float rate);
    float process(float x);

private:
    float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, a0_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};

} // namespace acme
