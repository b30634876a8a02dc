/*
 * Returns '#' after 'a' in pl1, 'a' or 'A' after 'o', and otherwise 'i', or IN when nl1 is 'n' and
 * nl2 is not a vowel.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsICI() const {
	if(pl1 == 'a'){
		return '#';
	}else{
		if(pl1 == 'o'){
			// 'A' is possible only with '#' in pl4. For nl2 'i' and nl3 'e', nl4 'r' gives 'A' but
			// 's' gives 'a'.
			if(pl4 == '#'){
				if(nl3 == 'b'){
					return 'A';
				}else{
					if(isSoftVowel(nl3)){
						if(nl4 == '#'){
							if(pl2 == 'l'){
								if(nl3 == 'e'){
									return 'A';
								}else{
									return 'a';
								}
							}else{
								return 'a';
							}
						}else{
							if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
								if(nl3 == 'e'){
									if(nl4 == 'r'){
										return 'A';
									}else{
										return 'a';
									}
								}else{
									return 'A';
								}
							}else{
								return 'a';
							}
						}
					}else{
						if(nl3 == 'm'){
							if(isSoftVowel(nl2)){
								return 'A';
							}else{
								return 'a';
							}
						}else{
							return 'a';
						}
					}
				}
			}else{
				return 'a';
			}
		}else{
			if(nl1 == 'n'){
				if(isVowel(nl2)){
					return 'i';
				}else{
					return IN ;
				}
			}else{
				return 'i';
			}
		}
	}
}
