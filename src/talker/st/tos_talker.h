#pragma once

// The Atari ST voice ("Gravel") behind the Talker's voice interfaces.

#include <cstddef>
#include <string>

#include "talker/common/talker_base.h"
#include "talker/mac/talker_engine.h"
#include "talker/st/cspeech2.h"
#include "talker/st/stsynth.h"

namespace acme {

class TosLineRoom;

// One text line converted to speech-parameter frames.
//
// Lines are reconverted on the audio thread, so each has, from its creation, room for its frames
// and for the longest line a lyric block can hold. That room is mapped zero pages: a line that is
// never spoken costs no memory traffic, which keeps the start of a 128-line voice short.
class TosTalkerData : public TalkerData {
public:
    // A line with a mapping of its own.
    TosTalkerData();
    // A line in place `index` of a voice's shared room, which must outlive it.
    TosTalkerData(TosLineRoom& room, std::size_t index);
    ~TosTalkerData() override;
    TosTalkerData(const TosTalkerData&) = delete;
    TosTalkerData& operator=(const TosTalkerData&) = delete;

    // False when the line's room could not be had; such a line converts nothing.
    bool ready() const { return pages != nullptr; }

    void convert(const std::string& text) override;
    int getNbChars() override { return static_cast<int>(textLength); }

    // The longest line kept: a lyric block's text area less its closing NUL. Longer text is
    // cut at this length.
    static constexpr std::size_t kLongestLine = 32255;

    std::string convertedText() const { return text ? std::string(text, textLength) : ""; }
    const tos::SP* first() const { return firstFrame; }
    const tos::SP* end() const { return endFrame; }

    struct Storage;

private:
    void* pages = nullptr;
    bool ownsPages = false;
    Storage* storage = nullptr; // made over `pages` at the first conversion
    tos::stspdata* frameData = nullptr;
    char* text = nullptr;
    std::size_t textLength = 0;
    // A line never converted plays nothing: both are null.
    const tos::SP* firstFrame = nullptr;
    const tos::SP* endFrame = nullptr;
};

// The room of a voice's lines in one mapping: mapping and unmapping 128 lines one by one costs
// more than all the rest of a short run, as each unmapping flushes the address translations.
class TosLineRoom : public TalkerEngine {
public:
    explicit TosLineRoom(std::size_t lines);
    ~TosLineRoom() override;

    // False when the mapping could not be had.
    bool ready() const { return pages != nullptr; }
    std::size_t lines() const { return count; }
    // The start of place `index`, below lines(); each place starts on a page of its own.
    void* place(std::size_t index) const;

private:
    std::size_t count;
    std::size_t stride;
    void* pages = nullptr;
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
