/*
 * Decides between 'i' and 'j' by splitting first on a vowel in nl1, then on pl1 and on '#' near
 * either end of the context.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsITR() const {
	if(isVowel(nl1)){
		// Before a vowel, 'i' needs '#' in nl3; otherwise 'j' is returned at once.
		if(nl3 == '#'){
			if(pl1 == 'u'){
				if(isSoftVowel(nl1)){
					return 'i';
				}else{
					return 'j';
				}
			}else{
				if(pl2 == 'h'){
					if(nl2 == '#'){
						return 'j';
					}else{
						return 'i';
					}
				}else{
					return 'j';
				}
			}
		}else{
			return 'j';
		}
	}else{
		if(pl1 == 'e'){
			if(pl4 == 'r'){
				return 'i';
			}else{
				return 'j';
			}
		}else{
			if(pl4 == '#'){
				if(nl1 == 'k'){
					return 'i';
				}else{
					if(nl1 == '#'){
						return 'j';
					}else{
						// With '#' in pl4, 'l' gives 'i' only if pl2 is '#' too.
						if(nl1 == 'l'){
							if(pl2 == '#'){
								return 'i';
							}else{
								return 'j';
							}
						}else{
							if(nl2 == '#'){
								if(pl1 == 'u'){
									if(nl1 == 'r'){
										return 'i';
									}else{
										return 'j';
									}
								}else{
									return 'i';
								}
							}else{
								return 'i';
							}
						}
					}
				}
			}else{
				if(nl2 == '#'){
					if(nl1 == '#'){
						return 'j';
					}else{
						if(isSoftVowel(pl4)){
							return 'j';
						}else{
							return 'i';
						}
					}
				}else{
					if(nl1 == 'l'){
						return 'j';
					}else{
						return 'i';
					}
				}
			}
		}
	}
}
