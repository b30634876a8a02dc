/*
 * Converts audio between sample rates by several methods and evens out their irregular block
 * sizes. Repackager drives the path: it asks the provider how much input a request needs, has the
 * source write that much behind any input still held, lets the provider render, and keeps surplus
 * input and output for the next round. A provider must be initialised before its first render,
 * because block sizes and ratios are set there. The changers report what they consumed and
 * produced through the two frame counts, and Repackager relies on those counts alone.
 */
#include "talker/mac/sample_rate.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvar {

// The size test divides instead of multiplying, so rows * columns * sizeof(float) cannot wrap to a
// small allocation. Zero rows are refused first, which also keeps the division valid. If the
// second allocation fails, the first is given back.
float** alloc_2d(size_t rows, size_t columns, Allocator* allocator) {
    if (rows == 0 || columns > SIZE_MAX / sizeof(float) / rows)
        return nullptr;
    auto** rowBlock = static_cast<float**>(THEALLOC(rows * sizeof(float*), allocator));
    if (rowBlock == nullptr)
        return nullptr;
    auto* elements = static_cast<float*>(THEALLOC(rows * columns * sizeof(float), allocator));
    if (elements == nullptr) {
        THEFREE(rowBlock, allocator);
        return nullptr;
    }
    for (size_t r = 0; r < rows; ++r)
        rowBlock[r] = elements + r * columns;
    return rowBlock;
}

// The element block is reachable only through rows[0], so it has to go before the row block that
// stores that pointer. Reordering the row pointers would therefore break this. Null is accepted,
// which lets destructors run after a failed allocation.
void free_2d(float** rows, Allocator* allocator) {
    if (rows == nullptr)
        return;
    THEFREE(rows[0], allocator);
    THEFREE(rows, allocator);
}

namespace sample_rate {

// Shared factors of two are stripped and counted in shift, then put back at the end. For 12 and
// 18: one shared halving gives 6 and 9, a becomes 3, b goes 9, 6, 3, 0, and 3 << 1 is 6.
size_t gcd(size_t a, size_t b) {
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0)
        a >>= 1;
    // Both values are odd when subtracted, so the difference is even and the next pass can halve
    // it. The swap keeps a the smaller, so the unsigned subtraction never wraps.
    do {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b)
            std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

uint32_t nextPowerOfTwo(uint32_t v) {
    if (v == 0)
        return 0;
    // Subtracting first lets a power of two map to itself: 8 becomes 7, stays 7 and returns 8. For
    // 5, 4 (binary 100) is smeared to 7 and returns 8.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

} // namespace sample_rate
} // namespace zelvar

