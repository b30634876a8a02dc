// Locale-independent text to number conversion.
#pragma once

namespace zelvar {

// Value of the number at the start of s: optional white space, sign, digits, a "." or ","
// before the fraction, and an exponent introduced by e, E, d or D. end (may be null) receives
// the position after the text consumed, or s when there was no number. Range problems set
// errno to ERANGE: a value too large becomes 4294967295.0, one too small becomes 0.
double PStrtod(const char* s, const char** end);

// False for a null or empty text; otherwise true when PStrtod consumed the whole text.
bool PStringToDouble(const char* s, double& value);

} // namespace zelvar
