/*
 * Returns '#' before another 'k', so a doubled 'k' yields one 'k'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsK() const {
	if(nl1 == 'k'){
		return '#';
	}else{
		return 'k';
	}
}
