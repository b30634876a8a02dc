// Preference domains and the names in them, as the three support tools handle them.
#pragma once

#include <string>

#include "base/engine_domain.h"

namespace zelvar {

// "com." + vendor + "." + product: the domain of a product's preferences.
std::string getConfigName(const std::string& vendor, const std::string& product);

// The engine's own domain, kEngineDomain.
std::string engineConfigName();

// A vendor or product name that can take part in a domain and a folder path: not empty, no
// "/" or NUL, not "." or "..".
bool isSafeNamePart(const std::string& name);

} // namespace zelvar
