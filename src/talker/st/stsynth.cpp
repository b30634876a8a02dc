#include "talker/st/stsynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace acme::tos {
namespace {

struct Tables {
    std::int8_t sine[16][256];
    float sinc[256][8];

    Tables() {
        constexpr double kPi = 3.14159265358979323846;
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 256; ++i)
                sine[r][i] =
                    static_cast<std::int8_t>(std::trunc(2.83 * r * std::sin(2 * kPi * i / 256)));
        // Windowed sinc: cut-off at 0.7 of the output Nyquist frequency, Kaiser window
        // (beta 7) over +-4.5 samples, centred at tap 3 + p/256.
        constexpr double kCut = 0.7;
        constexpr double kBeta = 7.0;
        constexpr double kHalf = 4.5;
        auto bessel_i0 = [](double x) {
            double sum = 1, term = 1;
            for (int k = 1; k < 40; ++k) {
                term *= (x / (2 * k)) * (x / (2 * k));
                sum += term;
            }
            return sum;
        };
        const double i0b = bessel_i0(kBeta);
        for (int p = 0; p < 256; ++p) {
            double taps[8];
            double total = 0;
            for (int k = 0; k < 8; ++k) {
                const double t = k - (3.0 + p / 256.0);
                const double x = kPi * kCut * t;
                const double s = (t == 0) ? kCut : kCut * std::sin(x) / x;
                const double u = t / kHalf;
                const double w =
                    (std::fabs(u) < 1) ? bessel_i0(kBeta * std::sqrt(1 - u * u)) / i0b : 0.0;
                taps[k] = s * w;
                total += taps[k];
            }
            for (int k = 0; k < 8; ++k)
                sinc[p][k] = static_cast<float>(taps[k] / total);
        }
    }
};

const Tables& tables() {
    static const Tables t; // built once, before the first voice plays
    return t;
}

} // namespace

const std::int8_t (&sinetab())[16][256] {
    return tables().sine;
}
const float (&sinc_kernel())[256][8] {
    return tables().sinc;
}

bool usable_rate(double r) {
    return std::isfinite(r) && r >= 1000.0 && r <= 1000000.0;
}

stsynth::stsynth() : kernel(sinc_kernel()) {
    cur = endp = nullptr;
    reset();
}

void stsynth::derive_from_rates() {
    noiseConst = 33554432.0f * 1.0e6f / outRate; // 2^25 x 10^6 / output rate
    tickStep =
        static_cast<std::uint32_t>(static_cast<double>(outRate) * 16777216.0 / kInternalClockHz);
    clockRatio = kInternalClock / clock;
    pitchUnit = static_cast<std::int32_t>(65536.0f * clockRatio);
    for (auto& m : mult)
        m = static_cast<std::int32_t>(65536.0f * kInternalClock / clock);
    frameLen = static_cast<int>(rateMs * 0.001f * clock);
}

void stsynth::reset() {
    std::memset(acc, 0, sizeof(acc));
    outPos = tickPos = 0;
    for (int i = 0; i < 4; ++i)
        phase[i] = inc[i] = 0, row[i] = 0;
    cur = endp = nullptr;
    countdown = 0;
    doneFlag = false;
    noiseAmp = noisePeriod = 0;
    noisePhase = 0;
    noiseStep = 1 << 28;
    noiseGain = noiseValue = 0;
    lfsr = 3;
    lastValue = 0;
    y = 0;
    outScale = noiseScale = 1.0f;
    pitch_scale_on = false;
    pitch_factor = pitch_depth = 1.0f;
    clock = kInternalClock;
    outRate = 44100.0f;
    rate = 79;
    rateMs = static_cast<float>(rate) * 1000.0f / clock;
    derive_from_rates();
    periodTicks = 64 * 65536;
    periodPos = 0;
}

void stsynth::set_outfs(float r) {
    if (!usable_rate(r))
        return; // a rate of 0 or NaN would stall the tick loop
    outRate = r;
    derive_from_rates();
}

void stsynth::set_rate(int ticks) {
    rate = ticks;
    rateMs = static_cast<float>(ticks) * 1000.0f / clock;
    frameLen = static_cast<int>(rateMs * 0.001f * clock);
}

void stsynth::setsp(const SP* first, const SP* end, bool) {
    cur = first;
    endp = end;
    countdown = 0;
    noiseAmp = 0;
    noiseGain = 0;
    noiseValue = 0;
    for (auto& p : phase)
        p = 0;
    doneFlag = false;
}

