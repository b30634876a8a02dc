/*
 * Gives 'E' whatever the context, so no field is read.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsETR() const {
	return 'E';
}
