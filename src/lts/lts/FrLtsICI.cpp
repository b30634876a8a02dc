#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsICI() const {
	if(pl1 == 'a'){
		return '#';
	}else{
		if(pl1 == 'o'){
			return 'a';
		}else{
			return 'i';
		}
	}
}
