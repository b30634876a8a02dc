/*
 * Picks 'E' or 'e' from the surrounding context fields through a fixed decision tree that changes
 * no state. Three contexts lead to 'E'; the rest give 'e'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsEAG() const {
	if(nl2 == 'e'){
		if(isSoftVowel(nl4)){
			if(pl2 == EAG){
				return 'E';
			}else{
				if(nl1 == 'd'){
					return 'E';
				}else{
					return 'e';
				}
			}
		}else{
			if(nl1 == 'i'){
				if(nl3 == 'z'){
					return 'e';
				}else{
					return 'e';
				}
			}else{
				if(pl1 == 'h'){
					return 'e';
				}else{
					return 'e';
				}
			}
		}
	}else{
		// Reached only when nl2 is not 'e'; 'E' then needs nl3 'e', nl4 'm' and pl2 EAG together.
		if(nl3 == 'e'){
			if(nl4 == 'm'){
				if(pl2 == EAG){
					return 'E';
				}else{
					return 'e';
				}
			}else{
				if(pl3 == 'd'){
					return 'e';
				}else{
					return 'e';
				}
			}
		}else{
			if(pl1 == 'k'){
				if(pl3 == 'u'){
					return 'e';
				}else{
					return 'e';
				}
			}else{
				if(isVowel(nl2)){
					return 'e';
				}else{
					return 'e';
				}
			}
		}
	}
}