namespace acme {

SpeexProvider::~SpeexProvider() {
    if (resampler != nullptr)
        speex_resampler_destroy(resampler);
}

// Can be called again to retune: an existing resampler is kept and given the new quality and
// rates. Since tuned is cleared first, any early return leaves ready() false even if a resampler
// from an earlier call is still there.
bool SpeexProvider::init(size_t ch, size_t inRate, size_t outRate, int quality, int skipZeros) {
    tuned = false;
    if (ch == 0 || inRate == 0 || outRate == 0 || inRate > 0xFFFFFFFFu || outRate > 0xFFFFFFFFu)
        return false;
    channels = ch;
    const size_t g = zelvar::sample_rate::gcd(inRate, outRate);
    // The ratio in lowest terms: 44100 to 48000 has a divisor of 300, giving steps of 147 and 160.
    inStep = inRate / g;
    outStep = outRate / g;
    if (resampler == nullptr) {
        int error = 0;
        // These are just opening rates; the requested pair is set further down, on the path shared
        // with a reused resampler.
        resampler =
            speex_resampler_init(static_cast<spx_uint32_t>(ch), 1024, 192000, quality, &error);
        if (resampler == nullptr || error != RESAMPLER_ERR_SUCCESS) {
            if (resampler != nullptr)
                speex_resampler_destroy(resampler);
            resampler = nullptr;
            return false;
        }
        createdChannels = ch;
        speex_resampler_set_rate(resampler, 192000, 1024);
    } else {
        speex_resampler_set_quality(resampler, quality);
    }
    // The resampler keeps the channel count it was made with.
    channels = std::min(channels, createdChannels);
    if (speex_resampler_set_rate(resampler, static_cast<spx_uint32_t>(inRate),
                                 static_cast<spx_uint32_t>(outRate)) != RESAMPLER_ERR_SUCCESS)
        return false;
    ratio = static_cast<double>(inRate) / static_cast<double>(outRate);
    // Skipping makes Speex start past its filter's leading zeros. It depends on the filter length,
    // so it follows the rate change, as do the latency queries.
    if (skipZeros != 0)
        speex_resampler_skip_zeros(resampler);
    inputLatency = speex_resampler_get_input_latency(resampler);
    outputLatency = speex_resampler_get_output_latency(resampler);
    tuned = true;
    return true;
}

// Truncates, so the input may fall slightly short of n outputs; Repackager then goes round again.
// The minimum of 1 keeps a tiny request moving: n = 1 at ratio 0.5 would otherwise ask for
// nothing.
size_t SpeexProvider::getBlockSize(size_t n) {
    const auto m = static_cast<size_t>(static_cast<double>(n) * ratio);
    return m < 1 ? 1 : m;
}

void SpeexProvider::render(float** in, float** out, size_t& inFrames, size_t& outFrames) {
    if (!ready()) {
        inFrames = 0;
        outFrames = 0;
        return;
    }
    spx_uint32_t inLen = 0;
    spx_uint32_t outLen = 0;
    for (size_t c = 0; c < channels; ++c) {
        // Speex overwrites both lengths with what it used and made, so they are reloaded for each
        // channel. The last channel's counts are reported for all.
        inLen = static_cast<spx_uint32_t>(inFrames);
        outLen = static_cast<spx_uint32_t>(outFrames);
        speex_resampler_process_float(resampler, static_cast<spx_uint32_t>(c), in[c], &inLen,
                                      out[c], &outLen);
    }
    inFrames = inLen;
    outFrames = outLen;
}

// Clears the filter history but keeps the rates and quality, so no new init is needed.
void SpeexProvider::clean() {
    if (resampler != nullptr)
        speex_resampler_reset_mem(resampler);
}

double processValueTrunc(double p, const float* y) {
    return y[static_cast<long>(std::floor(p))];
}

double processValueRound(double p, const float* y) {
    return y[static_cast<long>(std::floor(p + 0.5))];
}

// Reads y[i + 1] even when the fraction is 0, so one value past the position must exist.
double processValueLinear(double p, const float* y) {
    const auto i = static_cast<long>(std::floor(p));
    return y[i] + (static_cast<double>(y[i + 1]) - y[i]) * (p - static_cast<double>(i));
}

namespace {

// Index and fraction for the wider interpolators; positions below `low` read at `low`.
void split(double p, long low, long& i, double& f) {
    // low is the number of values the caller reads before i, so clamping keeps those indices from
    // going negative. It also makes the cast below equal to floor, as p is then positive.
    if (p < static_cast<double>(low)) {
        i = low;
        f = 0;
        return;
    }
    i = static_cast<long>(p);
    f = p - static_cast<double>(i);
}

} // namespace

double processValueHermite(double p, const float* y) {
    long i;
    double f;
    split(p, 1, i, f);
    const double ym1 = y[i - 1], y0 = y[i], y1 = y[i + 1], y2 = y[i + 2];
    // A cubic through y0 at f = 0 and y1 at f = 1, with slope 0.5 * (y1 - ym1) at the start. It is
    // nested so that each power of f costs one multiplication.
    return y0 + f * (0.5 * (y1 - ym1) + f * ((ym1 - 2.5 * y0 + 2 * y1 - 0.5 * y2) +
                                             f * (1.5 * (y0 - y1) + 0.5 * (y2 - ym1))));
}

double processValueSpline4(double p, const float* y) {
    long i;
    double f;
    split(p, 1, i, f);
    const double ym1 = y[i - 1], y0 = y[i], y1 = y[i + 1], y2 = y[i + 2];
    // Slope and curvature at each end are the central differences around that sample, so
    // neighbouring segments join without a jump in either.
    return y0 + 0.5 * f *
                    (y1 - ym1 +
                     f * (y1 - 2 * y0 + ym1 +
                          f * (9 * (y1 - y0) + 3 * (ym1 - y2) +
                               f * (15 * (y0 - y1) + 5 * (y2 - ym1) +
                                    f * (6 * (y1 - y0) + 2 * (ym1 - y2))))));
}

double processValueSpline6(double p, const float* y) {
    long i;
    double f;
    split(p, 2, i, f);
    const double ym2 = y[i - 2], ym1 = y[i - 1], y0 = y[i], y1 = y[i + 1], y2 = y[i + 2],
                 y3 = y[i + 3];
    // The weights are in twenty-fourths: at f = 1 they collapse to 24 * (y1 - y0), and this factor
    // of about 1/24 brings the result to y1.
    const double sixth = static_cast<double>(0.0416666679f);
    return y0 + (f * sixth) *
                    (16 * (y1 - ym1) + 2 * (ym2 - y2) +
                     f * (16 * (y1 + ym1) - ym2 - 30 * y0 - y2 +
                          f * (66 * y1 - 70 * y0 - 33 * y2 + 39 * ym1 + 7 * y3 - 9 * ym2 +
                               f * (126 * y0 - 124 * y1 + 61 * y2 - 64 * ym1 - 12 * y3 + 13 * ym2 +
                                    f * (50 * (y1 - y0) + 25 * (ym1 - y2) + 5 * (y3 - ym2))))));
}

// The order is the meaning of the interpolation index, and the length must match the range test in
// DecimationProvider::init, since render indexes without a test.
const DecimationInterpolator g_fdecim[6] = {processValueTrunc,   processValueRound,
                                            processValueLinear,  processValueHermite,
                                            processValueSpline4, processValueSpline6};

DecimationProvider::DecimationProvider(size_t capacity, size_t queueChannels) {
    queue.capacity = capacity;
    queue.queueChannels = queueChannels;
    queue.buffers = zelvar::alloc_2d(queueChannels, capacity, nullptr);
    queue.queuedFrames = queue.baseCount;
}

DecimationProvider::~DecimationProvider() {
    zelvar::free_2d(queue.buffers, nullptr);
}

// Channels are capped at the rows the queue has, and an unknown interpolation falls back to index
// 0, truncation. The queue's contents are left as they are.
void DecimationProvider::init(size_t ch, size_t inRate, size_t outRate, int interp) {
    channels = std::min(ch, queue.queueChannels);
    ratio = outRate == 0 ? 1.0 : static_cast<double>(inRate) / static_cast<double>(outRate);
    interpolation = interp >= 0 && interp < 6 ? interp : 0;
}

size_t DecimationProvider::getBlockSize(size_t n) {
    const auto m = static_cast<size_t>(static_cast<double>(n) * ratio);
    return m < 1 ? 1 : m;
}

void DecimationProvider::clean() {
    if (queue.buffers == nullptr)
        return;
    for (size_t c = 0; c < queue.queueChannels; ++c)
        std::fill(queue.buffers[c], queue.buffers[c] + queue.capacity, 0.0f);
    queue.queuedFrames = queue.baseCount;
}

// With 6 frames queued, 4 offered and 2 wanted at ratio 2, the reads fall at 2 and 4. Dropping 4
// frames moves the next position, 6, back to 2, so the following call continues there without a
// stored phase.
void DecimationProvider::render(float** in, float** out, size_t& inFrames, size_t& outFrames) {
    if (queue.buffers == nullptr)
        return;
    if (queue.queuedFrames + inFrames < queue.capacity) {
        for (size_t c = 0; c < channels; ++c)
            std::memcpy(queue.buffers[c] + queue.queuedFrames, in[c], inFrames * sizeof(float));
        queue.queuedFrames += inFrames;
    } else {
        clean(); // the input is dropped
    }
    const DecimationInterpolator f = g_fdecim[interpolation];
    for (size_t c = 0; c < channels; ++c) {
        double position = 2.0;
        for (size_t j = 0; j < outFrames; ++j, position += ratio) {
            // The widest interpolator reads up to floor(position) + 3, so a margin of 4 keeps
            // every read inside the row.
            const bool inside = position + 4.0 < static_cast<double>(queue.capacity);
            out[c][j] = inside ? static_cast<float>(f(position, queue.buffers[c])) : 0.0f;
        }
    }
    // Tested first because the subtraction in the other branch is unsigned and would wrap.
    if (inFrames >= queue.queuedFrames) {
        queue.queuedFrames = 0;
    } else {
        for (size_t c = 0; c < queue.queueChannels; ++c)
            std::memmove(queue.buffers[c], queue.buffers[c] + inFrames,
                         (queue.queuedFrames - inFrames) * sizeof(float));
        queue.queuedFrames -= inFrames;
    }
}

void SHProvider::init(size_t ch, size_t inRate, size_t outRate) {
    channels = ch;
    // Integer division: 22050 to 48000 gives a factor of 2. Equal or falling rates give 1, a plain
    // copy.
    factor = inRate == 0 ? 1 : std::max<size_t>(1, outRate / inRate);
}

size_t SHProvider::getBlockSize(size_t n) {
    return std::max<size_t>(1, n / factor);
}

// Consumes all the input and ignores the wanted count, so each output row needs room for inFrames
// * factor frames.
void SHProvider::render(float** in, float** out, size_t& inFrames, size_t& outFrames) {
    outFrames = inFrames * factor;
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < inFrames; ++i)
            for (size_t k = 0; k < factor; ++k)
                out[c][i * factor + k] = in[c][i];
}

