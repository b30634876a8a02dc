/*
 * Gives ATR the code 'E' whatever letters stand around it.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsATR() const {
	return 'E';
}
