#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsACI() const {
	if(nl4 == '#'){
		if(pl4 == '#'){
			if(nl2 == EAG){
				return 'a';
			}else{
				if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
					return 'a';
				}else{
					if(nl3 == 'z'){
						return 'a';
					}else{
						if(nl3 == EAG){
							return 'a';
						}else{
							if(nl3 == 'r'){
								return 'a';
							}else{
								if(nl2 == 'o'){
									return 'a';
								}else{
									if(nl2 == 'a'){
										return 'a';
									}else{
										if(nl2 == ACI){
											return 'a';
										}else{
											return 'A';
										}
									}
								}
							}
						}
					}
				}
			}
		}else{
			if(nl3 == EAG){
				return 'a';
			}else{
				if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
					return 'a';
				}else{
					if(pl3 == 'f'){
						return 'a';
					}else{
						return 'A';
					}
				}
			}
		}
	}else{
		if(nl3 == 'e'){
			if(nl4 == 'r'){
				return 'a';
			}else{
				if(nl4 == 's'){
					if(isSoftVowel(nl2)){
						return 'a';
					}else{
						if(pl3 == 'm'){
							if(pl2 == 'u'){
								return 'a';
							}else{
								return 'A';
							}
						}else{
							return 'A';
						}
					}
				}else{
					if(nl4 == 'n'){
						if(isVowel(nl2)){
							return 'a';
						}else{
							return 'A';
						}
					}else{
						return 'a';
					}
				}
			}
		}else{
			if(nl4 == 't'){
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
}
