// The module's four exports.
#include "sdk/module_exports.h"
#include "cantovox2/cantovox2.h"
#include "cantovox2/module_info.h"

namespace {

const zelvar::VIMOPluginSDK::ModuleDescription kCantovox2{acme::kCantovox2PluginId, "Cantovox 2",
                                                          zelvar::VIMOPluginSDK::kSourcePlugin};

} // namespace

ZV_VIMO_MODULE(acme::Cantovox2, kCantovox2)
