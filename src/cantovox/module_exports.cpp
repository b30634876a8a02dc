// The module's four exports.
#include "sdk/module_exports.h"
#include "cantovox/module_info.h"
#include "cantovox/veltrane.h"

namespace {

const zelvar::VIMOPluginSDK::ModuleDescription kCantovox{acme::kCantovoxPluginId, "Cantovox",
                                                         zelvar::VIMOPluginSDK::kSourcePlugin};

} // namespace

// Both arguments are taken by name, so the description has to stand above this line with its id
// defined.
ZV_VIMO_MODULE(acme::Veltrane, kCantovox)
