#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsG() const {
	if(isSoftVowel(nl1)){
		return 'Z';
	}else{
		if(nl1 == 'n'){
			if(isSoftVowel(pl1)){
				return 'J';
			}else{
				if(pl3 == 'd'){
					return 'g';
				}else{
					if(pl3 == 's'){
						if(isVowel(pl4)){
							return 'J';
						}else{
							return 'g';
						}
					}else{
						if(nl2 == 'o'){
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
				if(pl2 == 's'){
					return 'g';
				}else{
					return '#';
				}
			}else{
				if(nl1 == '#'){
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
