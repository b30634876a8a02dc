#pragma once
// The voice compiler proper: reads the settings, scans the labels into the inventory and
// analyses every labelled stretch of every recording into pitch-synchronous spectral frames.

#include "singer/compiler/compiler_settings.h"
#include "singer/compiler/recording_handle.h"
#include "singer/compiler/recording_labels.h"
#include "singer/spectral_analysis.h"

#include <functional>
#include <ostream>
#include <vector>

namespace acme {

struct CalcWavesOptions {
    // Recordings analysed at once; 0 takes the machine's cores. Any value gives the same voice,
    // byte for byte.
    unsigned threads = 1;
    // Called after each recording: recordings analysed so far and their total.
    std::function<void(size_t done, size_t total)> progress;
};

enum class CalcWavesResult {
    kDone,       // every recording analysed
    kScanFailed, // a recording could not be opened while scanning the labels
    kReadError,  // a recording could not be opened (or had no usable rate) while analysing
};

CalcWavesResult calcWaves(SpectralAnalysisCv2& voice, std::vector<PseudoHaf>& recordings,
                          std::ostream* log, const SettingsMap& settings,
                          const CalcWavesOptions& options = {});

// The 1024-value analysis window of a window type (types 2 and 3 fold two periods into one).
void buildAnalysisWindow(int type, double adjust, float* window);

} // namespace acme
