/*
 * Gives '#' when pl1 is 'o', otherwise 'y'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsUGR() const {
	if(pl1 == 'o'){
		return '#';
	}else{
		return 'y';
	}
}
