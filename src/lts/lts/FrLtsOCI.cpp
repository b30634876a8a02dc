/*
 * Chooses between 'o' and 'O' from the neighbouring characters; 'O' is possible only with pl1 'h',
 * as the paths for other pl1 values all end in 'o'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsOCI() const {
	if(pl1 == 'h'){
		if(nl1 == 't'){
			// Both '#' and a non-vowel in nl4 give 'o'; a vowel there gives 'O'.
			if(nl4 == '#'){
				return 'o';
			}else{
				if(isVowel(nl4)){
					return 'O';
				}else{
					return 'o';
				}
			}
		}else{
			if(pl4 == '#'){
				if(nl1 == 'p'){
					return 'O';
				}else{
					return 'o';
				}
			}else{
				if(nl3 == 'r'){
					return 'o';
				}else{
					return 'O';
				}
			}
		}
	}else{
		if(pl1 == 'r'){
			if((pl3 == 'm' || pl3 == 'n')){
				if(nl3 == 'u'){
					return 'o';
				}else{
					return 'o';
				}
			}else{
				if(isVowel(pl4)){
					return 'o';
				}else{
					return 'o';
				}
			}
		}else{
			if(pl2 == 'e'){
				if(isVowel(nl2)){
					return 'o';
				}else{
					return 'o';
				}
			}else{
				if(pl4 == 'v'){
					return 'o';
				}else{
					return 'o';
				}
			}
		}
	}
}
