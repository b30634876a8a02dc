/*
 * Builds preference domain names, such as com.acme.organ from acme and organ, and tests whether a
 * name can be part of one.
 */
#include "tools/common/engine_domain.h"

namespace zelvar {

std::string getConfigName(const std::string& vendor, const std::string& product) {
    return "com." + vendor + "." + product;
}

std::string engineConfigName() {
    return kEngineDomain;
}

bool isSafeNamePart(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace zelvar
