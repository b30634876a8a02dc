#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsOCI() const {
	return 'o';
}
