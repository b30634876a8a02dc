/*
 * Returns '2', '9' or 'O' from the neighbouring characters, with nl1 'h' tested first so that it
 * overrides the rest.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsOTR() const {
	if(nl1 == 'h'){
		return '2';
	}else{
		if(nl2 == '#'){
			if(pl4 == 'g'){
				if((pl3 == 'm' || pl3 == 'n')){
					return 'O';
				}else{
					return '9';
				}
			}else{
				return 'O';
			}
		}else{
			if(pl1 == 'h'){
				return '9';
			}else{
				if(pl4 == '#'){
					return '2';
				}else{
					return '9';
				}
			}
		}
	}
}
