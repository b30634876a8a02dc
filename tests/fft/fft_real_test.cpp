#include "platform/fft/fft_real.h"

#include "platform/fft/fft_plans.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Direct DFT in double precision, packed the way the transform packs it.
std::vector<double> directPacked(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<double> cosTable(n), sinTable(n);
    for (size_t i = 0; i < n; ++i) {
        cosTable[i] = std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        sinTable[i] = std::sin(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    }
    std::vector<double> f(n, 0.0);
    const size_t half = n / 2;
    for (size_t k = 0; k <= half; ++k) {
        double re = 0.0, im = 0.0;
        size_t index = 0;
        for (size_t t = 0; t < n; ++t) {
            re += x[t] * cosTable[index];
            im += x[t] * sinTable[index];
            index += k;
            if (index >= n)
                index -= n;
        }
        f[k] = re;
        if (k >= 1 && k < half)
            f[half + k] = im;
    }
    return f;
}

std::vector<float> randomSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(rng);
    return x;
}

double maxAbs(const std::vector<double>& v) {
    double m = 0.0;
    for (double d : v)
        m = std::max(m, std::fabs(d));
    return m;
}

// The packing, sign and scale match a direct DFT, the round trip gives N times the signal, and
// neither call changes its input.
void checkAgainstDirect(int e, FFTReal::Planning planning) {
    SCOPED_TRACE(planning == FFTReal::Planning::Measured ? "measured" : "reproducible");
    const long n = 1L << e;
    FFTReal fft(n, planning);
    ASSERT_EQ(fft.get_length(), n);
    const std::vector<float> x = randomSignal(static_cast<size_t>(n), 1234u + e);
    const std::vector<double> ref = directPacked(x);
    std::vector<float> input = x, f(static_cast<size_t>(n), 0.0f);
    fft.do_fft(f.data(), input.data());
    EXPECT_EQ(input, x);
    const double scale = std::max(1.0, maxAbs(ref));
    for (long k = 0; k < n; ++k)
        ASSERT_NEAR(f[k], ref[k], 2e-6 * scale * (e + 1)) << "value " << k;

    const std::vector<float> spectrum = f;
    std::vector<float> back(static_cast<size_t>(n), 0.0f);
    fft.do_ifft(f.data(), back.data());
    EXPECT_EQ(f, spectrum);
    for (long t = 0; t < n; ++t)
        ASSERT_NEAR(back[t], static_cast<float>(n) * x[t], 4e-6 * n * (e + 1));
}

class EveryLength : public ::testing::TestWithParam<int> {};

// Every length from 1 to 16384, with plans of either kind.
TEST_P(EveryLength, MatchesDirectTransformAndRoundTrips) {
    for (const auto planning : {FFTReal::Planning::Measured, FFTReal::Planning::Reproducible})
        checkAgainstDirect(GetParam(), planning);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, EveryLength, ::testing::Range(0, 15));

TEST(FFTReal, SmallestLengthsAreExact) {
    FFTReal one(1);
    float x1 = 3.5f, f1 = 0.0f, y1 = 0.0f;
    one.do_fft(&f1, &x1);
    one.do_ifft(&f1, &y1);
    EXPECT_EQ(f1, 3.5f);
    EXPECT_EQ(y1, 3.5f); // a copy, not twice the value

    FFTReal two(2);
    float x2[2] = {3.0f, 1.0f}, f2[2], y2[2];
    two.do_fft(f2, x2);
    EXPECT_EQ(f2[0], 4.0f);
    EXPECT_EQ(f2[1], 2.0f);
    two.do_ifft(f2, y2);
    EXPECT_EQ(y2[0], 6.0f);
    EXPECT_EQ(y2[1], 2.0f);
}

// A delayed impulse pins the sign of the imaginary parts and their ascending order; a single
// real bin pins the inverse's factor 2.
TEST(FFTReal, SignAndScaleArePinned) {
    const long n = 16;
    FFTReal fft(n);
    std::vector<float> x(n, 0.0f), f(n, 0.0f);
    x[1] = 1.0f;
    fft.do_fft(f.data(), x.data());
    for (long k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(f[k], std::cos(2 * M_PI * k / n), 1e-6);
        EXPECT_NEAR(f[n / 2 + k], std::sin(2 * M_PI * k / n), 1e-6);
    }
    std::vector<float> spectrum(n, 0.0f), y(n, 0.0f);
    spectrum[1] = 1.0f;
    fft.do_ifft(spectrum.data(), y.data());
    for (long t = 0; t < n; ++t)
        EXPECT_NEAR(y[t], 2.0 * std::cos(2 * M_PI * t / n), 1e-5);
}

