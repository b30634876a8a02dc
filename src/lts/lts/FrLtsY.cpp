/*
 * Picks 'i', 'j', '#' or IN by nested tests. nl1 splits the work into three groups: vowels, then
 * 'm' or 'n', then the rest; pl1 to pl4 and nl2 refine the choice inside them.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsY() const {
	if(isVowel(nl1)){
		if(pl1 == 'b'){
			if(pl3 == 'l'){
				return 'j';
			}else{
				return 'i';
			}
		}else{
			if(pl1 == 'a'){
				if(pl3 == 'o'){
					return 'j';
				}else{
					return 'j';
				}
			}else{
				if(pl1 == 'o'){
					return 'j';
				}else{
					if(pl2 == 'b'){
						return 'i';
					}else{
						if(pl2 == 'd'){
							return 'i';
						}else{
							if(pl2 == 't'){
								return 'i';
							}else{
								// Comes before the pl2 tests for 'c' and 'r', so it overrides
								// them: pl2 'c' with pl4 'r' gives 'i' only if pl3 is a vowel.
								if(pl4 == 'r'){
									if(isVowel(pl3)){
										return 'i';
									}else{
										return 'j';
									}
								}else{
									if(pl2 == 'c'){
										if(pl4 == '#'){
											return 'i';
										}else{
											return 'j';
										}
									}else{
										if(pl2 == 'r'){
											if(pl4 == '#'){
												return 'i';
											}else{
												return 'j';
											}
										}else{
											return 'j';
										}
									}
								}
							}
						}
					}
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
							// Reached only when nl2 is neither a vowel nor 'm' or 'n', and pl1 is
							// neither 'g' nor 'k'.
							return IN ;
						}
					}
				}
			}
		}else{
			if(isVowel(pl1)){
				// Tested before pl1, so pl1 'o' with pl2 'p' gives 'i', not 'j'.
				if(pl2 == 'p'){
					return 'i';
				}else{
					if(pl1 == 'o'){
						return 'j';
					}else{
						return '#';
					}
				}
			}else{
				if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
					return 'i';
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
}
