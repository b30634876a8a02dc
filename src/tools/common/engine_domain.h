// The engine's preference domain, shared by the Audio Unit and the three support tools.
#pragma once

#include <string>

namespace zelvar {

// "com." + vendor + "." + product: the domain of a product's preferences.
std::string getConfigName(const std::string& vendor, const std::string& product);

// The engine's maker and name, in lower case, and the domain built from them.
inline constexpr const char* kEngineMaker = "zelvar";
inline constexpr const char* kEngineName = "vimo";
std::string engineConfigName();

// A vendor or product name that can take part in a domain and a folder path: not empty, no
// "/" or NUL, not "." or "..".
bool isSafeNamePart(const std::string& name);

} // namespace zelvar