TEST(FFTReal, LengthIsRoundedToNearestPowerOfTwo) {
    const struct {
        long asked, used;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {511, 512}, {700, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(FFTReal(c.asked).get_length(), c.used) << c.asked;
}

TEST(FFTReal, RescaleDividesByLength) {
    FFTReal fft(8);
    std::vector<float> x(8, 8.0f);
    fft.rescale(x.data());
    for (float v : x)
        EXPECT_EQ(v, 1.0f);
}

// Voices share one transform object through the external-buffer inverse, each with its own
// scratch; results must not depend on what other threads run meanwhile.
TEST(FFTReal, ExternalBufferInverseIsSafeFromManyThreads) {
    const long n = 512;
    FFTReal fft(n);
    const std::vector<float> spectrum = randomSignal(n, 99);
    std::vector<float> expected(n), scratch(n);
    fft.do_ifft_ext_buffer(spectrum.data(), expected.data(), scratch.data());

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            std::vector<float> out(n), buffer(n);
            for (int round = 0; round < 500; ++round) {
                fft.do_ifft_ext_buffer(spectrum.data(), out.data(), buffer.data());
                if (out != expected)
                    ++mismatches[i];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

// Arrays at any float address, and a forward transform written over its own input, give the
// same spectrum as aligned separate arrays (the plans differ, the rounding nearly not).
TEST(FFTReal, MisalignedAndSharedArraysGiveTheSameSpectrum) {
    for (long n : {8L, 512L, 4096L, 8192L}) {
        FFTReal fft(n);
        const std::vector<float> x = randomSignal(static_cast<size_t>(n), 7u);
        std::vector<float> expected(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        fft.do_fft(expected.data(), x.data());

        std::vector<float> shifted(static_cast<size_t>(n) + 1), scratch(static_cast<size_t>(n));
        float* odd = shifted.data() + 1; // 4 bytes past an aligned address
        std::copy(x.begin(), x.end(), odd);
        fft.do_fft_ext_buffer(odd, odd, scratch.data());
        for (long k = 0; k < n; ++k)
            ASSERT_NEAR(odd[k], expected[k], 1e-4 * std::sqrt(static_cast<double>(n))) << n;

        fft.do_ifft_ext_buffer(expected.data(), odd, scratch.data());
        fft.do_ifft(expected.data(), back.data());
        for (long t = 0; t < n; ++t)
            ASSERT_NEAR(odd[t], back[t], 1e-4 * static_cast<double>(n)) << n;
    }
}

// Measured plans are remembered between runs in a file of the user's cache unless the
// variable names another file or none.
TEST(FFTReal, WisdomFileFollowsTheEnvironment) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {
        {"ZELVAR_FFT_WISDOM", "", false}, {"XDG_CACHE_HOME", "", false}, {"HOME", "", false}};
    for (auto& s : saved)
        if (const char* v = getenv(s.name)) {
            s.value = v;
            s.set = true;
        }
    const struct {
        const char *wisdom, *xdg, *home, *expected;
    } cases[] = {
        {"/tmp/w.wisdom", "/x", "/h", "/tmp/w.wisdom"},
        {"", "/x", "/h", ""},
        {nullptr, "/x", "/h", "/x/zelvar/fftw3f.wisdom"},
        {nullptr, "relative", "/h", "/h/.cache/zelvar/fftw3f.wisdom"},
        {nullptr, nullptr, "/h", "/h/.cache/zelvar/fftw3f.wisdom"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.wisdom, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(saved[i].name, values[i], 1);
            else
                unsetenv(saved[i].name);
        }
        EXPECT_EQ(zv_fft::wisdomFilePath(), c.expected);
    }
    for (const auto& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

} // namespace

// Reproducible plans are FFTW's estimate as if the planner knew nothing: wisdom measured in this
// process (as a wisdom file would bring) does not change them, and is still there afterwards.
TEST(FFTReal, ReproduciblePlansIgnoreTheWisdom) {
    constexpr int n = 2048;
    std::vector<float> real(n);
    std::vector<fftwf_complex> spectrum(n / 2 + 1);
    auto printed = [](fftwf_plan p) {
        char* text = fftwf_sprint_plan(p);
        std::string copy = text != nullptr ? text : "";
        std::free(text);
        fftwf_destroy_plan(p);
        return copy;
    };
    // The planner's wisdom, as the set of its lines (an import may change their order).
    auto wisdom = [] {
        char* w = fftwf_export_wisdom_to_string();
        std::string text = w != nullptr ? w : "";
        std::free(w);
        std::vector<std::string> lines;
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    char* keptText = fftwf_export_wisdom_to_string();
    const std::string kept = keptText != nullptr ? keptText : "";
    std::free(keptText);
    fftwf_forget_wisdom();
    const std::string estimate =
        printed(fftwf_plan_dft_r2c_1d(n, real.data(), spectrum.data(), FFTW_ESTIMATE));
    // Wisdom of the same problem from a thorough measurement, which an estimate would follow.
    const std::string patient =
        printed(fftwf_plan_dft_r2c_1d(n, real.data(), spectrum.data(), FFTW_PATIENT));
    const std::vector<std::string> before = wisdom();
    ASSERT_GT(before.size(), 2u);

    const zv_fft::Plans& plans = zv_fft::reproduciblePlansFor(n);
    char* got = fftwf_sprint_plan(static_cast<fftwf_plan>(plans.forward));
    EXPECT_EQ(std::string(got), estimate) << "measured: " << patient;
    std::free(got);
    EXPECT_EQ(wisdom(), before);
    fftwf_forget_wisdom();
    fftwf_import_wisdom_from_string(kept.c_str());
}
