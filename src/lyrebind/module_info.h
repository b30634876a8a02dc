// The identity the module gives the engine.
#pragma once

namespace acme {

inline constexpr char kLyrebindPluginId[] = "com.zelvar.lyrebind";

} // namespace acme
