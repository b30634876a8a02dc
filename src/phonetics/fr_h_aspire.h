// The beginnings of French words with an h aspiré.
#pragma once

namespace zelvar {

inline constexpr int hAspirWordNb = 475;
extern const char* const hAspirWordStart[hAspirWordNb];

} // namespace zelvar