void PWMProvider::init(size_t ch, size_t inRate, size_t outRate, size_t p) {
    channels = ch;
    factor = inRate == 0 ? 1 : std::max<size_t>(1, outRate / inRate);
    periods = std::max<size_t>(1, p);
}

size_t PWMProvider::getBlockSize(size_t n) {
    return std::max<size_t>(1, n / factor);
}

void PWMProvider::render(float** in, float** out, size_t& inFrames, size_t& outFrames) {
    outFrames = inFrames * factor;
    const size_t pulse = factor / periods;
    for (size_t c = 0; c < channels; ++c) {
        float* o = out[c];
        for (size_t i = 0; i < inFrames; ++i) {
            float x = std::clamp(in[c][i], -1.0f, 1.0f);
            // Maps -1..1 to 0..pulse high outputs. With factor 8 and 2 periods, pulse is 4 and an
            // input of 0 gives 2 high and 2 low, twice.
            const auto high = static_cast<size_t>(
                std::lround(static_cast<double>(pulse) * (static_cast<double>(x) + 1.0) / 2.0));
            for (size_t p = 0; p < periods; ++p)
                for (size_t k = 0; k < pulse; ++k)
                    *o++ = k < high ? 1.0f : -1.0f;
            for (size_t k = pulse * periods; k < factor; ++k)
                *o++ = -1.0f; // the remainder of an uneven division
        }
    }
}

