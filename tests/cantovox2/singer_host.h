#pragma once
// Drives the singer module the way the engine does, for the tests: the module loaded from
// build/plugins, a generated voice written once per test program, sessions rendered block by
// block, and whole runs of "vimo sing" with their WAV read back.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "platform/engine/session_buffer.h"

namespace singer_test {

// A scratch folder for this test program, removed at exit.
const std::string& scratchDir();
// The generated voice database (written on first use).
const std::string& generatedVoicePath();
// A voice of the one vowel "A": every context, the first included, plays its sound at once.
const std::string& singleVowelVoicePath();
// The generated voice with an LPC noise filter on every frame.
const std::string& lpcVoicePath();
std::string singerModulePath();
std::string sequencerModulePath();
std::string tinyDictionaryPath();

// Lyric position of a base phoneme ("A", "m", ...) in the key-mapped form the sequencer sends.
float basePosition(const std::string& symbol);

struct Singer {
    zelvar::engine::EngineHost host;
    std::unique_ptr<zelvar::engine::PluginModule> module;
    std::unique_ptr<zelvar::engine::PluginInstance> instance;
    int32_t status = 0;

    // Loads the module and initialises an instance with the voice.
    explicit Singer(const std::string& voice = generatedVoicePath());
};

// One voice rendered at a constant note frequency and lyric position, in blocks of `block`.
// The streams hold their neutral values unless `setup` changes them (called after the reset).
struct RenderRequest {
    double rate = 48000.0;
    double hz = 220.0;
    float position = 0.0f;
    double seconds = 0.5;
    int block = 256;
    zelvar::Vimo::effect_plugin::LyrebindPData* table = nullptr;
};
std::vector<float> renderVoice(Singer& singer, const RenderRequest& request,
                               void (*setup)(zelvar::engine::SessionBuffer&) = nullptr);

// Runs "vimo sing" with the arguments (the generated voice, tiny dictionary and the built
// modules are added unless given) and reads the WAV it wrote. Exit status in `status`.
struct SingResult {
    int status = -1;
    std::string out, err;
    std::vector<float> samples;
    double rate = 0.0;
};
SingResult runSing(std::vector<std::string> args, const std::string& notes);

} // namespace singer_test
