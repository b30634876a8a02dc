/*
 * Turns lines of text into speech frames and plays them through the synthesiser 16 samples at a
 * time. TosTalkerData converts into mapped pages, its own or a place in a TosLineRoom, and setLine
 * hands the resulting frame range to the synthesiser. generate applies the controls and fills the
 * host's buffer, keeping the unused tail of a block for the next call. The release gain starts at
 * 0, so nothing sounds until key(true).
 */
#include "talker/st/tos_talker.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace acme {

struct TosTalkerData::Storage {
    tos::stspdata frames;
    char text[kLongestLine + 1]; // NUL-terminated for the converter
};

namespace {

constexpr std::size_t kPage = 4096;

// Rounds up to whole pages: 4097 bytes become 8192, while 4096 stay 4096.
std::size_t wholePages(std::size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

void* mapZeroPages(std::size_t bytes) {
    void* pages =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null, so it is turned into the null that callers test for.
    return pages == MAP_FAILED ? nullptr : pages;
}

} // namespace

TosLineRoom::TosLineRoom(std::size_t lines)
    : count(lines), stride(wholePages(sizeof(TosTalkerData::Storage))) {
    // mmap refuses a length of 0, so a room for no lines keeps pages null.
    if (count > 0)
        pages = mapZeroPages(count * stride);
}

TosLineRoom::~TosLineRoom() {
    if (pages != nullptr)
        ::munmap(pages, count * stride);
}

void* TosLineRoom::place(std::size_t index) const {
    return pages == nullptr || index >= count ? nullptr
                                              : static_cast<char*>(pages) + index * stride;
}

TosTalkerData::TosTalkerData() : pages(mapZeroPages(sizeof(Storage))), ownsPages(true) {}

TosTalkerData::TosTalkerData(TosLineRoom& room, std::size_t index) : pages(room.place(index)) {}

TosTalkerData::~TosTalkerData() {
    // Storage lies inside the mapping, so its destructor has to run before munmap.
    if (storage != nullptr)
        storage->~Storage();
    if (ownsPages && pages != nullptr)
        ::munmap(pages, sizeof(Storage));
}

void TosTalkerData::convert(const std::string& newText) {
    if (pages == nullptr)
        return;
    if (storage == nullptr) {
        // Made over the fresh pages, which are zero, at the first conversion: the frame list
        // starts zero-filled without a byte being written, and a line never spoken touches none
        // of its pages.
        storage = new (pages) Storage;
        frameData = &storage->frames;
        frameData->framesAreZero();
        text = storage->text;
    }
    const std::size_t length = std::min(newText.size(), kLongestLine);
    // Unchanged text keeps its frames. A first text that is empty also ends here, leaving both
    // frame pointers null.
    if (length == textLength && std::memcmp(newText.data(), text, length) == 0)
        return;
    std::memcpy(text, newText.data(), length);
    text[length] = '\0';
    textLength = length;
    firstFrame = frameData->txt2sp(text);
    const tos::SP* e = firstFrame;
    const tos::SP* const stop = frameData->sp + tos::kFrameRoom;
    while (e < stop && e->w[tos::kSpPitch] != 0)
        ++e; // one past the -1 end frame
    endFrame = e;
}

void TosTalker::setLine(TalkerData* line) {
    pendingSamples = 0;
    synth.reset();
    // The Talker hands this voice only its own lines.
    auto* tos_line = static_cast<TosTalkerData*>(line);
    if (tos_line != nullptr)
        synth.setsp(tos_line->first(), tos_line->end(), false);
}

void TosTalker::key(bool on) {
    if (on) {
        releaseGain = 1.0f;
        releasing = false;
    } else {
        releasing = true;
    }
}

void TosTalker::textHasChanged() {
    releasing = true;
    // Gain 0 silences the voice at once, without the fade of key(false), until the next key(true).
    releaseGain = 0;
    pendingSamples = 0;
}

void TosTalker::render_chunk(float* out, bool silent) {
    if (silent || synth.current() == nullptr || synth.current() >= synth.end_frame() ||
        synth.done()) {
        std::fill(out, out + 16, 0.0f);
        return;
    }
    synth.synth16(out);
    for (int i = 0; i < 16; ++i) {
        out[i] *= 0.25f;
        // Gain drops by 1/256 a sample: a block starting at 1 ends at 241/256 and the next starts
        // at 240/256, so a full release lasts 256 samples.
        if (releasing)
            out[i] *= std::max(0.0f, releaseGain - static_cast<float>(i) / 256.0f);
    }
    if (releasing)
        releaseGain = std::max(0.0f, releaseGain - 16.0f / 256.0f);
}

namespace {
// std::clamp lets NaN through, and converting NaN to int is undefined, so controls pass through
// here first.
float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
} // namespace

void TosTalker::generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents*, int frames, int,
                         const TalkerCCs& ccs) {
    if (samples == nullptr || frames <= 0)
        return;
    // Without a usable host rate the voice stays silent rather than stall the audio thread.
    const bool rateOk = tos::usable_rate(sampleRate);
    if (rateOk) {
        const float cents = finite_or(ccs.pitch, 0.0f);
        const float cc12 = std::clamp(finite_or(ccs.cc12, 0.5f), 0.0f, 1.0f);
        const float cc111 = std::clamp(finite_or(ccs.cc111, 0.5f), 0.0f, 1.0f);
        synth.set_outfs(static_cast<float>(sampleRate));
        synth.pitch_scale_on = true;
        synth.pitch_factor = std::pow(0.5f, cents / 1200.0f);
        synth.pitch_depth = 2.0f * cc111;
        // cc12 of 0 gives factor 4 and 316 ticks, 0.5 gives 79 ticks, and 1 gives factor 0.25 and
        // 20 ticks.
        const float rateFactor = std::pow(0.5f, (cc12 - 0.5f) * 4.0f);
        synth.set_rate(static_cast<int>(std::floor(0.5f + rateFactor * 79.0f)));
    }
    const bool silent = releaseGain == 0 || !rateOk;
    int written = 0;
    while (written < frames) {
        // With 20 frames and nothing pending, 16 go straight out, a block is rendered into chunk
        // and 4 are taken; the next call starts at chunk[4].
        if (pendingSamples > 0) {
            samples[written++] = chunk[16 - pendingSamples];
            --pendingSamples;
        } else if (frames - written >= 16) {
            render_chunk(samples + written, silent);
            written += 16;
        } else {
            render_chunk(chunk, silent);
            pendingSamples = 16;
        }
    }
}

} // namespace acme
