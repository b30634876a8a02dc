/*
 * Chooses between 'E' and 'e' by walking a fixed tree over the context fields, leaving the object
 * unchanged. 'E' is the general answer.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsECI() const {
	if(pl3 == 'e'){
		if(pl1 == 'r'){
			if(pl4 == 'r'){
				if(nl1 == 'c'){
					return 'E';
				}else{
					return 'E';
				}
			}else{
				if(nl2 == 'e'){
					return 'E';
				}else{
					return 'E';
				}
			}
		}else{
			// The single path to 'e': pl3 'e' and pl2 'b', with pl1 not 'r', since 'r' was
			// answered above.
			if(pl2 == 'b'){
				return 'e';
			}else{
				if((pl1 == 'm' || pl1 == 'n')){
					return 'E';
				}else{
					return 'E';
				}
			}
		}
	}else{
		if(nl2 == 'e'){
			if(pl3 == 'p'){
				if(isVowel(nl3)){
					return 'E';
				}else{
					return 'E';
				}
			}else{
				if(nl3 == 'z'){
					return 'E';
				}else{
					return 'E';
				}
			}
		}else{
			if(nl1 == 't'){
				if(pl2 == 'q'){
					return 'E';
				}else{
					return 'E';
				}
			}else{
				if(pl1 == 'r'){
					return 'E';
				}else{
					return 'E';
				}
			}
		}
	}
}
