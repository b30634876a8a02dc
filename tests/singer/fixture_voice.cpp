/*
 * Synthesises a voice in memory from formula alone. buildVoice sets the format fields, then walks
 * the phoneme list, writing a steady run of frames for each phoneme and a blended run towards the
 * next, and registers the time range of each run as a segment. appendFrame turns one pitch period
 * into a packed spectrum by sampling envelope at the harmonics and appends it to the voice's byte
 * buffer as floats or scaled bytes. A running clock and the growing buffer link the steps, so
 * frames are laid down in time order.
 */
#include "fixture_voice.h"

#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fixture {

namespace {

using acme::PhonemeKey;
using acme::SegmentKey;

int32_t code(const std::string& symbol) {
    return zelvar::makePhonemeCode(symbol);
}

// Appends one frame's packed spectrum: harmonic k of the pitch at bin k, zero phase, the
// envelope a blend of two phonemes.
void appendFrame(acme::SpectralAnalysisCv2& voice, int idA, int idB, float blend, float pitch,
                 double time, uint32_t lpcSeed) {
    // Reads waveDataSize, floatFrames and lpcNoise from the voice, so these must be set before the
    // first frame.
    const int bins = static_cast<int>(voice.waveDataSize / 2);
    std::vector<float> values(voice.waveDataSize, 0.0f);
    // The loop includes k == bins because value 256 of 512 is the real top bin in this packing.
    // The values above it are imaginary parts and stay 0, which gives zero phase.
    for (int k = 1; k <= bins; ++k) {
        const float hz = pitch * k;
        values[k] = (1.0f - blend) * envelope(idA, hz) + blend * envelope(idB, hz);
    }
    acme::SpectralWaveCv2 frame;
    frame.time = time;
    frame.pitch = pitch;
    frame.noiseLimit = idA == 9 ? 1000.0f : 0.0f;
    if (voice.floatFrames) {
        // The offset counts floats here but bytes in the 8-bit branch: with 512 values, the second
        // frame starts at 512 here and at 576 there.
        frame.dataOffset = static_cast<uint32_t>(voice.waveData.size() / 4);
        const size_t at = voice.waveData.size();
        voice.waveData.resize(at + values.size() * 4);
        std::memcpy(voice.waveData.data() + at, values.data(), values.size() * 4);
    } else {
        frame.dataOffset = static_cast<uint32_t>(voice.waveData.size());
        // An 8-bit frame is its 512 value bytes followed by one float scale per 32 values, here 16
        // scales or 64 bytes.
        std::vector<float> scales(values.size() / 32, 0.0f);
        std::vector<int8_t> bytes(values.size(), 0);
        for (size_t block = 0; block < scales.size(); ++block) {
            float peak = 0.0f;
            for (size_t i = block * 32; i < block * 32 + 32; ++i)
                peak = std::max(peak, std::fabs(values[i]));
            // The block's peak maps to 127. A silent block keeps scale 0, and the test below then
            // avoids dividing by it.
            scales[block] = peak > 0.0f ? peak / 127.0f : 0.0f;
            for (size_t i = block * 32; i < block * 32 + 32; ++i)
                bytes[i] = scales[block] > 0.0f
                               ? static_cast<int8_t>(std::lround(values[i] / scales[block]))
                               : 0;
        }
        const size_t at = voice.waveData.size();
        voice.waveData.resize(at + bytes.size() + scales.size() * 4);
        std::memcpy(voice.waveData.data() + at, bytes.data(), bytes.size());
        std::memcpy(voice.waveData.data() + at + bytes.size(), scales.data(), scales.size() * 4);
    }
    voice.frames.push_back(frame);
    if (voice.lpcNoise != 0) {
        acme::SpectralLpcDataCv2 lpc;
        lpc.gain = 0.01f * static_cast<float>(lpcSeed % 50);
        // The modulo keeps each coefficient within -100 to 99, inside int8_t; seed 1 gives -93 for
        // i = 0.
        for (int i = 0; i < 32; ++i)
            lpc.coefficients[i] = static_cast<int8_t>(
                static_cast<int>((lpcSeed * 7 + static_cast<uint32_t>(i) * 13) % 200) - 100);
        voice.lpcData.push_back(lpc);
    }
}

} // namespace

const std::vector<std::string>& phonemeSymbols() {
    static const std::vector<std::string> symbols = {"#", "m", "A", "i", "s", "l"};
    return symbols;
}