template <typename T>
Repackager<T>::Repackager(size_t ch, size_t chunk)
    : channels(ch), chunkFrames(chunk), inCapacity(chunk * kInputChunks) {
    // Refused sizes leave the buffers null, so ready() is false and pulls deliver silence.
    if (channels == 0 || channels > kMaxChannels || chunkFrames == 0)
        return;
    inBuffer = zelvar::alloc_2d(channels, inCapacity, nullptr);
    outBuffer = zelvar::alloc_2d(channels, chunkFrames, nullptr);
    heldOutput = zelvar::alloc_2d(channels, chunkFrames, nullptr);
    heldInput = zelvar::alloc_2d(channels, inCapacity, nullptr);
}

template <typename T> Repackager<T>::~Repackager() {
    zelvar::free_2d(inBuffer, nullptr);
    zelvar::free_2d(outBuffer, nullptr);
    zelvar::free_2d(heldOutput, nullptr);
    zelvar::free_2d(heldInput, nullptr);
}

// Held frames came through the previous provider, so they are discarded. The pointer is borrowed:
// the destructor does not delete it.
template <typename T> void Repackager<T>::setProvider(Provider<T>* p) {
    provider = p;
    heldInputCount = heldOutputCount = 0;
}

template <typename T> void Repackager<T>::setSource(SRCSubRenderer<T>* s, long arg) {
    source = s;
    sourceArg = arg;
    heldInputCount = heldOutputCount = 0;
}

