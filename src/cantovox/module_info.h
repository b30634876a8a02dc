// The identity the first-generation module gives the engine.
#pragma once

namespace acme {

inline constexpr char kCantovoxPluginId[] = "com.zelvar.cantovox";

} // namespace acme
