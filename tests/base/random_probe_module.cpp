// A module that draws from the base library's generators, loaded by the test the way the engine
// loads a singer: its own copy of them, reached from threads the module never saw.
#include "base/random.h"

extern "C" __attribute__((visibility("default"))) void zvProbeSeed(unsigned long seed) {
    zelvar::Psrand(seed);
}

extern "C" __attribute__((visibility("default"))) double zvProbeDraw() {
    return zelvar::PUrand();
}

// As a voice draws: a stream started on the process-wide seed, then count values of it.
extern "C" __attribute__((visibility("default"))) void zvProbeVoiceDraws(float* out, int count) {
    zelvar::RandomStream voice(zelvar::PsrandSeed());
    voice.brandfFill(out, count);
}
