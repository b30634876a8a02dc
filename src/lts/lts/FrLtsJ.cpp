/*
 * Returns 'Z' in most contexts and 'j' in a few, chiefly when nl3 is 's'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsJ() const {
	if(nl3 == 's'){
		if(pl1 == '#'){
			// 'j' results when nl1 'a' and nl2 's' are both present or both absent; exactly one of
			// them gives 'Z'.
			if(nl2 == 's'){
				if(nl1 == 'a'){
					return 'j';
				}else{
					return 'Z';
				}
			}else{
				if(nl1 == 'a'){
					return 'Z';
				}else{
					return 'j';
				}
			}
		}else{
			if(pl4 == 'k'){
				return 'j';
			}else{
				return 'Z';
			}
		}
	}else{
		if(pl1 == 'd'){
			if(nl2 == 'r'){
				if(pl4 == 'r'){
					return 'j';
				}else{
					return 'Z';
				}
			}else{
				if(pl4 == 's'){
					return 'Z';
				}else{
					return 'Z';
				}
			}
		}else{
			if(nl2 == 'd'){
				if(nl1 == 'o'){
					return 'Z';
				}else{
					return 'Z';
				}
			}else{
				if(nl1 == OCI){
					return 'Z';
				}else{
					return 'Z';
				}
			}
		}
	}
}
