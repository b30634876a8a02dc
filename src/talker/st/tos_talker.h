#pragma once

// The Atari ST voice ("Gravel") behind the Talker's voice interfaces.

#include <cstddef>
#include <string>

#include "talker/common/talker_base.h"
#include "talker/st/cspeech2.h"
#include "talker/st/stsynth.h"

namespace acme {

// One text line converted to speech-parameter frames.
//
// Lines are reconverted on the audio thread, so each owns, from its creation, room for its frames
// and for the longest line a lyric block can hold. That room is mapped zero pages: a line that is
// never spoken costs no memory traffic, which keeps the start of a 128-line voice short.
class TosTalkerData : public TalkerData {
public:
    TosTalkerData();
    ~TosTalkerData() override;
    TosTalkerData(const TosTalkerData&) = delete;
    TosTalkerData& operator=(const TosTalkerData&) = delete;

    // False when the line's room could not be had; such a line converts nothing.
    bool ready() const { return storage != nullptr; }

    void convert(const std::string& text) override;
    int getNbChars() override { return static_cast<int>(textLength); }

    // The longest line kept: a lyric block's text area less its closing NUL. Longer text is
    // cut at this length.
    static constexpr std::size_t kLongestLine = 32255;

    std::string convertedText() const { return {text, textLength}; }
    const tos::SP* first() const { return firstFrame; }
    const tos::SP* end() const { return endFrame; }

private:
    struct Storage;
    Storage* storage = nullptr;
    tos::stspdata* frameData = nullptr;
    char* text = nullptr;
    std::size_t textLength = 0;
    const tos::SP* firstFrame = nullptr;
    const tos::SP* endFrame = nullptr;
};

// Plays the line chosen at a phrase start through the synthesiser at the host's rate.
class TosTalker : public TalkerBase {
public:
    TosTalker() = default;

    void generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* events, int frames,
                  int offset, const TalkerCCs& ccs) override;
    void setSampleRate(double rate) override { sampleRate = rate; }
    void key(bool on) override;
    void setLine(TalkerData* line) override;
    void textHasChanged() override;

    const tos::stsynth& synthesiser() const { return synth; }

private:
    void render_chunk(float* out, bool silent);

    tos::stsynth synth;
    int pendingSamples = 0;
    float chunk[16] = {};
    float releaseGain = 0;
    bool releasing = false;
    double sampleRate = 0;
};

} // namespace acme
