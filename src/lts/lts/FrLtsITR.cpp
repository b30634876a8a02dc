#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsITR() const {
	if(isVowel(nl1)){
		if(nl3 == '#'){
			if(nl2 == 's'){
				if(pl2 == 'l'){
					return 'j';
				}else{
					return 'i';
				}
			}else{
				return 'j';
			}
		}else{
			return 'j';
		}
	}else{
		if(nl1 == '#'){
			return 'j';
		}else{
			if(nl1 == 'l'){
				if(pl2 == '#'){
					return 'i';
				}else{
					return 'j';
				}
			}else{
				if(nl2 == '#'){
					if(pl1 == 'u'){
						if(nl1 == 'r'){
							return 'i';
						}else{
							return 'j';
						}
					}else{
						return 'i';
					}
				}else{
					if(isSoftVowel(pl1)){
						return 'j';
					}else{
						return 'i';
					}
				}
			}
		}
	}
}
