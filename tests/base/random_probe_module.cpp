// A module that draws from the base library's generator, loaded by the test the way the engine
// loads a singer: its own copy of the generator, reached from threads the module never saw.
#include "base/random.h"

extern "C" __attribute__((visibility("default"))) void zvProbeSeed(unsigned long seed) {
    zelvar::Psrand(seed);
}

extern "C" __attribute__((visibility("default"))) double zvProbeDraw() {
    return zelvar::PUrand();
}
