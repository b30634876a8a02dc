#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsZ() const {
	if(pl1 == 'e'){
		if(isVowel(nl1)){
			return 'z';
		}else{
			if(pl4 == 'z'){
				if((pl2 == 'm' || pl2 == 'n')){
					return 'z';
				}else{
					return '#';
				}
			}else{
				if(pl3 == 'g'){
					return '#';
				}else{
					if(pl4 == 'c'){
						if(pl2 == 'n'){
							if(pl3 == 'o'){
								return 'z';
							}else{
								return '#';
							}
						}else{
							return '#';
						}
					}else{
						return '#';
					}
				}
			}
		}
	}else{
		if(pl1 == 't'){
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
			return 'z';
		}
	}
}
