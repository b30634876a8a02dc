// The first-generation voice compiler: settings, labels, the inventory report, and the walk
// over every recording that analyses each pitch period inside (and 0.2 s around) the labelled
// spans.

#include "cantovox/compiler/calc_waves.h"

#include "cantovox/compiler/pitch_track_analysis.h"
#include "cantovox/compiler/separation_filter.h"
#include "cantovox/fft_tools.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace acme {

namespace {

const std::string kRule(78, '/');
// Row and column symbols of the inventory matrix, one per base identifier.
constexpr char kBaseSymbols[] = "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@";

// Logs the counts and a 36 by 36 matrix in which an X at row r, column c marks a pair of base
// identifiers that getPhonemeStats reports as present.
void writeInventoryReport(std::ostream& log, const WaveSegmenter& segmenter, size_t overrides,
                          size_t used) {
    log << "parseWaveSections Done!\n"
        << "PitchTrackOverrides:" << overrides << "\n"
        << "UsedSegments: " << used << "\n"
        << kRule << "\n";
    PhonemeStats stats;
    std::string errors;
    segmenter.getPhonemeStats(stats, errors);
    if (!errors.empty())
        log << "ERROR: " << errors << "\n";
    log << " " << kBaseSymbols << "\n";
    // 36 is the number of characters in kBaseSymbols without its terminating zero; the matrix is
    // indexed in the same order.
    for (int r = 0; r < 36; ++r) {
        log << kBaseSymbols[r];
        for (int c = 0; c < 36; ++c)
            log << (stats.matrix[r][c] == 1 ? 'X' : ' ');
        log << "\n";
    }
    log << kRule << "\n";
}

// The recording's period track as pitches in kHz, raw f32 values, one per 10 ms.
void writePitchLog(const std::string& path, const std::vector<float>& track, double rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    for (float period : track) {
        // The track holds periods in samples: at 44,100 Hz a period of 100 samples is 441 Hz,
        // written as 0.441.
        const auto khz = static_cast<float>(rate / period * 0.001);
        std::fwrite(&khz, sizeof khz, 1, f);
    }
    std::fclose(f);
}

// Where the walk over the (start-ordered) override and used-span lists stands; both only move
// forward over the whole compile.
struct SpanCursor {
    // Index of the first override that does not end at or before the walk's time; the list's size
    // once all are passed.
    size_t override = 0;
    // The same for used spans, which are passed only kUsedSpanMargin after their end.
    size_t used = 0;
};

// False when the recording cannot be read.
bool analyseRecording(SpectralAnalysis& voice, const VoiceCompilerSettings& settings,
                      PseudoHaf& rec, std::ostream* log, int64_t& offset,
                      const std::vector<PitchTrackOverride>& overrides,
                      const std::vector<UsedSegment>& used, SpanCursor& cursor) {
    if (log != nullptr) {
        *log << "Analysis on " << (rec.path != nullptr ? rec.path : "") << "\n";
        log->flush();
    }
    // The negated comparison also refuses a rate that is NaN. A recording that did open but has
    // unusable values must still be closed, hence the test of ok below.
    if (rec.open == nullptr || !rec.open(&rec) || rec.ok == 0 || !(rec.sampleRate > 0.0) ||
        !std::isfinite(rec.sampleRate) || rec.frameCount < 0) {
        if (log != nullptr)
            *log << "READ ERROR!\n";
        if (rec.ok != 0)
            rec.close(&rec);
        else
            logEngineNote(log, rec);
        return false;
    }
    const double rate = rec.sampleRate;
    // A recording without samples is not walked, but its frameCount still moves offset on, so the
    // recordings after it keep their place on the timeline.
    const int64_t count = rec.samples != nullptr ? rec.frameCount : 0;

    std::vector<float> track;
    PitchTrackAnalysis::calcPeriodTrack(rec, track, settings.pitchTrackMinPitch,
                                        settings.pitchTrackMaxPitch);
    if (settings.logPitch != 0 && rec.path != nullptr)
        writePitchLog(std::string(rec.path) + ".pitchlog", track, rate);

    float window[1024];
    calcAnalysisWindow(settings.fftWindowType, window);

    // Without LPC noise both the spectra and the LPC fit read the recording itself.
    std::vector<float> spectralSignal, lpcSignal;
    const float* spectral = rec.samples;
    const float* lpcInput = rec.samples;
    if (voice.lpcNoise != 0 && count > 0) {
        // Filters 0 and 1 in series feed the spectra, 2 and 3 the LPC fit. They are made anew for
        // each recording, so no filter state carries over from the one before.
        SeparationFilter filters[4];
        for (int n = 0; n < 4; ++n) {
            if (!filters[n].design(voice.lpcNoiseSepType[n], voice.lpcNoiseSepFreq[n],
                                   voice.lpcNoiseSepQ[n], voice.lpcNoiseSepGain[n],
                                   static_cast<float>(rate)) &&
                log != nullptr) {
                *log << "Separation filter " << n + 1 << " (type " << voice.lpcNoiseSepType[n]
                     << ", " << voice.lpcNoiseSepFreq[n] << " Hz, Q " << voice.lpcNoiseSepQ[n]
                     << ") is not a stable filter at " << rate << " Hz; it passes the signal\n";
            }
        }
        spectralSignal.resize(static_cast<size_t>(count));
        lpcSignal.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const float x = rec.samples[i];
            spectralSignal[static_cast<size_t>(i)] = filters[1].process(filters[0].process(x));
            lpcSignal[static_cast<size_t>(i)] = filters[3].process(filters[2].process(x));
        }
        spectral = spectralSignal.data();
        lpcInput = lpcSignal.data();
    }

