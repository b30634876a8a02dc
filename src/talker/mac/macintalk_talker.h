// The MacinTalk voice ("Amber"): a line holds the frames the emulated reader made of its text;
// the engine plays a line through the render loop at 22,050 Hz and the Speex stage at the host
// rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "talker/common/talker_base.h"
#include "talker/mac/render_loop.h"
#include "talker/mac/sample_rate.h"

namespace acme {

class MacintalkTalkerData : public TalkerData {
public:
    using ReaderEntry = bool (*)(void* context, const std::string& text, unsigned long setting1,
                                 unsigned long setting2, unsigned long setting3,
                                 MacintalkTalkerData& line);

    // Runs the reader only when the text differs from the last one converted.
    void convert(const std::string& text) override;
    int getNbChars() override { return static_cast<int>(lastText.size()); }
    // Takes room for a text of textBytes and a list of `frames` records before the line is first
    // spoken: a conversion that fits allocates nothing. False when memory runs out.
    bool reserveRoom(size_t textBytes, size_t frames) noexcept;

    static constexpr unsigned long kSetting1 = 144;
    static constexpr unsigned long kSetting2 = 128;
    static constexpr unsigned long kSetting3 = 0;

    std::string lastText;
    ReaderEntry readerEntry = nullptr;
    void* readerContext = nullptr;
    std::vector<MacintalkFormantFrame> frameList;
    uint16_t keptValue = 0;
    uint16_t frameDivisor = 0;
    uint16_t decaySelect = 0;
};

class MacintalkTalker : public TalkerBase, public SRCSubRenderer<float> {
public:
    static constexpr int kBlock = 256;

    MacintalkTalker() = default;
    ~MacintalkTalker() override;

    // Builds the output stage; false when memory runs out.
    bool initEx();

    void generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* events, int frames,
                  int offset, const TalkerCCs& ccs) override;
    // Rates that are not finite or below 1 Hz are ignored.
    void setSampleRate(double rate) override;
    void key(bool on) override;
    void setLine(TalkerData* line) override;
    void textHasChanged() override;
    void SubRender(float** channels, size_t count, long sourceArg) override;

    // The three controls as generate sets them.
    static float pitchFactorOf(float cents);
    static float intonationDepthOf(float cc111) { return 2.0f * cc111; }
    static float lengthFactorOf(float cc12);

    const MacintalkRenderLoop& renderLoop() const { return voiceLoop; }
    float currentGain() const { return gain; }
    double rate() const { return hostRate; }

private:
    float gain = 0.0f;
    bool released = false;
    SpeexProvider* provider = nullptr;
    Repackager<float>* repackager = nullptr;
    double hostRate = 0;
    MacintalkRenderLoop voiceLoop;
};

} // namespace acme
