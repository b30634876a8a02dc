#pragma once

// The Atari ST voice ("Gravel") behind the Talker's voice interfaces.

#include <cstddef>
#include <string>

#include "talker/common/talker_base.h"
#include "talker/st/cspeech2.h"
#include "talker/st/stsynth.h"

namespace acme {

// One text line converted to speech-parameter frames.
class TosTalkerData : public TalkerData {
public:
    TosTalkerData();
    ~TosTalkerData() override;

    void convert(const std::string& text) override;
    int getNbChars() override { return static_cast<int>(convertedText.size()); }

    // Text length a reconversion copies without allocating.
    static constexpr std::size_t kReservedTextBytes = 1024;

    const tos::SP* first() const { return firstFrame; }
    const tos::SP* end() const { return endFrame; }

private:
    std::string convertedText;
    tos::stspdata* frameData;
    const tos::SP* firstFrame;
    const tos::SP* endFrame;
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
