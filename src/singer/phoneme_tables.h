#pragma once
// Constant phoneme tables of the singer: nearest stand-ins and default formants per base phoneme.

#include "singer/phoneme_keys.h"

namespace acme {

// 36 strings of 36 characters; see phoneme_tables.cpp.
extern const char* const fallbackProximityArray[36];

// The default formant set of a base identifier; identifiers outside 1 to 35 get the neutral set.
void getDefaultFormantsParsec(int id, SFormants& out);

} // namespace acme