// With a fourfold hold and 10 frames wanted, the first round asks for 2 inputs and yields 8. The
// second asks for 1, yields 4, uses 2 and holds 2, which open the next pull.
template <typename T> void Repackager<T>::pullFrames(T** out, size_t n) {
    n = std::min(n, chunkFrames);
    size_t done = 0;
    if (heldOutputCount > 0) {
        const size_t c = std::min(n, heldOutputCount);
        for (size_t ch = 0; ch < channels; ++ch) {
            std::memcpy(out[ch], heldOutput[ch], c * sizeof(T));
            std::memmove(heldOutput[ch], heldOutput[ch] + c, (heldOutputCount - c) * sizeof(T));
        }
        heldOutputCount -= c;
        done = c;
    }
    size_t need = n - done;
    int idle = 0;
    while (need > 0) {
        if (!ready() || provider == nullptr || source == nullptr || idle >= kMaxIdleRounds) {
            for (size_t ch = 0; ch < channels; ++ch)
                std::fill(out[ch] + done, out[ch] + n, T(0));
            return;
        }
        // Held input never exceeds inCapacity, so the subtraction cannot wrap. When it fills the
        // buffer, m is 0 and the source is not called.
        size_t m = std::min(provider->getBlockSize(need), inCapacity - heldInputCount);
        for (size_t ch = 0; ch < channels; ++ch) {
            if (heldInputCount > 0)
                std::memcpy(inBuffer[ch], heldInput[ch], heldInputCount * sizeof(T));
        }
        if (m > 0) {
            T* rows[kMaxChannels];
            for (size_t row = 0; row < channels; ++row)
                rows[row] = inBuffer[row] + heldInputCount;
            source->SubRender(rows, m, sourceArg);
        }
        size_t total = m + heldInputCount;
        const size_t offered = total;
        heldInputCount = 0;
        size_t produced = need;
        provider->render(inBuffer, outBuffer, total, produced);
        // A provider's counts are not taken on trust: clamping keeps the leftover subtraction from
        // wrapping and the copies within the buffers.
        total = std::min(total, offered);
        produced = std::min(produced, chunkFrames);
        if (total < offered) {
            for (size_t ch = 0; ch < channels; ++ch)
                std::memmove(heldInput[ch], inBuffer[ch] + total, (offered - total) * sizeof(T));
            heldInputCount = offered - total;
        }
        // A resampler may swallow input before giving output, so an empty round is retried with
        // more input. Any output resets the count.
        if (produced == 0) {
            ++idle;
            continue;
        }
        idle = 0;
        const size_t use = std::min(produced, need);
        for (size_t ch = 0; ch < channels; ++ch)
            std::memcpy(out[ch] + done, outBuffer[ch], use * sizeof(T));
        // Nothing held is overwritten here: reaching this loop with frames still needed means the
        // held output was used up above.
        if (produced > need) {
            for (size_t ch = 0; ch < channels; ++ch)
                std::memcpy(heldOutput[ch], outBuffer[ch] + need, (produced - need) * sizeof(T));
            heldOutputCount = produced - need;
        }
        done += use;
        need -= use;
    }
}

// The member templates are defined in this source file, so another sample type needs its own
// instantiation here to link.
template class Repackager<float>;

} // namespace acme
