/*
 * Speaks lines of text: a reader callback fills a line with frames, and the talker turns them into
 * samples at the host's rate. setLine hands the frames to the render loop. generate sets the voice
 * controls and pulls blocks through the repackager, whose source, SubRender, takes samples from
 * the loop and applies the gain. The gain starts at zero, so a line is heard only after key(true),
 * and initEx must have succeeded first or generate writes silence.
 */
#include "talker/mac/macintalk_talker.h"

#include <cmath>
#include <new>

namespace acme {

void MacintalkTalkerData::convert(const std::string& text) {
    if (text == lastText)
        return;
    if (readerEntry != nullptr)
        readerEntry(readerContext, text, kSetting1, kSetting2, kSetting3, *this);
    lastText = text;
}

bool MacintalkTalkerData::reserveRoom(size_t textBytes, size_t frames) noexcept {
    try {
        lastText.reserve(textBytes);
        frameList.reserve(frames);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

MacintalkTalker::~MacintalkTalker() {
    delete repackager;
    delete provider;
}

bool MacintalkTalker::initEx() {
    provider = new (std::nothrow) SpeexProvider();
    repackager = new (std::nothrow) Repackager<float>(1, kBlock);
    if (provider == nullptr || repackager == nullptr || !repackager->ready())
        return false;
    repackager->setProvider(provider);
    repackager->setSource(this, 0);
    return true;
}

// Scales the pitch period, so a smaller result is a higher voice: 0 gives 0.5, 1200 gives 0.25 (an
// octave up) and -1200 gives 1.
float MacintalkTalker::pitchFactorOf(float cents) {
    return 0.5f * std::pow(0.5f, cents * 0.00083333335f);
}

// The middle position, 0.5, gives 1; 0 gives 4 and 1 gives 0.25.
float MacintalkTalker::lengthFactorOf(float cc12) {
    return std::pow(0.5f, (cc12 - 0.5f) * 4.0f);
}

void MacintalkTalker::setSampleRate(double rate) {
    if (!std::isfinite(rate) || rate < 1.0 || rate > 4.0e9)
        return;
    hostRate = rate;
    if (provider == nullptr || repackager == nullptr)
        return;
    provider->init(1, MacintalkRenderLoop::kSampleRate, static_cast<size_t>(rate), 0, 1);
    repackager->setProvider(provider);
}

void MacintalkTalker::key(bool on) {
    if (on) {
        released = false;
        gain = 1.0f;
    } else {
        released = true;
    }
}

// The line must be a non-null MacintalkTalkerData. The loop keeps a pointer into its frameList, so
// the list must not move or be freed while the line plays.
void MacintalkTalker::setLine(TalkerData* line) {
    auto* mac = static_cast<MacintalkTalkerData*>(line);
    voiceLoop.setInitialState(mac);
    voiceLoop.init();
}

void MacintalkTalker::textHasChanged() {
    released = true;
    gain = 0.0f;
}

void MacintalkTalker::generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* /*events*/,
                               int frames, int /*offset*/, const TalkerCCs& ccs) {
    if (frames < 1 || samples == nullptr)
        return;
    voiceLoop.pitchFactor = pitchFactorOf(ccs.pitch);
    voiceLoop.intonationDepth = intonationDepthOf(ccs.cc111);
    voiceLoop.lengthFactor = lengthFactorOf(ccs.cc12);
    if (repackager == nullptr || !repackager->ready()) {
        for (int i = 0; i < frames; ++i)
            samples[i] = 0.0f;
        return;
    }
    float* write = samples;
    int m = frames;
    while (m > 0) {
        const int n = m < kBlock ? m : kBlock;
        float* rows[1] = {write};
        repackager->pullFrames(rows, static_cast<size_t>(n));
        write += n;
        m -= n;
    }
}

void MacintalkTalker::SubRender(float** channels, size_t count, long /*sourceArg*/) {
    float* out = channels[0];
    if (gain <= 0.0f) {
        for (size_t i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        float s =
            static_cast<float>(static_cast<int>(voiceLoop.renderLoop()) - 128) * 0.0009765625f;
        if (released) {
            s *= gain;
            // 1/256 a sample, so a full gain fades out over 256 samples.
            gain -= 0.00390625f;
            if (!(gain > 0.0f))
                gain = 0.0f;
        }
        out[i] = s;
    }
}

} // namespace acme
