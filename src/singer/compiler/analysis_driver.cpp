/*
 * Compiles a set of recordings into a voice's frames, wave data and LPC data in two passes. The
 * first pass opens the recordings to read labels and note lengths, and the running sum of those
 * lengths fixes where each recording starts on the voice's timeline. The second pass analyses each
 * recording into its own RecordingResult, on this thread or on workers, stepping about one pitch
 * period at a time and emitting frames only near used spans. A merge on the calling thread then
 * appends the results in recording order, so offsets and log lines do not depend on which worker
 * finishes first.
 */
#include "singer/compiler/analysis_driver.h"

#include "platform/fft/fft_real.h"
#include "singer/compiler/log_picture.h"
#include "singer/compiler/noise_lpc.h"
#include "singer/compiler/pitch_track.h"
#include "singer/compiler/recording_workers.h"
#include "singer/fft_tools.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

namespace acme {

namespace {

constexpr float kSpanMargin = 0.05f; // seconds around every used span
constexpr int kSpectrum = 512;
// A spectrum holds 512 floats: s[0..256] are the real parts of harmonics 0 to 256, and s[256 + h]
// is the imaginary part for h from 1 to 255. Harmonics 0 and 256 have no imaginary part, so s[256]
// is a real value and every loop must treat these two ends apart.
constexpr int kBins = 256;

const std::string kRule(78, '/');

// What the analysis of one recording needs besides the recording.
struct AnalysisContext {
    const SpectralAnalysisCv2* voice;
    const CompilerSettingsCv2* settings;
    const float* window; // 1024 values
    const float* hann;   // 4098 values
    const std::vector<PitchTrackOverrideCv2>* overrides;
    const std::vector<UsedSegmentCv2>* used;
};

// One recording's frames with data offsets counted from the start of its own wave data.
struct RecordingFrames {
    std::vector<SpectralWaveCv2> frames;
    // Holds one entry per frame, in the same order, when lpcNoise is on, and stays empty
    // otherwise.
    std::vector<SpectralLpcDataCv2> lpc;
    std::vector<unsigned char> waveData;
    std::vector<float> track;
    // Filters 0 and 1 run in series for the spectral signal, 2 and 3 for the LPC signal. They must
    // be set up before analyseRecording, and each recording has its own set, so workers share
    // none.
    quickRbjFilter filters[4];
};

// What a worker made of one recording: its frames and its lines for the compile log.
struct RecordingResult {
    std::ostringstream log;
    RecordingFrames frames;
    double rate = 0.0;
    bool readError = false;
    std::exception_ptr thrown; // by the analysis on a worker, thrown again on the caller's thread
};

// Returns the phase of harmonic h in cycles, from -0.5 to 0.5. The real part is the first argument
// of atan2, so a purely positive real harmonic gives 0.25 and a purely positive imaginary one
// gives 0. A silent harmonic gives 0.
float phaseOf(const float* s, int h) {
    const float re = s[h];
    const float im = (h == 0 || h == kBins) ? 0.0f : s[kBins + h];
    if (re == 0.0f && im == 0.0f)
        return 0.0f;
    return static_cast<float>(std::atan2(re, im) / (2.0 * M_PI));
}

// Turns harmonic h by h times theta, which amounts to a time shift of the whole period. The cosine
// and sine of h * theta come from the previous harmonic's by the angle-sum formulas, so only one
// pair of trigonometric calls is made.
void rotate(float* s, double theta) {
    const double cr = std::cos(theta), sr = std::sin(theta);
    double c = 1.0, sn = 0.0;
    for (int h = 0; h <= kBins; ++h) {
        const bool hasIm = h != 0 && h != kBins;
        const double re = s[h], im = hasIm ? s[kBins + h] : 0.0;
        s[h] = static_cast<float>(c * re - sn * im);
        if (hasIm)
            s[kBins + h] = static_cast<float>(sn * re + c * im);
        const double nc = c * cr - sn * sr;
        sn = sn * cr + c * sr;
        c = nc;
    }
}

// First index whose span (or override) has not ended at time t: the position a cursor that only
// moves forward has reached there, since the timeline only moves forward.
template <typename Span> size_t cursorAt(const std::vector<Span>& spans, double t, float margin) {
    size_t i = 0;
    // A span ending exactly at t counts as over: with ends 1.0 and 2.0 and no margin, t = 1.0
    // gives index 1. The spans must be in time order for the cursor to be right.
    while (i < spans.size() && !(t < spans[i].end + margin))
        ++i;
    return i;
}

// Fills out with the period track and with one frame per pitch period inside the used spans. The
// offset is the recording's start on the voice's timeline in samples, used only to compare with
// spans and to stamp frame times; positions such as p stay relative to this recording.
void analyseRecording(const PseudoHaf& rec, int64_t offset, const AnalysisContext& ctx,
                      RecordingFrames& out) {
    const SpectralAnalysisCv2& voice = *ctx.voice;
    const CompilerSettingsCv2& cfg = *ctx.settings;
    const double rate = rec.sampleRate;
    // The cap leaves a little room below the int limit for sample indices.
    const int count = static_cast<int>(std::min<int64_t>(rec.frameCount, INT32_MAX - 4));
    PitchTrackAnalysisCv2::calcPeriodTrack(rec, out.track, cfg.pitchTrackMinPitch,
                                           cfg.pitchTrackMaxPitch, cfg.octaveCheckFactor);
    if (count <= 0)
        return;

    // The spectral and LPC signals: the recording itself unless separation filters are on.
    const bool lpc = voice.lpcNoise != 0;
    std::vector<float> spectralSignal, lpcSignal;
    const float* spectral = rec.samples;
    const float* lpcInput = rec.samples;
    if (lpc) {
        spectralSignal.resize(static_cast<size_t>(count));
        lpcSignal.resize(static_cast<size_t>(count));
        // The track above was taken from the unfiltered samples; only the spectral and LPC inputs
        // are filtered here.
        for (int i = 0; i < count; ++i) {
            const float x = rec.samples[i];
            spectralSignal[static_cast<size_t>(i)] =
                out.filters[1].process(out.filters[0].process(x));
            lpcSignal[static_cast<size_t>(i)] = out.filters[3].process(out.filters[2].process(x));
        }
        spectral = spectralSignal.data();
        lpcInput = lpcSignal.data();
    }

    const int N = static_cast<int>(voice.waveDataSize);
    // Byte frames store one byte per value plus one float scale per 32 values: N = 512 takes 512 +
    // 16 * 4 = 576 bytes, against 2048 as floats.
    const size_t frameBytes = voice.floatFrames ? size_t(N) * 4 : size_t(N) + size_t(N) / 32 * 4;
    FFTReal fft(kSpectrum, FFTReal::Planning::Reproducible);
    // S[1] to S[7] are spectra taken half a period apart, with S[4] the frame itself; S[0] stays
    // empty. The vector previous keeps the last frame's S[4] for the noise limit.
    std::vector<float> chunk(1024), S[8], previous(kSpectrum, 0.0f), v(static_cast<size_t>(N));
    for (int k = 1; k <= 7; ++k)
        S[k].assign(kSpectrum, 0.0f);
    double k32[33] = {}, residual = 0.0;

    const auto T = [&](double x) { return (static_cast<double>(offset) + x) / rate; };
    // Taking the smaller setting works even if minimum and maximum are swapped, and the floor of
    // 10 Hz bounds the period: settings of 60 and 600 at 48000 Hz give 800 samples.
    const double fallbackPeriod =
        rate / std::max(std::min(cfg.pitchTrackMinPitch, cfg.pitchTrackMaxPitch), 10.0);
    size_t overrideAt = cursorAt(*ctx.overrides, T(0.0), 0.0f);
    size_t usedAt = cursorAt(*ctx.used, T(0.0), kSpanMargin);
    bool firstFrame = true;
    double p = 0.0;
    while (p < count) {
        double P = PitchTrackAnalysisCv2::getPeriod(static_cast<float>(p / rate), out.track);
        const double now = T(p);
        const auto& ov = *ctx.overrides;
        while (overrideAt < ov.size() && !(now < ov[overrideAt].end))
            ++overrideAt;
        // An override holds from its start up to but not including its end. A pitch of zero or
        // below gives an infinite or negative period, which the next test replaces.
        if (overrideAt < ov.size() && !(now < ov[overrideAt].start))
            P = rate / ov[overrideAt].pitch;
        // Never stall, crawl or step backwards, whatever the track says.
        if (!(P >= 2.0) || !std::isfinite(P))
            P = std::max(fallbackPeriod, 2.0);
        const auto& used = *ctx.used;
        while (usedAt < used.size() && !(now < used[usedAt].end + kSpanMargin))
            ++usedAt;
        // Outside the used spans the position still moves by whole periods but emits nothing.
        // Setting firstFrame again keeps the next frame's noise limit from being measured against
        // a spectrum from before the gap.
        if (!(usedAt < used.size() && !(used[usedAt].start - kSpanMargin > now))) {
            p += P;
            firstFrame = true;
            continue;
        }

        if (lpc) {
            const int start = static_cast<int>(p - 5.0 * P);
            // Eight periods are windowed, and at least 66 samples, so that short periods still
            // leave a window longer than the 32 lags taken below.
            const int L = std::max(66, static_cast<int>(static_cast<float>(8.0 * P)));
            const int end = static_cast<int>(p - 5.0 * P + L);
            // The window position is a 32-bit fraction of a turn: L steps cover the full range
            // once. The top 12 bits pick one of 4096 table entries and the low 20 bits interpolate
            // to the next, so halfway through the window the index is 2048, the peak of the table.
            const uint32_t step = static_cast<uint32_t>(4294967296.0 / L + 0.5);
            auto wx = [&](int m) -> double {
                if (m < 0 || m >= count)
                    return 0.0;
                const uint32_t phi = static_cast<uint32_t>(m - start) * step;
                const uint32_t i = phi >> 20;
                const float f = static_cast<float>(phi & 0xFFFFFu) * (1.0f / 1048576.0f);
                const float w = ctx.hann[i] + f * (ctx.hann[i + 1] - ctx.hann[i]);
                return static_cast<double>(w) * lpcInput[m];
            };
            // Autocorrelation for lags 0 to 32, with samples beyond either end of the recording
            // counted as zero. The recursion turns it into 32 coefficients, read below from k32[1]
            // on, and a residual.
            double r[33];
            for (int j = 0; j <= 32; ++j) {
                double sum = 0.0;
                for (int n = start; n < end; ++n)
                    sum += wx(n) * wx(n + j);
                r[j] = sum / L;
            }
            levinsonDurbin(r, k32, residual);
        }

        const double base = p - 3.0 * P;
        // One step is 1/512 of a period, so a chunk of 1024 points spans two periods. Folding it
        // to 512 points leaves one period, which makes bin h of the transform the h-th harmonic of
        // the pitch.
        const float chunkStep = static_cast<float>(P) * 0.001953125f;
        for (int k = 1; k <= 7; ++k) {
            FFTToolsCv2::getSampleChunk(spectral, count, base + 0.5 * static_cast<float>(k * P),
                                        chunkStep, 1024, chunk.data());
            FFTToolsCv2::overlapSampleBuffer(ctx.window, kSpectrum, chunk.data());
            fft.do_fft(S[k].data(), chunk.data());
        }
        // These chunks lie an odd number of half periods from chunk 4, and half a period negates
        // the odd harmonics. Flipping them back lines all seven spectra up, without which the blur
        // would cancel instead of average.
        for (int k : {1, 3, 5, 7})
            FFTToolsCv2::flipOddHarmonics(kBins, S[k].data());
        if (cfg.useBlur != 0) {
            for (int j = 0; j < kSpectrum; ++j) {
                const int h = j <= kBins ? j : j - kBins;
                // The blur touches low harmonics only: full weight for 0 to 2, a half at 4 and
                // none from 6 on. At full weight S[4] keeps 0.2 of itself and the seven weights
                // sum to 1, so a steady sound keeps its level.
                const float a = std::clamp(1.5f - 0.25f * static_cast<float>(h), 0.0f, 1.0f);
                S[4][static_cast<size_t>(j)] +=
                    a * (0.05f * S[1][j] + 0.15f * S[2][j] + 0.2f * S[3][j] - 0.8f * S[4][j] +
                         0.2f * S[5][j] + 0.15f * S[6][j] + 0.05f * S[7][j]);
            }
        }
        // Done after the blur, which would otherwise bring DC back in from the neighbouring
        // chunks.
        if (cfg.muteDC != 0)
            S[4][0] = 0.0f;

        const int q = cfg.harmonicAlignmentPartial;
        const double x = cfg.harmonicAlignmentPhase + phaseOf(S[4].data(), q) + 0.25;
        // Here t is a shift in periods, wrapped so that t * q lies in [-0.25, 0.75). Rotating by
        // it brings partial q to a phase of minus harmonicAlignmentPhase: with q = 1, a setting of
        // 0 and a measured phase of 0.1, t is 0.1 and the partial ends at 0. The partial must be
        // at least 1, since it divides.
        double t = (x - std::floor(x) - 0.25) / q;
        if (q != 1) {
            double d = static_cast<double>(phaseOf(S[4].data(), 1)) - phaseOf(S[4].data(), q);
            if (d > 0.5)
                d -= 1.0;
            else if (d < -0.5)
                d += 1.0;
            // A partial above the first fits at q places in the period, so its phase against the
            // fundamental picks one. For q = 4, no offset and d = 0.3, d2 is 1.2, which rounds to
            // 1 and moves t by a quarter period before it is wrapped into [-0.25, 0.75) again.
            const double d2 = (d + cfg.harmonicAlignmentDiffPhaseOffset) * q;
            if (d2 > 0.5 || d2 < -0.5) {
                const double y = t + std::floor(d2 + 0.5) / q + 0.25;
                t = y - std::floor(y) - 0.25;
            }
        }
        // All seven turn together, so S[2] stays comparable with S[4] in the noise measurement
        // below.
        for (int k = 1; k <= 7; ++k)
            rotate(S[k].data(), 2.0 * M_PI * t);

        SpectralWaveCv2 frame;
        frame.pitch = static_cast<float>(rate / P);
        // Offsets count floats in float frames and bytes otherwise; the merge shifts them in the
        // same unit.
        frame.dataOffset = static_cast<uint32_t>(voice.floatFrames ? out.waveData.size() / 4
                                                                   : out.waveData.size());
        if (voice.noiseCalcMode >= 2) {
            // With no preceding frame to compare with, the spectrum one period earlier, S[2],
            // stands in. The limit comes back as a harmonic number and is stored in Hz.
            const float* reference = firstFrame ? S[2].data() : previous.data();
            const int lim = calcNoiseLimit(S[4].data(), reference, voice.noiseAngleGain,
                                           voice.noiseThresholdTestGain);
            previous = S[4];
            frame.noiseLimit = frame.pitch * static_cast<float>(lim);
            firstFrame = false;
        }

        const size_t at = out.waveData.size();
        out.waveData.resize(at + frameBytes, 0);
        std::fill(v.begin(), v.end(), 0.0f);
        // The frame has the same layout as the spectrum but scaled to N: real parts up to N / 2,
        // then imaginary parts. N = 256 keeps harmonics 0 to 128, while an N above 512 leaves the
        // extra harmonics at zero.
        const int reals = std::min(N / 2 + 1, kBins + 1);
        for (int h = 0; h < reals; ++h)
            v[static_cast<size_t>(h)] = S[4][static_cast<size_t>(h)];
        if (N >= 4) {
            const int imags = std::min(N / 2 - 1, kBins - 1);
            for (int h = 1; h <= imags; ++h)
                v[static_cast<size_t>(N / 2 + h)] = S[4][static_cast<size_t>(kBins + h)];
        }
        double E = 0.0;
        for (float value : v)
            E += static_cast<double>(value) * value;
        double g = 1.0;
        if (cfg.usePowerGain != 0) {
            const double root = std::sqrt(E);
            // The frame's root energy is multiplied by powerGain but held to powerGainMax: a root
            // of 0.5 with gain 2 and maximum 0.8 gives g = 0.8 / 0.5 = 1.6. The lower bound on the
            // divisor gives silence a gain of 0 instead of a division by zero.
            g = std::min(root * cfg.powerGain, static_cast<double>(cfg.powerGainMax)) /
                std::max(root, 1e-9);
        }
        // Taken after the resize, which may move the buffer.
        unsigned char* dst = out.waveData.data() + at;
        if (voice.floatFrames) {
            for (int i = 0; i < N; ++i) {
                const float value = static_cast<float>(v[static_cast<size_t>(i)] * g);
                std::memcpy(dst + 4 * i, &value, 4);
            }
        } else {
            for (int b = 0; b < N / 32; ++b) {
                // Each 32 values are scaled to their own peak, and the small starting value avoids
                // dividing by zero in silence. With a peak of 0.5, the value 0.25 becomes 63.5 and
                // rounds to 64; a reader multiplies by the stored scale, which also carries g.
                float scale = 1e-11f;
                for (int i = 32 * b; i < 32 * b + 32; ++i)
                    scale = std::max(scale, std::fabs(v[static_cast<size_t>(i)]));
                for (int i = 32 * b; i < 32 * b + 32; ++i) {
                    const float y = v[static_cast<size_t>(i)] * 127.0f / scale;
                    const int byte =
                        std::clamp(static_cast<int>(y + (y < 0 ? -0.5f : 0.5f)), -128, 127);
                    dst[i] = static_cast<unsigned char>(static_cast<int8_t>(byte));
                }
                const float stored = static_cast<float>(scale * g / 127.0);
                std::memcpy(dst + N + 4 * b, &stored, 4);
            }
        }
        frame.time = now;
        out.frames.push_back(frame);
        if (lpc) {
            SpectralLpcDataCv2 data;
            for (int i = 0; i < 32; ++i) {
                float c = static_cast<float>(k32[i + 1]);
                if (c > 1.0f)
                    c = 1.0f;
                else if (c < -1.0f)
                    c = -1.0f;
                // Reflects the signed byte range: 0.5 is stored as 64, while 1.0 would be 128 and
                // is held at 127.
                data.coefficients[i] =
                    static_cast<int8_t>(std::clamp(std::floor(c * 128.0f + 0.5f), -127.0f, 127.0f));
            }
            // The same g is applied as to the harmonics, so the noise follows the frame's level.
            data.gain =
                static_cast<float>(g * (cfg.lpcNoiseGain * (residual * 4.656612873077393e-10)));
            out.lpc.push_back(data);
        }
        // The shift is taken off the step. As t stays below 0.75, the position moves on by more
        // than a quarter period, which is what ends the loop.
        p += P * (1.0 - t);
    }
}

// Writes each period of the track as a pitch in kHz: 441 samples at 44100 Hz gives 0.1. The bytes
// go out lowest first whatever the machine's order. If the file cannot be opened the log is
// skipped and the compile goes on.
void writePitchLog(const std::string& path, const std::vector<float>& track, double rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    for (float entry : track) {
        const float khz = static_cast<float>(rate / entry) * 0.001f;
        unsigned char b[4];
        uint32_t bits;
        std::memcpy(&bits, &khz, 4);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
        std::fwrite(b, 1, 4, f);
    }
    std::fclose(f);
}

} // namespace

// Types other than 1, 2 and 3 leave the window all zero.
void buildAnalysisWindow(int type, double adjust, float* w) {
    for (int n = 0; n < 1024; ++n)
        w[n] = 0.0f;
    if (type == 1) {
        for (int n = 0; n < 1024; ++n) {
            const double x = M_PI * n / 512.0;
            w[n] = static_cast<float>(0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                      0.01168 * std::cos(3 * x));
        }
    } else if (type == 2 || type == 3) {
        // The rise lasts 64 points for type 2 and 512 / adjust for type 3. The second half is one
        // minus the first, so the two periods folded together weigh 1 at every point: in type 2,
        // w[32] and w[544] are both 0.5.
        const double L = type == 2 ? 64.0 : 512.0 / adjust;
        for (int n = 0; n < 512; ++n)
            w[n] = n < L ? static_cast<float>(0.5 - 0.5 * std::cos(M_PI * n / L)) : 1.0f;
        for (int n = 512; n < 1024; ++n)
            w[n] = 1.0f - w[n - 512];
    }
}

// Replaces the voice's frames, LPC data and wave data. After kReadError or an exception the voice
// may already hold the recordings merged before the failure, so a caller must not take it as
// complete.
CalcWavesResult calcWaves(SpectralAnalysisCv2& voice, std::vector<PseudoHaf>& recordings,
                          std::ostream* log, const SettingsMap& map,
                          const CalcWavesOptions& options) {
    voice.frames.clear();
    voice.lpcData.clear();
    voice.waveData.clear();
    CompilerSettingsCv2 cfg;
    readCompilerSettings(log, map, voice, cfg);
    voice.segmenter.pitchGroupSwitch = true;
    if (log != nullptr)
        *log << "Scanning all files for global information\n"
             << "Found:" << recordings.size() << " files\n";

    const size_t total = recordings.size();
    const unsigned threads = workerCount(options.threads, total);
    std::vector<PitchTrackOverrideCv2> overrides;
    std::vector<UsedSegmentCv2> used;
    // Each recording's length at the label scan: the timeline the labels were placed on, which
    // gives every recording its offset before any earlier one is analysed.
    std::vector<int64_t> lengths(total, -1);
    {
        // Lives only for the label scan, so it is gone before the analysis opens the same handles
        // again.
        std::unique_ptr<OpenAhead> ahead;
        if (threads > 1)
            ahead = std::make_unique<OpenAhead>(recordings, threads, 2 * size_t{threads});
        const auto open = [&](size_t i) {
            const bool ok = ahead ? ahead->take(i) : recordings[i].open(&recordings[i]);
            if (ok)
                lengths[i] = recordings[i].frameCount;
            return ok;
        };
        if (!parseWaveSections(voice.segmenter, recordings, overrides, used, log,
                               voice.useXsampaIds, open))
            return CalcWavesResult::kScanFailed;
    }
    voice.segmenter.createFallbackMap();
    if (log != nullptr)
        writeInventoryReport(*log, voice.segmenter, overrides.size(), used.size());

    float window[1024];
    buildAnalysisWindow(cfg.fftWindowType, cfg.fftWindowAdjust, window);
    std::vector<float> hann(4098);
    // One full turn of the table takes 4096 entries; the extra ones let the interpolation read
    // index + 1 without a bounds check.
    for (size_t i = 0; i < hann.size(); ++i)
        hann[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(static_cast<double>(i) * static_cast<double>(0.0015339808f)));
    const AnalysisContext ctx{&voice, &cfg, window, hann.data(), &overrides, &used};

    std::vector<int64_t> offsets(total, 0);
    // Lengths of 100, 250 and 80 give offsets 0, 100 and 350.
    for (size_t i = 1; i < total; ++i)
        offsets[i] = offsets[i - 1] + lengths[i - 1];

    // Recordings past the first one that failed are not analysed (nor pictured) once that is known.
    std::atomic<size_t> firstFailed{total};
    std::vector<RecordingResult> results(total);
    // May run on several threads at once with different i. It writes only recordings[i] and
    // results[i], and must not touch the voice's frames, data or sample rate, which the merge
    // changes meanwhile.
    const auto analyse = [&](size_t i) {
        RecordingResult& r = results[i];
        PseudoHaf& rec = recordings[i];
        r.log << "Analysis on " << rec.path << "\n";
        if (!rec.open(&rec)) {
            r.log << "READ ERROR!\n";
            logEngineNote(&r.log, rec);
            r.readError = true;
            return;
        }
        // A changed length would put the labels and the offsets of all later recordings out of
        // step, so it is refused. So is a length left at -1, which no accepted frame count can
        // equal.
        if (!(rec.sampleRate > 0.0) || !std::isfinite(rec.sampleRate) || rec.frameCount < 0 ||
            rec.frameCount != lengths[i]) {
            if (rec.frameCount != lengths[i])
                r.log << "READ ERROR! " << rec.path
                      << " changed length since its labels were read\n";
            else
                r.log << "READ ERROR! " << rec.path << " has no usable sample rate\n";
            rec.close(&rec);
            r.readError = true;
            return;
        }
        for (int n = 0; n < 4; ++n) {
            const auto& f = voice.lpcNoiseSep[n];
            int type = f.type;
            // A filter at or above half the rate is made to pass instead of failing the recording:
            // at 44100 Hz, 22050 is refused.
            if (voice.lpcNoise != 0 && type != 0 &&
                !(f.frequency < static_cast<float>(rec.sampleRate) / 2.0f)) {
                r.log << "Refused lpcNoiseSepFreq" << n + 1 << ": " << f.frequency
                      << " Hz is not below half the rate of " << rec.path
                      << "; the filter passes\n";
                type = 0;
            }
            r.frames.filters[n].setup(type, f.frequency, f.q, f.gain,
                                      static_cast<float>(rec.sampleRate));
        }
        analyseRecording(rec, offsets[i], ctx, r.frames);
        r.rate = rec.sampleRate;
        const bool wanted = i < firstFailed.load();
        if (cfg.logPitch != 0 && wanted)
            writePitchLog(std::string(rec.path) + ".pitchlog", r.frames.track, rec.sampleRate);
        rec.close(&rec);
        // Assigning a new vector gives the memory back, which matters as results may wait long for
        // their merge.
        r.frames.track = std::vector<float>();
        std::vector<SpectralWaveCv2>& frames = r.frames.frames;
        // Runs once all of the recording's frames exist and before the picture, which therefore
        // shows the smoothed limits.
        if (cfg.noiseMedianCutWidth > 0)
            medianCutNoiseLimits(frames, cfg.noiseMedianCutWidth, cfg.noiseMedianCutBias, 0,
                                 static_cast<int>(frames.size()));
        if (wanted)
            logPic(frames.data(), frames.size(), r.frames.waveData, voice.waveDataSize,
                   voice.floatFrames, std::string(rec.path) + ".log.bmp");
    };
    // Adds a recording's frames to the voice, in recording order; false after a read error.
    size_t done = 0;
    std::exception_ptr thrown;
    // Runs on the calling thread only. The log is written before the failure test, so the reason
    // for a read error still reaches it.
    const auto merge = [&](size_t i) {
        RecordingResult& r = results[i];
        if (log != nullptr)
            *log << r.log.str();
        if (r.thrown)
            thrown = r.thrown;
        if (r.readError)
            return false;
        const size_t base = voice.waveData.size();
        // Offsets so far count from the recording's own data: with 1152 bytes already in the
        // voice, a byte frame at 576 moves to 1728.
        const uint32_t shift = static_cast<uint32_t>(voice.floatFrames ? base / 4 : base);
        for (SpectralWaveCv2& f : r.frames.frames) {
            f.dataOffset += shift;
            voice.frames.push_back(f);
        }
        voice.lpcData.insert(voice.lpcData.end(), r.frames.lpc.begin(), r.frames.lpc.end());
        voice.waveData.insert(voice.waveData.end(), r.frames.waveData.begin(),
                              r.frames.waveData.end());
        if (voice.lpcNoise != 0 && !r.frames.frames.empty())
            voice.voiceSampleRate = static_cast<float>(r.rate);
        // Frees the recording's frames and log as soon as they are copied, so memory does not hold
        // everything twice.
        r = RecordingResult();
        ++done;
        if (options.progress)
            options.progress(done, total);
        return true;
    };

    bool readError = false;
    if (threads == 1) {
        for (size_t i = 0; i < total && !readError; ++i) {
            analyse(i);
            readError = !merge(i);
        }
    } else {
        // Each worker opens, analyses and pictures the next recording; this thread adds them to
        // the voice in recording order as they finish.
        std::mutex lock;
        std::condition_variable finishedOne;
        std::vector<char> finished(total, 0);
        // Longest first, so that no long recording is left running alone at the end.
        std::vector<size_t> order(total);
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lengths[a] > lengths[b]; });
        std::atomic<size_t> next{0};
        const auto work = [&] {
            for (size_t k = next++; k < total; k = next++) {
                const size_t i = order[k];
                // Skipping without setting finished cannot hang the caller: it merges in order and
                // stops at the failed recording, which comes before this one.
                if (i > firstFailed.load())
                    continue;
                // An exception must not leave a worker (that ends the process).
                try {
                    analyse(i);
                } catch (...) {
                    results[i].thrown = std::current_exception();
                    results[i].readError = true;
                }
                if (results[i].readError) {
                    size_t seen = firstFailed.load();
                    // Keeps the lowest failed index whatever the order of failures: 7 then 3, or 3
                    // then 7, both end at 3. A failed exchange reloads seen, so the test is made
                    // afresh.
                    while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
                    }
                }
                {
                    // Results are written before the flag is set under the lock, and the caller
                    // reads them only after seeing the flag under the same lock.
                    std::lock_guard<std::mutex> hold(lock);
                    finished[i] = 1;
                }
                finishedOne.notify_all();
            }
        };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(work);
        try {
            for (size_t i = 0; i < total && !readError; ++i) {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    finishedOne.wait(hold, [&] { return finished[i] != 0; });
                }
                readError = !merge(i);
            }
        } catch (...) {
            // The workers start nothing more and are joined before it goes on.
            thrown = std::current_exception();
            firstFailed = 0;
        }
        // The workers use this function's locals by reference, so they must be joined before it
        // returns or rethrows.
        for (std::thread& w : workers)
            w.join();
        if (thrown)
            std::rethrow_exception(thrown);
    }
    if (readError)
        return CalcWavesResult::kReadError;
    if (log != nullptr) {
        *log << kRule << "\n"
             << "Done!!!\n";
        log->flush();
    }
    return CalcWavesResult::kDone;
}

} // namespace acme
