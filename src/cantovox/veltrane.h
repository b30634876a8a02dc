#pragma once
// The first-generation singing synthesizer. It sings the phonemes of the shared phoneme table
// with one compiled voice, building each pitch period the way the generations share (segment
// player, period synthesis, voice database) and joining the periods its own way: the crossfade
// follows the period's own phase through a curve squeezed by the voice's windowSquarify and bent
// by its crossfade shape, and voices never switch pitch groups. A voice's state lives in its
// rendering session from byte 1,024 on, laid out as the second generation's.

#include "cantovox/crossfade_table.h"
#include "cantovox2/cantovox2.h"
#include "sdk/source_plugin.h"

#include <cstdint>
#include <vector>

namespace acme {

class Veltrane : public zelvar::VIMOPluginSDK::SourcePlugin {
public:
    using RenderingSession = zelvar::VIMOPluginSDK::RenderingSession;

    Veltrane() = default;

    void setHost(zelvar::VIMOPluginSDK::Host* h) override;
    int32_t initEx(const char* init, const char* extra) override;
    void startSession(RenderingSession* session, const char* text) override;
    void endSession(RenderingSession* session) override;
    bool render(RenderingSession* session, int32_t frames) override;

    const SpectralAnalysisCv2& voice() const { return synth_.voice(); }
    const std::vector<float>& crossfadeTable() const { return crossfade_; }
    // The EQ fade the database holds at info offset 88 (seconds).
    double eqFade() const { return synth_.voice().reserved88; }

private:
    void phonemeChange(Cantovox2Session& s, float frequency);

    Cantovox2 synth_; // database, glottal bank, transforms and period synthesis
    std::vector<float> crossfade_;
};

} // namespace acme
