#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsW() const {
	if(nl2 == 'g'){
		if(pl3 == '#'){
			return 'v';
		}else{
			return 'w';
		}
	}else{
		return 'w';
	}
}
