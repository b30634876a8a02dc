// The module's four exports.
#include "sdk/module_exports.h"
#include "lyrebind/lyrebind_plugin.h"
#include "lyrebind/module_info.h"

namespace {

// The literal 3 in kLyrebind counts these entries, so adding or removing one means changing both.
constexpr int32_t kBlockTypes[] = {
    zelvar::Vimo::effect_plugin::kLyricTextBlock,
    zelvar::Vimo::effect_plugin::kPhoneticTextBlock,
    zelvar::Vimo::effect_plugin::kPhonemeTableBlock,
};

const zelvar::VIMOPluginSDK::ModuleDescription kLyrebind{
    acme::kLyrebindPluginId, "Lyrebind", zelvar::VIMOPluginSDK::kEffectPlugin, kBlockTypes, 3};

} // namespace

// Stands after kLyrebind and outside the unnamed namespace, since it names both the class and the
// description.
ZV_VIMO_MODULE(acme::LyrebindPlugin, kLyrebind)
