/*
 * Makes a synthetic voice database from formulas, with no recordings. Each phoneme gets a steady
 * loop and each ordered pair of different phonemes a diphone that fades from one spectrum to the
 * other. All of them lie on one timeline, one frame per pitch period, and the records point into
 * it by time. The frame writer relies on the sizes and flags that the build sets before its first
 * frame.
 */
#include "generated_voice.h"

#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace generated_voice {

namespace {

using acme::PhonemeKey;
using acme::SegmentKey;

int baseId(const std::string& symbol) {
    return static_cast<int>(zelvar::xsampa2ID(zelvar::makePhonemeCode(symbol)));
}

// Appends one frame at the given time, with idA's spectrum mixed into idB's by blend (0 is all
// idA, 1 all idB). Value k is the level at k times the pitch; value 0 and the upper half stay
// zero.
void appendFrame(acme::SpectralAnalysisCv2& voice, int idA, int idB, float blend, const Options& o,
                 double time) {
    std::vector<float> values(voice.waveDataSize, 0.0f);
    const int bins = static_cast<int>(voice.waveDataSize / 2);
    for (int k = 1; k < bins; ++k) {
        const float hz = o.pitch * static_cast<float>(k);
        values[static_cast<size_t>(k)] =
            o.gain * ((1.0f - blend) * envelope(idA, hz) + blend * envelope(idB, hz));
    }
    acme::SpectralWaveCv2 frame;
    frame.time = time;
    frame.pitch = o.pitch;
    // The offset counts floats, not bytes, and must be taken before the data grows: the second
    // frame of 512 values starts at 512, byte 2048.
    frame.dataOffset = static_cast<uint32_t>(voice.waveData.size() / 4);
    const size_t at = voice.waveData.size();
    voice.waveData.resize(at + values.size() * 4);
    std::memcpy(voice.waveData.data() + at, values.data(), values.size() * 4);
    voice.frames.push_back(frame);
    // With LPC noise on, each frame adds one entry here, which keeps this list in step with the
    // frames.
    if (voice.lpcNoise != 0) {
        // Noise of about 0.05 from the generator's 32-bit state, through a stable lattice.
        acme::SpectralLpcDataCv2 lpc;
        lpc.gain = 0.05f / 2147483648.0f;
        const int8_t coefficients[] = {64, -32, 16, -8, 4};
        std::copy(std::begin(coefficients), std::end(coefficients), lpc.coefficients);
        voice.lpcData.push_back(lpc);
    }
}

} // namespace

float envelope(int id, float hz) {
    if (id <= 0)
        return 0.0f; // the pause is silent
    acme::SFormants f;
    acme::getDefaultFormantsParsec(id, f);
    // A glottal source falling 12 dB per octave above 150 Hz, through four resonances.
    float gain = 1.0f / (1.0f + (hz / 150.0f) * (hz / 150.0f));
    // Formants are scaled by 1000 to compare with hz. Each resonance passes 0 Hz at gain 1 and
    // peaks near fc at about fc / bw: for 500 Hz, bw is 85 and the gain about 5.9.
    for (float formant : f.formants) {
        const float fc = formant * 1000.0f, bw = 60.0f + 0.05f * fc;
        const float d = hz * hz - fc * fc;
        gain *= (fc * fc) / std::sqrt(d * d + (bw * hz) * (bw * hz));
    }
    return gain;
}

void build(acme::SpectralAnalysisCv2& voice, const Options& o) {
    voice.floatFrames = true;
    voice.useXsampaIds = true;
    voice.waveDataSize = 512;
    voice.voiceSampleRate = 44100.0f;
    voice.lpcNoise = o.lpc ? 1 : 0;

    const double period = 1.0 / o.pitch;
    double time = 0.0;
    for (const std::string& symbol : o.phonemes) {
        const int id = baseId(symbol);
        const PhonemeKey key{zelvar::makePhonemeCode(symbol), 0};
        acme::PhonemeInfoCv2 info;
        acme::getDefaultFormantsParsec(id, info.formants);
        info.formants.given = 1;
        info.formants.noise = symbol == "s" ? 1.0f : 0.0f;
        info.soundKey = key;
        // The guard frames put the same sound on both sides of the loop, outside its marked times.
        for (int f = 0; f < o.guardFrames; ++f, time += period)
            appendFrame(voice, id, id, 0.0f, o, time);
        info.loopStart = time;
        for (int f = 0; f < o.loopFrames; ++f, time += period)
            appendFrame(voice, id, id, 0.0f, o, time);
        // Time has already moved one period past the last loop frame, so this steps back onto it.
        // Four frames from 0.02 at 100 Hz end at 0.05, not 0.06.
        info.loopEnd = time - period;
        for (int f = 0; f < o.guardFrames; ++f, time += period)
            appendFrame(voice, id, id, 0.0f, o, time);
        info.labelFlags[3] = 1; // back and forth, as compiled voices play their loops
        voice.segmenter.phonemes.emplace(key, info);
        // The loop is also entered as a segment from the phoneme to itself, with the same times.
        acme::SegmentInfoCv2 loop;
        loop.startTime = info.loopStart;
        loop.endTime = info.loopEnd;
        loop.sourceKey = SegmentKey{key, key};
        voice.segmenter.segments.emplace(SegmentKey{key, key}, loop);
    }
    for (const std::string& a : o.phonemes) {
        for (const std::string& b : o.phonemes) {
            if (a == b)
                continue;
            const PhonemeKey ka{zelvar::makePhonemeCode(a), 0}, kb{zelvar::makePhonemeCode(b), 0};
            acme::SegmentInfoCv2 diphone;
            diphone.sourceKey = SegmentKey{ka, kb};
            for (int f = 0; f < o.guardFrames; ++f, time += period)
                appendFrame(voice, baseId(a), baseId(a), 0.0f, o, time);
            diphone.startTime = time;
            // Five frames blend by 0, 0.25, 0.5, 0.75 and 1, so both ends are pure. This needs at
            // least two frames: with one, the division is zero by zero.
            for (int f = 0; f < o.diphoneFrames; ++f, time += period)
                appendFrame(voice, baseId(a), baseId(b),
                            static_cast<float>(f) / static_cast<float>(o.diphoneFrames - 1), o,
                            time);
            diphone.endTime = time - period;
            for (int f = 0; f < o.guardFrames; ++f, time += period)
                appendFrame(voice, baseId(b), baseId(b), 0.0f, o, time);
            voice.segmenter.segments.emplace(SegmentKey{ka, kb}, diphone);
        }
    }
    voice.segmenter.pitchSelector.groups = {acme::PitchGroupCv2{0, 0, 0}};
    // Comes last, when all phonemes and segments are in place.
    voice.segmenter.createFallbackMap();
}

bool write(const std::string& path, const Options& options) {
    acme::SpectralAnalysisCv2 voice;
    build(voice, options);
    return voice.saveSpectrumFile(path);
}

} // namespace generated_voice
