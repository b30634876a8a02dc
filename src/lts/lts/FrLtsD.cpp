#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsD() const {
	if(nl2 == '#'){
		if(isVowel(nl1)){
			return 'd';
		}else{
			if(isVowel(pl1)){
				if(pl1 == 'u'){
					if(pl4 == '#'){
						return 'd';
					}else{
						if(isVowel(pl2)){
							return '#';
						}else{
							return 'd';
						}
					}
				}else{
					if(pl3 == 'p'){
						if(isVowel(pl2)){
							return '#';
						}else{
							return 'd';
						}
					}else{
						if((pl2 == 'm' || pl2 == 'n')){
							return '#';
						}else{
							if(pl4 == 'f'){
								if(isVowel(pl3)){
									return 'd';
								}else{
									return '#';
								}
							}else{
								return 'd';
							}
						}
					}
				}
			}else{
				if(pl4 == '#'){
					if(pl3 == 'l'){
						if(pl2 == 'a'){
							if((pl1 == 'm' || pl1 == 'n')){
								return 'd';
							}else{
								return '#';
							}
						}else{
							return 'd';
						}
					}else{
						if(pl3 == 'h'){
							return 'd';
						}else{
							return '#';
						}
					}
				}else{
					if(pl4 == 's'){
						if(pl3 == 't'){
							if((pl1 == 'm' || pl1 == 'n')){
								if(isSoftVowel(pl2)){
									return '#';
								}else{
									return 'd';
								}
							}else{
								return '#';
							}
						}else{
							return '#';
						}
					}else{
						if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
							if(pl3 == 'l'){
								return 'd';
							}else{
								return '#';
							}
						}else{
							return '#';
						}
					}
				}
			}
		}
	}else{
		if(nl1 == 'd'){
			return '#';
		}else{
			return 'd';
		}
	}
}