float envelope(int id, float hz) {
    acme::SFormants f;
    acme::getDefaultFormantsParsec(id, f);
    if (id == 0)
        return 0.0f;
    // Cascade of two-pole resonances with 80 Hz bandwidths and a falling source slope.
    float gain = 1.0f / (1.0f + (hz / 100.0f) * (hz / 100.0f));
    for (float formant : f.formants) {
        const float fc = formant * 1000.0f, bw = 80.0f;
        const float d = (hz * hz - fc * fc);
        // Each resonance is 1 at 0 Hz and fc / bw at its centre, so a 500 Hz formant peaks at
        // 6.25.
        gain *= (fc * fc) / std::sqrt(d * d + (bw * hz) * (bw * hz));
    }
    return gain;
}

// Expects an empty voice, since frames and segments are only ever appended. With the default
// options one pass writes 6 * 8 loop frames and 5 * 6 diphone frames, 78 in all.
void buildVoice(acme::SpectralAnalysisCv2& voice, const VoiceOptions& options) {
    voice.floatFrames = options.floatFrames;
    voice.lpcNoise = options.lpc ? 1 : 0;
    voice.useXsampaIds = options.useXsampaIds;
    voice.waveDataSize = 512;
    voice.interpolationMode = 2;
    voice.noiseInterpolationMode = 2;
    voice.noiseCalcMode = 3;
    voice.crossfadeShape = 1.0f;
    voice.spliceMode = 1;
    voice.voiceSampleRate = 22050.0f;
    voice.formantMode = 1;
    voice.windowKeytrack = 0.5f;

    const auto& symbols = phonemeSymbols();
    const double period = 1.0 / options.pitch;
    double time = 0.0;
    uint32_t seed = 1;
    for (int repeat = 0; repeat < options.repeats; ++repeat) {
        for (size_t p = 0; p < symbols.size(); ++p) {
            const int id = static_cast<int>(zelvar::xsampa2ID(code(symbols[p])));
            const double loopStart = time;
            for (int f = 0; f < options.framesPerPhoneme; ++f, time += period)
                appendFrame(voice, id, id, 0.0f, options.pitch, time, seed++);
            // The clock already points at the next frame, so one period back is the last frame's
            // time: at 200 Hz, 8 frames from 0 end at 0.035 and the diphone starts at 0.04.
            const double loopEnd = time - period;
            const PhonemeKey key{code(symbols[p]), 0};
            // The phoneme entry describes the first recording; later repeats add only frames and
            // segments.
            if (repeat == 0) {
                acme::PhonemeInfoCv2 info;
                acme::getDefaultFormantsParsec(id, info.formants);
                info.soundKey = key;
                info.loopStart = loopStart;
                info.loopEnd = loopEnd;
                info.labelFlags[3] = 1; // "/b"
                voice.segmenter.phonemes.emplace(key, info);
            }
            acme::SegmentInfoCv2 loop;
            loop.startTime = loopStart;
            loop.endTime = loopEnd;
            voice.segmenter.segments.emplace(SegmentKey{key, key}, loop);

            // The last phoneme has no successor, so no diphone leads into the next repeat.
            if (p + 1 == symbols.size())
                continue;
            const int nextId = static_cast<int>(zelvar::xsampa2ID(code(symbols[p + 1])));
            const PhonemeKey next{code(symbols[p + 1]), 0};
            acme::SegmentInfoCv2 diphone;
            diphone.sourceKey = SegmentKey{key, next};
            diphone.startTime = time;
            // A code of -1 marks a neighbour beyond either end of the sequence.
            diphone.leftContext = p > 0 ? PhonemeKey{code(symbols[p - 1]), 0} : PhonemeKey{-1, 0};
            diphone.rightContext =
                p + 2 < symbols.size() ? PhonemeKey{code(symbols[p + 2]), 0} : PhonemeKey{-1, 0};
            // Six frames blend at 1/7 to 6/7, leaving the pure envelopes to the loops on either
            // side.
            for (int f = 0; f < options.transitionFrames; ++f, time += period)
                appendFrame(voice, id, nextId,
                            static_cast<float>(f + 1) /
                                static_cast<float>(options.transitionFrames + 1),
                            options.pitch, time, seed++);
            diphone.endTime = time - period;
            voice.segmenter.segments.emplace(SegmentKey{key, next}, diphone);
        }
    }
    voice.segmenter.pitchSelector.groups = {acme::PitchGroupCv2{0, 0, 0}};
    voice.segmenter.createFallbackMap();
}

} // namespace fixture