void stsynth::load_frame() {
    const std::int16_t* p = cur->w;
    row[0] = (p[kSpA1] & 15) * 256;
    row[1] = (p[kSpA2] & 15) * 256;
    row[2] = (p[kSpA3] & 15) * 256;
    row[3] = std::max(row[1], row[2]);
    inc[0] = static_cast<std::uint32_t>(p[kSpF1] * mult[0]);
    inc[1] = static_cast<std::uint32_t>(p[kSpF2] * mult[1]);
    inc[2] = static_cast<std::uint32_t>(p[kSpF3] * mult[2]);
    inc[3] = static_cast<std::uint32_t>(((p[kSpF2] >> 2) + 100) * mult[3]);

    const bool hadNoise = noiseAmp != 0;
    if (p[kSpNoiseAmp] != 0) {
        if (hadNoise) {
            noiseGain = std::pow(1.47f, static_cast<float>(p[kSpNoiseAmp])) / 1024.0f * noiseScale;
        } else {
            noisePhase = static_cast<std::int32_t>(tickPos - outPos);
            noiseGain = 0; // noise sounds from the second frame of a run
        }
    } else {
        noiseGain = 0;
    }
    if (noiseGain == 0)
        noiseValue = 0;
    noiseAmp = p[kSpNoiseAmp];
    noisePeriod = p[kSpNoisePeriod];
    noiseStep = 1 << 28;
    if (noisePeriod < 1) {
        noiseAmp = 0;
    } else {
        const float step = noiseConst / static_cast<float>(noisePeriod);
        if (step < 268435456.0f)
            noiseStep = static_cast<std::int32_t>(step);
    }

    double period = static_cast<double>(p[kSpPitch]) * pitchUnit;
    if (pitch_scale_on) {
        const double base = static_cast<double>(clock) * 0.003822256 * 65536.0; // middle C
        const double x = std::max(131072.0, (period * 0.5 - base) * pitch_depth + base);
        period = std::floor(x * pitch_factor + 0.5);
    }
    // The position within the period counts up in whole ticks; capping the period one tick
    // short of the 16.16 range keeps that count from overflowing under an extreme key factor.
    period = std::clamp(period, -2147483648.0, 2147418112.0);
    periodTicks = static_cast<std::int32_t>(period);
    if (periodTicks < 1) {
        countdown = 0;
        doneFlag = true;
        return;
    }
    if (periodTicks <= 65534 && p[kSpPitch] != 0)
        periodTicks = 65536;
    countdown = frameLen;
    ++cur;
    if (cur == endp)
        doneFlag = true;
}

void stsynth::synth16(float* out) {
    const auto& sine = sinetab();
    const std::uint32_t firstSlot = outPos >> 24;
    outPos += 1u << 28;
    while (static_cast<std::int32_t>(tickPos - outPos) < 0) {
        if (--countdown < 0) {
            if (cur == nullptr || cur == endp) {
                doneFlag = true;
                break;
            }
            load_frame();
            if (doneFlag && periodTicks < 1)
                break;
            if (noiseAmp != 0) {
                tickPos += tickStep; // the loading tick is silent
                continue;
            }
        }
        for (int i = 0; i < 3; ++i)
            phase[i] += inc[i];
        int value = sine[row[0] >> 8][(phase[0] >> 16) & 0xFF] +
                    sine[row[1] >> 8][(phase[1] >> 16) & 0xFF] +
                    sine[row[2] >> 8][(phase[2] >> 16) & 0xFF];
        if (phase[3] < (6u << 24)) {
            value -= sine[row[3] >> 8][(phase[3] >> 16) & 0xFF];
            phase[3] += inc[3];
        }
        const std::uint32_t tickTime = tickPos;
        periodPos += 0x10000;
        tickPos += tickStep;
        if (periodPos >= periodTicks) {
            tickPos -=
                static_cast<std::uint32_t>((periodPos - periodTicks) & 0xFFFF) * (tickStep >> 16);
            periodPos = 0;
            phase[0] = phase[1] = phase[2] = 0;
        }
        if (value != lastValue) {
            const float d = static_cast<float>(value - lastValue) / 256.0f * outScale;
            const std::uint32_t s = tickTime >> 24;
            const float* k = kernel[(tickTime >> 16) & 0xFF];
            for (int j = 0; j < 8; ++j)
                acc[s + j] += d * k[j];
            lastValue = value;
        }
    }
    if (firstSlot == 0) {
        for (int j = 0; j < 8; ++j) {
            acc[j] += acc[256 + j];
            acc[256 + j] = 0;
        }
    }
    // The filter and the noise run on copies: the compiler cannot tell that `out` holds none of
    // this object's members, and would otherwise reload and store them every sample.
    float yy = y;
    float* const slots = acc + firstSlot;
    if (noiseAmp == 0) {
        // Each output is the filter's value with anything under 2^-24 taken as 0, and the filter
        // goes on from that output. The next value is worked out from the unflushed one, with the
        // step from a flushed 0 (just the slot) chosen beside it, so the test stays off the
        // sample-to-sample path. (0 + s is s but for the sign of a zero, which the flush makes
        // +0 again.) The state at the start is taken whole, as it stands.
        constexpr float kFloor = 5.9604645e-8f; // 2^-24
        float raw = yy;
        bool tiny = false;
        for (int i = 0; i < 16; ++i) {
            const float slot = slots[i];
            const float next = raw * 0.999f + slot;
            raw = tiny ? slot : next;
            tiny = std::fabs(raw) < kFloor;
            slots[i] = 0;
            out[i] = tiny ? 0.0f : raw;
        }
        yy = tiny ? 0.0f : raw;
        noiseValue = 0;
    } else {
        std::int32_t nPhase = noisePhase;
        std::uint32_t shift = lfsr;
        float nValue = noiseValue;
        const std::int32_t nStep = noiseStep;
        const float nGain = noiseGain;
        for (int i = 0; i < 16; ++i) {
            yy = yy * 0.999f + slots[i];
            slots[i] = 0;
            nPhase += nStep;
            if (nPhase > (1 << 28)) {
                nPhase -= 1 << 28;
                if (shift & 1) {
                    shift = (shift >> 1) ^ 0x12000;
                    nValue = nGain;
                } else {
                    shift >>= 1;
                    nValue = -nGain;
                }
            }
            out[i] = yy + nValue;
        }
        noisePhase = nPhase;
        lfsr = shift;
        noiseValue = nValue;
    }
    y = yy;
}

} // namespace acme::tos
