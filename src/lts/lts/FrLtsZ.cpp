/*
 * Picks '#', 's', 'z', 'd' or TS by nested tests, splitting on nl1 into '#', 'z' and the rest. 'd'
 * comes only from the 'z' group and TS only from the last one.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsZ() const {
	if(nl1 == '#'){
		if(pl1 == 'e'){
			if(pl4 == '#'){
				if(pl2 == 'f'){
					return 'z';
				}else{
					return '#';
				}
			}else{
				if(pl4 == 'k'){
					return '#';
				}else{
					return '#';
				}
			}
		}else{
			if(pl2 == 'r'){
				return 's';
			}else{
				if(isSoftVowel(pl4)){
					return 's';
				}else{
					if(pl1 == 't'){
						return 's';
					}else{
						return 'z';
					}
				}
			}
		}
	}else{
		if(nl1 == 'z'){
			if(pl4 == 'p'){
				return 'd';
			}else{
				if(isSoftVowel(pl1)){
					return '#';
				}else{
					return '#';
				}
			}
		}else{
			// For pl1 't', 'z' needs a vowel pl2, nl2 'r' and a non-vowel nl3 together; any other
			// mix gives 's'.
			if(pl1 == 't'){
				if(isVowel(pl2)){
					if(nl2 == 'r'){
						if(isVowel(nl3)){
							return 's';
						}else{
							return 'z';
						}
					}else{
						return 's';
					}
				}else{
					return 's';
				}
			}else{
				if(pl1 == 's'){
					return TS ;
				}else{
					return 'z';
				}
			}
		}
	}
}
