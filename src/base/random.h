// The process-wide random generator: the C library's rand() sequence for a seed, drawn without a
// lock, since the singers draw from it on the audio thread per pitch period.
#pragma once

namespace zelvar {

// Seeds the generator with the seed truncated to 32 bits (0 counts as 1, as for srand). Every
// thread then draws the sequence rand() gives after srand with that seed, from a state of its
// own; a thread that draws before any seed starts as rand() does without one.
void Psrand(unsigned long seed);
// rand() * 2^-31, in [0, 1).
double PUrand();
// PUrand rounded to float (can round up to 1.0).
float PUrandf();
// rand() * 2^-30 - 1, in [-1, 1).
double PBrand();
// PBrand rounded to float.
float PBrandf();
// count values of PBrandf into out: the values count calls would return, in the same order.
void PBrandfFill(float* out, int count);
// Moves the sequence on by count draws, as count calls of any of the above would.
void Pskip(int count);

} // namespace zelvar
