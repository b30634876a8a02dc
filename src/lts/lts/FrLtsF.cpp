/*
 * Answers 'f', except that a following 'f' in nl1 gives '#'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsF() const {
	if(nl1 == 'f'){
		return '#';
	}else{
		return 'f';
	}
}
