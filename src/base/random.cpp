#include "base/random.h"

#include <cstdlib>

namespace zelvar {

void Psrand(unsigned long seed) {
    std::srand(static_cast<unsigned>(seed));
}

double PUrand() {
    return std::rand() * (1.0 / 2147483648.0);
}

float PUrandf() {
    return static_cast<float>(PUrand());
}

double PBrand() {
    return std::rand() * (1.0 / 1073741824.0) - 1.0;
}

float PBrandf() {
    return static_cast<float>(PBrand());
}

} // namespace zelvar
