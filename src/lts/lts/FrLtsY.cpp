#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsY() const {
	if(isVowel(nl1)){
		if(pl1 == 'r'){
			if(isVowel(pl2)){
				return 'j';
			}else{
				return 'i';
			}
		}else{
			if(pl1 == 'l'){
				if(pl4 == '#'){
					return 'j';
				}else{
					return 'i';
				}
			}else{
				if(pl1 == 'h'){
					if(pl2 == 'r'){
						return 'i';
					}else{
						return 'j';
					}
				}else{
					return 'j';
				}
			}
		}
	}else{
		if((nl1 == 'm' || nl1 == 'n')){
			if(isVowel(nl2)){
				if(isVowel(pl1)){
					return '#';
				}else{
					return 'i';
				}
			}else{
				if((nl2 == 'm' || nl2 == 'n')){
					return 'i';
				}else{
					if(pl1 == 'g'){
						return 'i';
					}else{
						if(pl1 == 'k'){
							return 'i';
						}else{
							return IN ;
						}
					}
				}
			}
		}else{
			if(isVowel(pl1)){
				if(pl1 == 'o'){
					return 'j';
				}else{
					if(pl2 == 'p'){
						return 'i';
					}else{
						return '#';
					}
				}
			}else{
				if(nl1 == 'h'){
					if(isSoftVowel(nl2)){
						return 'j';
					}else{
						return 'i';
					}
				}else{
					if(nl1 == 'w'){
						return 'j';
					}else{
						return 'i';
					}
				}
			}
		}
	}
}
