// Finding a value of a loaded voice that is not a finite number, and naming where it is.

#include "singer/voice_db_values.h"

#include "phonetics/phoneme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace acme {

namespace {

// The symbol of a phoneme as its label writes it; a code of other bytes (a damaged file) as its
// number, so that the message stays one line of text.
std::string phonemeText(const PhonemeKey& key) {
    const std::string symbol = zelvar::phonemeCodeToString(key.id);
    const bool printable = !symbol.empty() && std::all_of(symbol.begin(), symbol.end(), [](char c) {
        return c > ' ' && c < 127;
    });
    std::string text = printable ? symbol : "code ";
    if (!printable)
        text += std::to_string(key.id);
    if (key.alt != 0)
        text += " variant " + std::to_string(key.alt);
    return text;
}

// Index of the first of n floats at p that is not a finite number, or n. A float is not finite
// when its exponent bits are all set; adding one to such an exponent carries into the top bit,
// so a block is tested with adds and ors alone, which vectorise.
size_t firstNonFinite(const unsigned char* p, size_t n) {
    constexpr uint32_t kExponent = 0x7F800000u, kExponentOne = 0x00800000u;
    constexpr size_t kBlock = 256;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        uint32_t carried = 0;
        for (size_t j = 0; j < kBlock; ++j) {
            uint32_t bits;
            std::memcpy(&bits, p + 4 * (i + j), sizeof bits);
            carried |= (bits & kExponent) + kExponentOne;
        }
        if ((carried & 0x80000000u) != 0)
            break;
    }
    for (; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, p + 4 * i, sizeof bits);
        if ((bits & kExponent) == kExponent)
            return i;
    }
    return n;
}

} // namespace

std::string nonFiniteSetting(std::initializer_list<NamedSetting> settings) {
    for (const NamedSetting& s : settings)
        if (!std::isfinite(s.value))
            return std::string("the setting ") + s.name;
    return {};
}

std::string nonFinitePhonemeValue(const PhonemeKey& key, const SFormants& formants,
                                  double loopStart, double loopEnd) {
    const std::string of = " of phoneme " + phonemeText(key);
    if (formants.given)
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(formants.formants[i]))
                return "formant " + std::to_string(i + 1) + of;
    if (!std::isfinite(formants.noise))
        return "the noise value" + of;
    if (!std::isfinite(loopStart))
        return "the loop start" + of;
    if (!std::isfinite(loopEnd))
        return "the loop end" + of;
    return {};
}

std::string nonFiniteDiphoneValue(const SegmentKey& key, double start, double end) {
    const char* what = !std::isfinite(start) ? "the start time"
                       : !std::isfinite(end) ? "the end time"
                                             : nullptr;
    if (what == nullptr)
        return {};
    return std::string(what) + " of diphone " + phonemeText(key.first) + "-" +
           phonemeText(key.second);
}

std::string nonFiniteFrameValue(size_t index, double time, float pitch, float noiseLimit,
                                const float* lpcGain) {
    const char* what = !std::isfinite(time)                             ? "the time"
                       : !std::isfinite(pitch)                          ? "the pitch"
                       : !std::isfinite(noiseLimit)                     ? "the noise limit"
                       : lpcGain != nullptr && !std::isfinite(*lpcGain) ? "the LPC gain"
                                                                        : nullptr;
    if (what == nullptr)
        return {};
    return std::string(what) + " of frame " + std::to_string(index);
}

std::string nonFiniteFrameData(const WaveBytes& data, size_t frameCount,
                               const std::function<uint64_t(size_t)>& startOf, uint64_t count,
                               bool floatFrames) {
    const uint64_t runBytes = count * 4;
    if (count == 0 || runBytes / 4 != count || runBytes > data.size())
        return {};
    // Frames are visited by where their runs start, those whose floats share a byte alignment
    // together; within one alignment a byte already read for an earlier run is not read again.
    // A compiled voice stores its frames in that order already, and is read in one pass.
    const auto placeOf = [&](size_t i) {
        const uint64_t start = startOf(i);
        return std::pair<uint64_t, uint64_t>{start % 4, start};
    };
    std::vector<size_t> order;
    bool inOrder = true;
    for (size_t i = 1; i < frameCount && inOrder; ++i)
        inOrder = !(placeOf(i) < placeOf(i - 1));
    if (!inOrder) {
        order.resize(frameCount);
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return placeOf(a) < placeOf(b); });
    }

    const unsigned char* bytes = data.data();
    uint64_t alignment = 4, readTo = 0; // the current alignment and how far it has been read
    for (size_t k = 0; k < frameCount; ++k) {
        const size_t frame = inOrder ? k : order[k];
        const uint64_t start = startOf(frame);
        if (start > data.size() - runBytes)
            continue;
        if (start % 4 != alignment) {
            alignment = start % 4;
            readTo = 0;
        }
        const uint64_t end = start + runBytes;
        if (end <= readTo)
            continue;
        // The first float of this run not yet read: runs of one alignment share a float grid.
        const uint64_t from = std::max(start, readTo);
        const size_t n = static_cast<size_t>((end - from) / 4);
        const size_t hit = firstNonFinite(bytes + from, n);
        if (hit < n) {
            const uint64_t value = (from - start) / 4 + hit;
            return (floatFrames ? "value " + std::to_string(value) + " of frame "
                                : "block scale " + std::to_string(value) + " of frame ") +
                   std::to_string(frame) + (floatFrames ? "'s spectrum" : "");
        }
        readTo = end;
    }
    return {};
}

} // namespace acme
