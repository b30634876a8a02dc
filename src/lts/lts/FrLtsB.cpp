/*
 * Gives 'b' the code 'b', 'p' or silent, mainly by the next letter. The first of a doubled 'b' is
 * silent.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsB() const {
	if(nl1 == 'b'){
		return '#';
	}else{
		if(nl1 == 's'){
			if(pl2 == 'o'){
				if(isVowel(nl2)){
					return 'p';
				}else{
					if(pl4 == 'a'){
						return 'b';
					}else{
						return '#';
					}
				}
			}else{
				if(nl2 == 'o'){
					return 'b';
				}else{
					if(nl4 == 'd'){
						return 'p';
					}else{
						return 'b';
					}
				}
			}
		}else{
			if(nl1 == 't'){
				if(nl2 == 'u'){
					return 'p';
				}else{
					if(nl3 == 'n'){
						if(isSoftVowel(nl4)){
							return 'p';
						}else{
							return 'b';
						}
					}else{
						return 'b';
					}
				}
			}else{
				if(nl1 == '#'){
					// A final 'b' is silent when 'l' stands three places back: "plomb" gives '#',
					// "club" gives 'b'.
					if(pl3 == 'l'){
						return '#';
					}else{
						return 'b';
					}
				}else{
					return 'b';
				}
			}
		}
	}
}
