/*
 * Gives '#' when isVowel accepts pl1, and 'y' otherwise.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsUCI() const {
	if(isVowel(pl1)){
		return '#';
	}else{
		return 'y';
	}
}
