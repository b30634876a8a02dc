// The process-wide C random generator, shared by every user in the process.
#pragma once

namespace zelvar {

// Seeds the generator with the seed truncated to 32 bits.
void Psrand(unsigned long seed);
// rand() * 2^-31, in [0, 1).
double PUrand();
// PUrand rounded to float (can round up to 1.0).
float PUrandf();
// rand() * 2^-30 - 1, in [-1, 1).
double PBrand();
// PBrand rounded to float.
float PBrandf();

} // namespace zelvar
