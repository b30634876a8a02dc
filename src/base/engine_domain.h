// The engine's preference domain ("com." + maker + "." + product, in lower case): the Audio
// Unit reads where the engine lies from it, and the support tools keep the product list in it.
#pragma once

namespace zelvar {

inline constexpr const char* kEngineDomain = "com.zelvar.vimo";

} // namespace zelvar
