/*
 * Returns 's', or '#' when pl1 is already an 's'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsCCE() const {
	if(pl1 == 's'){
		return '#';
	}else{
		return 's';
	}
}
