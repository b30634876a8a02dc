// The plugin object's life: the host handed on, initialisation, session start.

#include "cantovox/veltrane.h"

#include "base/random.h"
#include "cantovox/crossfade_table.h"

namespace acme {

void Veltrane::setHost(zelvar::VIMOPluginSDK::Host* h) {
    SourcePlugin::setHost(h);
    synth_.setHost(h);
}

// Loads (or, for a "*" file part, compiles) the voice and builds the crossfade curve from the
// voice's own squeeze and shape. Result codes are the shared ones: 1 sung, 6 no usable voice,
// 7 a damaged database, 9 an engine too old, 11 a file that could not be read or written.
int32_t Veltrane::initEx(const char* init, const char* extra) {
    const int32_t result = synth_.initEx(init, extra);
    if (result != 1) {
        crossfade_.clear();
        return result;
    }
    crossfade_ = makeVeltraneCrossfade(voice().windowSquarify, voice().crossfadeShape);
    return 1;
}

void Veltrane::startSession(RenderingSession* rs, const char* text) {
    if (rs == nullptr)
        return;
    // The first of eight draws is spent before the seven ensemble phases are drawn.
    zelvar::PUrand();
    synth_.startSession(rs, text);
}

void Veltrane::endSession(RenderingSession* /*session*/) {}

} // namespace acme
