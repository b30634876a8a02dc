// The identity the module gives the engine.
#pragma once

namespace acme {

inline constexpr char kCantovox2PluginId[] = "com.zelvar.cantovox2";

} // namespace acme
