// The first-generation voice database: loaded as the singer loads it at initialisation, then
// read the way rendering reads it (frame look-ups, LPC filters, diphone look-ups).
#include <cstddef>
#include <cstdint>

#include "cantovox/spectral_analysis.h"
#include "fuzz/fuzz_support.h"

// Loads the input as a voice file and, if it is accepted with at least two frames, queries it at
// chosen times and for a few of its diphones. The results are discarded; only the reads themselves
// matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using acme::SpectralAnalysis;
    const std::string path =
        zelvar::fuzz::writeScratch("voice.qvrfmt", zelvar::fuzz::asText(data, size));
    SpectralAnalysis voice;
    if (voice.loadSpectrumFile(path) != SpectralAnalysis::kLoaded || voice.frames.size() < 2)
        return 0;
    if (voice.spliceMode == 1)
        voice.generateSpectrumEq();
    const double end = voice.frames.back().time;
    float wave[2 * 256 + 1];
    float ladder[33];
    // With the last frame at 2.0 this asks for -1, 0, 1, 2 and 3, so both ends and the times
    // outside them are covered. The hint restarts at 0 for each time and is then shared by the
    // calls.
    for (double t : {-1.0, 0.0, end * 0.5, end, end + 1.0}) {
        int hint = 0;
        voice.getPitch(t, hint);
        voice.getNoiseLimit(t, hint);
        voice.getWave(t, 256, wave, hint, false);
        voice.getWave(t, 256, wave, hint, true);
        voice.getFilterLadder(t, hint, ladder);
    }
    int looked = 0;
    // At most 16 diphones are looked up, which bounds the time spent on an input with a large
    // table.
    for (const auto& [key, info] : voice.segmenter.diphones) {
        if (++looked > 16)
            break;
        acme::ContextKey context;
        context.keys[acme::ContextKey::kPrevious] = key.first;
        context.keys[acme::ContextKey::kCurrent] = key.second;
        acme::PlayableSegment segment;
        voice.getContextDiphone(context, segment, false);
    }
    return 0;
}