    // One window cycle is 4,096 steps. The LPC fit interpolates between entries i and i + 1 with i
    // up to 4095, so entry 4096 has to exist.
    std::vector<float> hann(4098);
    for (size_t i = 0; i < hann.size(); ++i)
        hann[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / 4096.0));

    if (count > 0) {
        PeriodAnalyser analyser(voice, settings, window, hann.data(), spectral, lpcInput, count,
                                rate, offset);
        // A period the analysis cannot step by (no track) is taken as one 10 ms hop.
        const double fallbackPeriod = std::max(rate / 100.0, 2.0);
        double p = 0.0;
        while (p < static_cast<double>(count)) {
            // The track is looked up by the time within this recording, while overrides and used
            // spans are compared with T, the time on the timeline of all recordings joined
            // together.
            double P = PitchTrackAnalysis::getPeriod(static_cast<float>(p / rate), track);
            const double T = (static_cast<double>(offset) + p) / rate;
            // An override covers its start but not its end. Passed entries are never looked at
            // again, which relies on both lists being ordered by start and T never going back.
            while (cursor.override < overrides.size() && overrides[cursor.override].end <= T)
                ++cursor.override;
            // The override's pitch is in Hz: 441 at a rate of 44,100 gives a period of 100
            // samples.
            if (cursor.override < overrides.size() && overrides[cursor.override].start <= T)
                P = rate / overrides[cursor.override].pitch;
            // Also catches NaN, and the infinity an override pitch of 0 gives. Without a usable
            // period p might not advance and the loop would not end.
            if (!(P >= 2.0) || !std::isfinite(P))
                P = fallbackPeriod;
            // A span that ends at 3.0 s stays current until T reaches 3.2 s.
            while (cursor.used < used.size() && used[cursor.used].end + kUsedSpanMargin <= T)
                ++cursor.used;
            if (cursor.used == used.size())
                break; // nothing of this recording or a later one is labelled past here
            // Ahead of the next span the walk only steps by whole periods and adds no frames.
            if (T < used[cursor.used].start - kUsedSpanMargin) {
                p += P;
                continue;
            }
            const double theta = analyser.analyse(p, P);
            // The step is corrected by the phase of the first harmonic: a phase of pi/2 gives 0.75
            // P, one of -pi/2 gives 1.25 P. As the phase stays within -pi to pi, the step is
            // between half a period and one and a half, so p always moves forward.
            p += (1.0 - theta / (2.0 * M_PI)) * P;
        }
    }
    // Advances by the full length even when the walk stopped early, since label times count from
    // the start of the first recording.
    offset += rec.frameCount;
    rec.close(&rec);
    return true;
}

} // namespace

