#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsB() const {
	if(nl1 == 'b'){
		return '#';
	}else{
		if(nl2 == '#'){
			if(isVowel(nl1)){
				return 'b';
			}else{
				if(pl3 == 'l'){
					return '#';
				}else{
					return 'b';
				}
			}
		}else{
			return 'b';
		}
	}
}
