#pragma once
// The pieces of the first-generation voice compiler (SpectralAnalysis::calcWaves): the compile
// with a progress report, the analysis window, and the analysis of one pitch period.

#include "cantovox/compiler/compiler_settings.h"
#include "cantovox/spectral_analysis.h"
#include "platform/fft/fft_real.h"
#include "singer/compiler/recording_handle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

// calcWaves with a call after each recording analysed (recordings done, their total). False
// when the compile did not finish: the labels were refused (a recording unreadable, a phoneme
// labelled twice) or a recording could not be read for its analysis.
bool calcVoiceWaves(SpectralAnalysis& voice, std::vector<PseudoHaf>& recordings, std::ostream* log,
                    const std::map<std::string, std::string>& settings,
                    const std::function<void(size_t done, size_t total)>& progress);

// The 1,024-value analysis window of a window type: 1 the periodic Blackman-Harris window, 2 the
// looped period (a 64-value raised-cosine fade-in, flat to 511, the mirrored fade-out from 512,
// zero from 576), any other type all zeros.
void calcAnalysisWindow(int type, float* window);

// Seconds around every used span that the compiler analyses too.
constexpr double kUsedSpanMargin = 0.2;

// Analyses pitch periods of one recording into frames of the voice.
class PeriodAnalyser {
public:
    // spectral feeds the spectra, lpc the LPC noise filters (the same samples unless separation
    // filters split them); both hold count samples. offset is the recording's place on the
    // voice's timeline, in samples.
    PeriodAnalyser(SpectralAnalysis& voice, const VoiceCompilerSettings& settings,
                   const float* window, const float* hann, const float* spectral, const float* lpc,
                   int64_t count, double rate, int64_t offset);

    // Appends the frame of the period of P samples at position p (and its LPC record when the
    // voice has LPC noise). Returns the phase of its first harmonic, -pi to pi.
    double analyse(double p, double P);

private:
    void fitLpc(double p, double P);

    SpectralAnalysis& voice_;
    const VoiceCompilerSettings& settings_;
    const float* window_;
    const float* hann_;
    const float* spectral_;
    const float* lpc_;
    int64_t count_;
    double rate_;
    int64_t offset_;
    FFTReal fft_{512, FFTReal::Planning::Reproducible};
    std::vector<float> chunk_;
    std::vector<float> spectra_[8]; // S1 to S7 at 1 to 7
    std::vector<float> values_;
    std::vector<double> windowed_;
    double reflection_[33] = {}; // carried from period to period
    double error_ = 0.0;
};

} // namespace acme
