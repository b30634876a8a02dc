/*
 * Picks '#', 's', KS or GZ by nested tests in which the first match decides. The split on nl1 ==
 * '#' comes first, and pl1 then selects the subtree.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsX() const {
	if(nl1 == '#'){
		if(pl1 == 'u'){
			if(pl3 == '#'){
				return KS ;
			}else{
				return '#';
			}
		}else{
			if(pl1 == 'i'){
				if(pl4 == 'h'){
					return KS ;
				}else{
					if(isVowel(pl2)){
						return '#';
					}else{
						if(pl3 == 'p'){
							return '#';
						}else{
							return KS ;
						}
					}
				}
			}else{
				if(pl3 == 'c'){
					return 's';
				}else{
					return KS ;
				}
			}
		}
	}else{
		// '#' is no longer a result from here on. GZ needs pl1 to be 'e' or '#'; other values give
		// KS, except that pl3 's' with pl4 '#' gives 's'.
		if(pl1 == 'e'){
			if(isVowel(nl1)){
				if(pl4 == '#'){
					if(pl2 == '#'){
						return GZ ;
					}else{
						if(isVowel(pl2)){
							return GZ ;
						}else{
							if(isSoftVowel(pl3)){
								return GZ ;
							}else{
								if(pl2 == 'h'){
									return GZ ;
								}else{
									return KS ;
								}
							}
						}
					}
				}else{
					// pl4 'p' settles on GZ before pl3 is read, so pl3 'o' with pl2 's' gives KS
					// only for other pl4 values.
					if(pl4 == 'p'){
						return GZ ;
					}else{
						if(pl3 == 'o'){
							if(pl2 == 's'){
								return KS ;
							}else{
								return GZ ;
							}
						}else{
							if(pl3 == 'c'){
								return GZ ;
							}else{
								return KS ;
							}
						}
					}
				}
			}else{
				if(nl1 == 'h'){
					return GZ ;
				}else{
					return KS ;
				}
			}
		}else{
			if(pl1 == '#'){
				if(nl2 == 'n'){
					return GZ ;
				}else{
					return GZ ;
				}
			}else{
				if(pl3 == 'b'){
					return KS ;
				}else{
					if(pl3 == 's'){
						if(pl4 == '#'){
							return 's';
						}else{
							return KS ;
						}
					}else{
						return KS ;
					}
				}
			}
		}
	}
}
