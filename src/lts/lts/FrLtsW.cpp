/*
 * Decides between 'v' and 'w' with nested tests, nl2 == 'g' first.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsW() const {
	if(nl2 == 'g'){
		if(pl2 == '#'){
			if((nl3 == 'm' || nl3 == 'n')){
				return 'v';
			}else{
				if(nl3 == 'o'){
					return 'v';
				}else{
					return 'w';
				}
			}
		}else{
			return 'v';
		}
	}else{
		if(pl3 == 's'){
			if(pl2 == 'h'){
				return 'w';
			}else{
				return 'v';
			}
		}else{
			// With pl3 other than 's', only nl4 'r' together with nl2 'b' still gives 'v'.
			if(nl4 == 'r'){
				if(nl2 == 'b'){
					return 'v';
				}else{
					return 'w';
				}
			}else{
				if(nl3 == 'r'){
					return 'w';
				}else{
					return 'w';
				}
			}
		}
	}
}
