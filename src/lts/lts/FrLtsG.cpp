/*
 * Selects 'Z', 'J', 'g' or '#' from the context fields. The value of nl1 splits the work into soft
 * vowel, 'n', 'g' and the rest, tested in that order, and the other fields settle exceptions
 * within each case.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsG() const {
	if(isSoftVowel(nl1)){
		// 'Z' is the rule here; '#' needs pl3 'w' and a pl2 outside the four listed values.
		if(pl3 == 'w'){
			if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
				return 'Z';
			}else{
				return '#';
			}
		}else{
			if(isSoftVowel(pl2)){
				if(nl3 == '#'){
					return 'Z';
				}else{
					return 'Z';
				}
			}else{
				return 'Z';
			}
		}
	}else{
		if(nl1 == 'n'){
			if(pl2 == 'i'){
				if(pl3 == 'v'){
					return 'J';
				}else{
					return 'g';
				}
			}else{
				if(pl1 == 'i'){
					return 'J';
				}else{
					if(pl3 == 's'){
						if(isVowel(pl4)){
							return 'J';
						}else{
							return 'g';
						}
					}else{
						if(nl2 == 'o'){
							// For example, nl1 to nl3 of 'n', 'o', 'm' with pl2 '#' give 'g',
							// provided pl1 is not 'i' and pl3 is not 's'.
							if(pl2 == '#'){
								if(nl3 == 'm'){
									return 'g';
								}else{
									if(isVowel(pl1)){
										return 'g';
									}else{
										if(isVowel(nl3)){
											return 'g';
										}else{
											if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
												return 'g';
											}else{
												return 'J';
											}
										}
									}
								}
							}else{
								if(nl3 == 's'){
									if(pl4 == '#'){
										return 'J';
									}else{
										return 'g';
									}
								}else{
									return 'J';
								}
							}
						}else{
							return 'J';
						}
					}
				}
			}
		}else{
			if(nl1 == 'g'){
				// Looks one position further: "gge" gives 'g', "gga" gives '#' if 'a' is not soft.
				if(isSoftVowel(nl2)){
					return 'g';
				}else{
					return '#';
				}
			}else{
				if(nl2 == '#'){
					if(pl4 == 'n'){
						if(isSoftVowel(pl2)){
							return '#';
						}else{
							return 'g';
						}
					}else{
						return 'g';
					}
				}else{
					return 'g';
				}
			}
		}
	}
}
