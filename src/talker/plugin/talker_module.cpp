// The module's four exports: one instrument plugin, the Talker.
#include "sdk/module_exports.h"
#include "talker/plugin/talker_plugin.h"

namespace {

// The shared blocks the Talker works with: the lyric text it speaks and the phoneme table it
// rewrites from that text's syllables.
constexpr int32_t kTalkerBlockTypes[] = {zelvar::Vimo::effect_plugin::kLyricTextBlock,
                                         zelvar::Vimo::effect_plugin::kPhonemeTableBlock};

const zelvar::VIMOPluginSDK::ModuleDescription kTalkerModule = {
    "com.zelvar.vimo.Talker", "Talker", zelvar::VIMOPluginSDK::kInstrumentPlugin, kTalkerBlockTypes,
    2};

} // namespace

ZV_VIMO_MODULE(acme::TalkerPlugin, kTalkerModule)
