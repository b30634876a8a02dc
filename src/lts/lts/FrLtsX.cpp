#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsX() const {
	if(nl1 == '#'){
		if(pl1 == 'u'){
			return '#';
		}else{
			if(pl1 == 'i'){
				if(isVowel(pl2)){
					return '#';
				}else{
					if(pl3 == '#'){
						return 's';
					}else{
						if(pl3 == 'p'){
							return '#';
						}else{
							return KS ;
						}
					}
				}
			}else{
				return KS ;
			}
		}
	}else{
		if(pl2 == '#'){
			if(isVowel(nl1)){
				if(pl1 == 'e'){
					return GZ ;
				}else{
					if(isVowel(pl1)){
						return KS ;
					}else{
						return GZ ;
					}
				}
			}else{
				if(nl1 == 'h'){
					if(isSoftVowel(pl1)){
						return GZ ;
					}else{
						return KS ;
					}
				}else{
					return KS ;
				}
			}
		}else{
			if(isVowel(pl2)){
				if(isVowel(nl2)){
					return KS ;
				}else{
					if(pl1 == 'e'){
						return GZ ;
					}else{
						if(pl3 == 's'){
							return 's';
						}else{
							return KS ;
						}
					}
				}
			}else{
				if(pl2 == 'h'){
					if(pl4 == 's'){
						return KS ;
					}else{
						return GZ ;
					}
				}else{
					if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
						if(nl3 == 't'){
							return GZ ;
						}else{
							if(nl1 == EAG){
								return GZ ;
							}else{
								if(nl3 == 'c'){
									return GZ ;
								}else{
									if(nl1 == 'o'){
										return GZ ;
									}else{
										if(pl4 == 'p'){
											if(isSoftVowel(pl1)){
												return GZ ;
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
					}else{
						if(pl3 == 'o'){
							if(pl1 == 'e'){
								if(isSoftVowel(nl1)){
									return GZ ;
								}else{
									return KS ;
								}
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
}
