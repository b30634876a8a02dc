/*
 * Fills a voice in memory with settings, phonemes, diphones and frames computed from fixed
 * formulas, so two builds with the same options give the same database. One running time t lays
 * out the phoneme loops and then the diphones, and its final value decides how many frames are
 * needed to cover them. Frame data is appended to one byte buffer, as plain floats or as 8-bit
 * values with scales, and the frames hold offsets into it. The voice must start empty, since
 * entries are appended.
 */
#include "db_fixture.h"

#include "phonetics/phoneme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace g1fixture {

namespace {

using acme::PhonemeKey;
using acme::SegmentKey;

// The second field of the key stays 0 for all phonemes used here.
PhonemeKey key(const char* s) {
    return {zelvar::makePhonemeCode(s), 0};
}

} // namespace

void build(acme::SpectralAnalysis& voice, const Options& options) {
    voice.floatFrames = options.floatFrames ? 1 : 0;
    voice.lpcNoise = options.lpc ? 1 : 0;
    voice.useXsampaIds = options.useXsampaIds ? 1 : 0;
    voice.waveDataSize = options.waveDataSize;
    voice.startMargin = 0.0036;
    voice.startFade = 0.0072;
    voice.loopMargin = 0.021;
    voice.loopFade = 0.041;
    voice.formantFade = 0.0216;
    voice.eqFade = 0.11;
    voice.waveInterpolationMode = 2;
    voice.noisyWaveInterpolationMode = 1;
    voice.noiseCalcMode = 3;
    voice.lowestNoiseHarmonic = 5;
    voice.crossfadeShape = 1.0f;
    voice.windowSquarify = 8.0f;
    voice.spliceMode = 1;
    voice.spliceGainMax = 9.0f;
    voice.spliceGainMin = 0.2f;
    voice.lenghtMode = 1;
    voice.voiceSampleRate = 48000.0f;

    // Phonemes: # s m A, each looping over 0.1 s; then the diphones between them.
    const char* symbols[] = {"#", "s", "m", "A"};
    // The loops start at 0.05, 0.20, 0.35 and 0.50 with 0.05 s between them, which leaves t at
    // 0.65 for the first diphone.
    double t = 0.05;
    for (int i = 0; i < 4; ++i) {
        acme::PhonemeInfo info;
        info.substitute = key(symbols[i]);
        info.loopStart = t;
        info.loopEnd = t + 0.1;
        if (i != 0) { // formants the pause has not, so the defaults stay
            info.formants.formants[0] = 0.3f + 0.1f * static_cast<float>(i);
            info.formants.given = 1;
        }
        info.formants.noise = i == 1 ? 1.0f : 0.0f;
        // The flags are spread over different phonemes, so a reader or writer that swaps two of
        // them gives a visible difference.
        info.randomLoopStart = i == 3;
        info.pingPong = i == 2;
        info.fadeOut = i == 0;
        info.noLoopFades = i == 1;
        voice.segmenter.insertPhoneme(key(symbols[i]), info, symbols[i], nullptr);
        t += 0.15;
    }
    // The id -1 leaves a context slot open.
    const PhonemeKey any{-1, 0};
    const struct {
        const char *first, *second;
        acme::SegmentContextInfo context;
    } diphones[] = {{"#", "s", {any, any, any}},
                    {"s", "m", {key("#"), any, any}},
                    {"m", "A", {any, key("#"), any}},
                    {"m", "A", {key("s"), key("A"), key("#")}},
                    {"A", "#", {any, any, any}}};
    // Diphones last 0.06 s and start 0.08 s apart. "m" to "A" occurs twice under one key, at 0.81
    // and 0.89, told apart by its context and times.
    for (const auto& d : diphones) {
        const SegmentKey k{key(d.first), key(d.second)};
        acme::SegmentInfo info;
        info.context = d.context;
        info.source = k;
        info.start = t;
        info.end = t + 0.06;
        voice.segmenter.diphones.emplace(k, info);
        t += 0.08;
    }
    // The alias has no times of its own; its source names the entry recorded at 0.73.
    acme::SegmentInfo alias; // "s" to "A" plays "s" to "m"
    alias.source = SegmentKey{key("s"), key("m")};
    voice.segmenter.diphones.emplace(SegmentKey{key("s"), key("A")}, alias);
    // Called once all phonemes and diphones are in, since the map is built from what the segmenter
    // holds at that moment.
    voice.segmenter.createFallbackMap();

    // Frames every 5 ms over the whole timeline.
    const int n = options.waveDataSize;
    const int frameCount = static_cast<int>(std::ceil((t + 0.05) / 0.005));
    for (int j = 0; j < frameCount; ++j) {
        acme::SpectralWave frame;
        frame.time = 0.005 * j;
        frame.pitch = 150.0f + 40.0f * std::sin(0.05f * static_cast<float>(j));
        frame.noiseLimit = 1000.0f + 10.0f * static_cast<float>(j % 50);
        std::vector<float> values(static_cast<size_t>(n));
        // Falls off as 1/(bin + 1) in both halves: with 64 values, k = 0 and k = 32 are divided by
        // 1, k = 31 and k = 63 by 32. The sine term moves with j, so no two neighbouring frames
        // match.
        for (int k = 0; k < n; ++k)
            values[static_cast<size_t>(k)] =
                (1.0f + 0.5f * std::sin(0.3f * static_cast<float>(j) + static_cast<float>(k))) /
                static_cast<float>(1 + k % (n / 2));
        if (options.floatFrames) {
            // Offsets count floats here but bytes in the 8-bit branch. With 64 values, frame 3
            // starts at 192 here and at 3 × 72 = 216 there, each 8-bit frame being 64 values plus
            // two 4-byte scales.
            frame.dataOffset = static_cast<int32_t>(voice.waveData.size() / 4);
            const size_t at = voice.waveData.size();
            voice.waveData.resize(at + 4 * static_cast<size_t>(n));
            std::memcpy(voice.waveData.data() + at, values.data(), 4 * static_cast<size_t>(n));
        } else {
            frame.dataOffset = static_cast<int32_t>(voice.waveData.size());
            // One scale per 32 values, so the frame size must be a multiple of 32; with 48 the
            // last 16 values would index past the only scale.
            std::vector<float> scales(static_cast<size_t>(n / 32));
            for (int b = 0; b < n / 32; ++b) {
                float peak = 1e-11f;
                for (int k = 0; k < 32; ++k)
                    peak = std::max(peak, std::fabs(values[static_cast<size_t>(32 * b + k)]));
                // The block's largest value maps to 127, so rounding cannot overflow the signed
                // byte.
                scales[static_cast<size_t>(b)] = peak / 127.0f;
            }
            for (int k = 0; k < n; ++k)
                voice.waveData.push_back(static_cast<unsigned char>(static_cast<int8_t>(
                    std::lround(values[static_cast<size_t>(k)] / scales[size_t(k / 32)]))));
            // The scales follow the frame's values, so a reader finds them n bytes after the
            // frame's offset.
            const size_t at = voice.waveData.size();
            voice.waveData.resize(at + 4 * scales.size());
            std::memcpy(voice.waveData.data() + at, scales.data(), 4 * scales.size());
        }
        voice.frames.push_back(frame);
        if (options.lpc) {
            acme::SpectralLpcData lpc;
            lpc.gain = 0.01f * static_cast<float>(j + 1);
            // Wraps through the whole signed byte range: frame 0 starts at -128, -115, -102, and
            // each later frame is shifted by 7.
            for (int c = 0; c < 32; ++c)
                lpc.coefficients[c] = static_cast<int8_t>((j * 7 + c * 13) % 256 - 128);
            // Pushed in step with the frames, so one index serves both lists.
            voice.lpcData.push_back(lpc);
        }
    }
}

} // namespace g1fixture
