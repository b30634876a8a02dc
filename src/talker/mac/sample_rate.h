// The output stage: sample-rate changers behind one interface, and the block repackager that
// delivers exactly the frames asked for by pulling input blocks through a changer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/alloc.h"

struct SpeexResamplerState_;

namespace zelvar {

// rows x columns floats in one zero-filled element block, with a block of row pointers; null
// when memory runs out. Free with free_2d and the same allocator.
float** alloc_2d(size_t rows, size_t columns, Allocator* allocator);
void free_2d(float** rows, Allocator* allocator);

namespace sample_rate {
// Greatest common divisor by halving and subtraction; gcd(a, 0) = a.
size_t gcd(size_t a, size_t b);
// The smallest power of two not below v (1 <= v <= 2^31); 0 for 0.
uint32_t nextPowerOfTwo(uint32_t v);
} // namespace sample_rate

} // namespace zelvar

namespace acme {

// A rate changer. render: on entry inFrames is the input offered and outFrames the output
// wanted; on return the input consumed and the output produced.
template <typename T> class Provider {
public:
    virtual void render(T** in, T** out, size_t& inFrames, size_t& outFrames) = 0;
    virtual size_t getBlockSize(size_t outFrames) = 0;
    virtual void clean() = 0;
    virtual long getInputLatency() = 0;
    virtual long getOutputLatency() = 0;
    virtual ~Provider() = default;
};

// A source of frames at the stage's input rate.
template <typename T> class SRCSubRenderer {
public:
    virtual void SubRender(T** channels, size_t frames, long sourceArg) = 0;
    virtual ~SRCSubRenderer() = default;
};

// The Speex resampler of speexdsp.
class SpeexProvider final : public Provider<float> {
public:
    SpeexProvider() = default;
    ~SpeexProvider() override;
    SpeexProvider(const SpeexProvider&) = delete;
    SpeexProvider& operator=(const SpeexProvider&) = delete;

    // False when the resampler cannot be created or tuned; it then renders nothing.
    bool init(size_t channels, size_t inRate, size_t outRate, int quality, int skipZeros);
    void render(float** in, float** out, size_t& inFrames, size_t& outFrames) override;
    size_t getBlockSize(size_t n) override;
    void clean() override;
    long getInputLatency() override { return inputLatency; }
    long getOutputLatency() override { return outputLatency; }
    bool ready() const { return resampler != nullptr && tuned; }

    double ratio = 1.0;
    size_t inStep = 1;
    size_t outStep = 1;
    size_t channels = 0;
    long inputLatency = 0;
    long outputLatency = 0;

private:
    SpeexResamplerState_* resampler = nullptr;
    size_t createdChannels = 0;
    bool tuned = false;
};

// The interpolators of DecimationProvider, by index: truncate, round, linear, 4-point Hermite,
// 4-point and 6-point fifth-order splines. Each reads the buffer around floor(position); the
// last three need 1 (Hermite, spline4) or 2 (spline6) values before it and 2 or 3 after it.
using DecimationInterpolator = double (*)(double position, const float* buffer);
extern const DecimationInterpolator g_fdecim[6];
double processValueTrunc(double p, const float* y);
double processValueRound(double p, const float* y);
double processValueLinear(double p, const float* y);
double processValueHermite(double p, const float* y);
double processValueSpline4(double p, const float* y);
double processValueSpline6(double p, const float* y);

// A per-channel queue of frames; a reset leaves baseCount zero frames in it.
template <typename T> struct SampleQueue {
    size_t queuedFrames = 0;
    size_t capacity = 0;
    size_t queueChannels = 0;
    size_t baseCount = 6;
    T** buffers = nullptr;
};

// Fractional-position reading: every call interpolates its output from position 2.0 of the
// queued input, then drops the frames it was given from the front.
class DecimationProvider final : public Provider<float> {
public:
    DecimationProvider(size_t capacity, size_t queueChannels);
    ~DecimationProvider() override;
    DecimationProvider(const DecimationProvider&) = delete;
    DecimationProvider& operator=(const DecimationProvider&) = delete;

    void init(size_t channels, size_t inRate, size_t outRate, int interpolation);
    // Output positions whose neighbours would lie past the queue's room read as 0.
    void render(float** in, float** out, size_t& inFrames, size_t& outFrames) override;
    size_t getBlockSize(size_t n) override;
    void clean() override;
    long getInputLatency() override { return 6; }
    long getOutputLatency() override { return 0; }

    double ratio = 1.0;
    SampleQueue<float> queue;
    int interpolation = 0;
    size_t channels = 0;
};

// Sample and hold by an integer factor.
class SHProvider final : public Provider<float> {
public:
    void init(size_t channels, size_t inRate, size_t outRate);
    void render(float** in, float** out, size_t& inFrames, size_t& outFrames) override;
    size_t getBlockSize(size_t n) override;
    void clean() override {}
    long getInputLatency() override { return 0; }
    long getOutputLatency() override { return 0; }

    size_t factor = 1;
    size_t channels = 0;
};

// One-bit pulse-width output: each input sample becomes `periods` pulses over `factor` outputs.
class PWMProvider final : public Provider<float> {
public:
    void init(size_t channels, size_t inRate, size_t outRate, size_t periods);
    void render(float** in, float** out, size_t& inFrames, size_t& outFrames) override;
    size_t getBlockSize(size_t n) override;
    void clean() override {}
    long getInputLatency() override { return 0; }
    long getOutputLatency() override { return 0; }

    size_t factor = 1;
    size_t periods = 1;
    size_t channels = 0;
};

// Delivers exactly n <= chunkFrames frames per pull. The input side holds up to
// kInputChunks x chunkFrames frames, so that hosts slower than the source (which need more input
// than output) never write past it; a provider that keeps producing nothing ends the pull in
// silence after kMaxIdleRounds rounds instead of looping.
template <typename T> class Repackager {
public:
    static constexpr size_t kInputChunks = 8;
    static constexpr int kMaxIdleRounds = 64;
    static constexpr size_t kMaxChannels = 8;

    Repackager(size_t channels, size_t chunkFrames);
    virtual ~Repackager();
    Repackager(const Repackager&) = delete;
    Repackager& operator=(const Repackager&) = delete;

    bool ready() const { return inBuffer && outBuffer && heldOutput && heldInput; }
    void setProvider(Provider<T>* p);
    void setSource(SRCSubRenderer<T>* s, long arg = 0);
    void pullFrames(T** out, size_t n);

    size_t heldInputFrames() const { return heldInputCount; }
    size_t heldOutputFrames() const { return heldOutputCount; }

private:
    size_t channels;
    T** inBuffer = nullptr;
    T** outBuffer = nullptr;
    T** heldOutput = nullptr;
    T** heldInput = nullptr;
    size_t heldOutputCount = 0;
    size_t chunkFrames;
    size_t heldInputCount = 0;
    Provider<T>* provider = nullptr;
    SRCSubRenderer<T>* source = nullptr;
    long sourceArg = 0;
    size_t inCapacity;
};

} // namespace acme