void calcAnalysisWindow(int type, float* w) {
    std::fill(w, w + 1024, 0.0f);
    if (type == 1) {
        FFTTools::calcBlackmanHarrisWindow(1024, w);
    } else if (type == 2) {
        // The fade-in runs from 0 at i = 0 through 0.5 at 32 to 1 at 64.
        for (int i = 0; i < 512; ++i)
            w[i] = i < 64 ? static_cast<float>(0.5 - 0.5 * std::cos(M_PI * i / 64.0)) : 1.0f;
        // Each value and the one 512 later add up to 1, so folding the two halves onto each other
        // keeps the level: w[32] and w[544] are both 0.5.
        for (int i = 512; i < 1024; ++i)
            w[i] = 1.0f - w[i - 512];
    }
}

// Runs in a fixed order: reset the voice, read the settings, parse the labels of all recordings,
// then analyse the recordings one by one. log may be null and progress may be empty.
bool calcVoiceWaves(SpectralAnalysis& voice, std::vector<PseudoHaf>& recordings, std::ostream* log,
                    const std::map<std::string, std::string>& map,
                    const std::function<void(size_t, size_t)>& progress) {
    // A database compiled twice holds only the second compile: its LPC records and wave data
    // must line up with its frames.
    voice.frames.clear();
    voice.lpcData.clear();
    voice.waveData.clear();
    // These defaults must be set before readVoiceCompilerSettings, which is given the voice too,
    // or they would overwrite what it stores there.
    voice.loopMargin = 0.02;
    voice.loopFade = 0.04;
    voice.eqFade = 0.08;
    voice.waveInterpolationMode = 2;
    voice.noisyWaveInterpolationMode = 2;
    voice.crossfadeShape = 1.0f;
    voice.floatFrames = 0;
    if (log != nullptr)
        *log << "Zelvar Cantovox voice compiler built " << voiceCompilerBuildDate() << "\n"
             << kRule << "\n";

    VoiceCompilerSettings settings;
    readVoiceCompilerSettings(log, map, voice, settings);
    if (log != nullptr) {
        *log << "Scanning all files for global information\n"
             << "Found:" << recordings.size() << " files\n";
        log->flush();
    }

    std::vector<PitchTrackOverride> overrides;
    std::vector<UsedSegment> used;
    // Labels of all recordings are parsed before any analysis, because the walk needs the complete
    // override and used-span lists.
    if (!voice.segmenter.parseWaveSections(recordings, overrides, used, log,
                                           voice.useXsampaIds != 0, voice.usePresetFormants)) {
        if (log != nullptr)
            log->flush();
        return false;
    }
    voice.segmenter.createFallbackMap();
    if (log != nullptr) {
        writeInventoryReport(*log, voice.segmenter, overrides.size(), used.size());
        log->flush();
    }

    // offset and cursor run on through the whole loop, so the recordings must be analysed in the
    // order in which their labels were parsed.
    int64_t offset = 0;
    SpanCursor cursor;
    for (size_t i = 0; i < recordings.size(); ++i) {
        // The first failure ends the compile. Frames of earlier recordings remain in the voice, so
        // after false the caller must not save it.
        if (!analyseRecording(voice, settings, recordings[i], log, offset, overrides, used,
                              cursor)) {
            if (log != nullptr)
                log->flush();
            return false;
        }
        // Reported only after a success, so the last call of a complete compile has both numbers
        // equal.
        if (progress)
            progress(i + 1, recordings.size());
    }
    if (log != nullptr) {
        *log << kRule << "\n"
             << "Done!!!\n";
        log->flush();
    }
    return true;
}

bool SpectralAnalysis::calcWaves(std::vector<PseudoHaf>& recordings, std::ostream* log,
                                 const std::map<std::string, std::string>& settings) {
    // The null becomes an empty function, which calcVoiceWaves tests for before calling.
    return calcVoiceWaves(*this, recordings, log, settings, nullptr);
}

} // namespace acme
