#pragma once
// Twelve glottal source spectra the singer shapes its pitch periods with: spectrum 0 is neutral,
// 1 to 11 are the stored pulse shapes, each relative to a 1/k slope.

#include <cstddef>
#include <vector>

namespace acme {

class SpectralWaveCv2formBank {
public:
    static constexpr int kSpectra = 12;
    static constexpr int kSize = 16384; // values of one spectrum (half-complex, 8,192 bins)

    // Builds all twelve spectra (12 forward transforms of 16,384 points); allocates.
    void fillWaveTables();
    // Spectrum i (0 to 11); null before fillWaveTables.
    const float* spectrum(int i) const {
        return tables_.empty() ? nullptr : tables_.data() + static_cast<size_t>(i) * kSize;
    }

private:
    std::vector<float> tables_;
};

} // namespace acme
