#pragma once
// The voice the reference comparisons sing with: the generated voice, made less regular so that
// every path of the player shows. Each frame gets its own phases (a bridge rotation then has
// something to align), the recorded pitch wobbles around 200 Hz, the noise limit moves, and the
// settings and phoneme flags come from the case.

#include "generated_voice.h"
#include "phonetics/phoneme.h"

#include <cmath>
#include <cstring>
#include <string>

namespace reference {

struct VoiceVariant {
    bool lpc = false;
    uint32_t noiseCalcMode = 0;
    uint32_t spliceMode = 0;
    uint32_t formantMode = 0;
    uint32_t lenghtMode = 0;
    bool pitchGroups = false; // two groups: below and from middle C
    float windowKeytrack = 1.0f, windowSquarify = 1.0f;
    bool pause = true; // without the pause "#", a voice sounds from its first sample
    // Flags r, i, p, b of the vowel "A" (the generated voice sets only b).
    uint8_t flagsA[4] = {0, 0, 0, 1};
};

inline void buildVoice(acme::SpectralAnalysisCv2& voice, const VoiceVariant& v) {
    generated_voice::Options o;
    o.lpc = v.lpc;
    o.phonemes = {"#", "m", "l", "s", "t", "A", "i"};
    if (!v.pause)
        o.phonemes.erase(o.phonemes.begin());
    generated_voice::build(voice, o);
    const int h = static_cast<int>(voice.waveDataSize / 2);
    for (size_t f = 0; f < voice.frames.size(); ++f) {
        acme::SpectralWaveCv2& frame = voice.frames[f];
        const double x = static_cast<double>(f);
        frame.pitch = static_cast<float>(200.0 * (1.0 + 0.03 * std::sin(0.37 * x)));
        frame.noiseLimit = static_cast<float>(1500.0 + 700.0 * std::sin(0.11 * x));
        float* values = reinterpret_cast<float*>(voice.waveData.data()) + frame.dataOffset;
        for (int k = 1; k < h; ++k) {
            const float m = values[k];
            const double phase = 0.9 * std::sin(0.21 * x + 0.7 * k) + 0.05 * k;
            values[k] = m * static_cast<float>(std::cos(phase));
            values[h + k] = m * static_cast<float>(std::sin(phase));
        }
    }
    voice.noiseCalcMode = v.noiseCalcMode;
    voice.spliceMode = v.spliceMode;
    voice.formantMode = v.formantMode;
    voice.lenghtMode = v.lenghtMode;
    voice.windowKeytrack = v.windowKeytrack;
    voice.windowSquarify = v.windowSquarify;
    for (auto& [key, info] : voice.segmenter.phonemes)
        if (key.id == zelvar::makePhonemeCode("A"))
            std::memcpy(info.labelFlags, v.flagsA, 4);
    if (v.pitchGroups) {
        voice.segmenter.pitchSelector.groups = {acme::PitchGroupCv2{0, 0, 0},
                                                acme::PitchGroupCv2{0, 1, 60}};
    }
}

} // namespace reference
