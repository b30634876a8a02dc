/*
 * Returns 'p', 'f' or '#' from the neighbouring characters, branching on nl1 'h', then nl1 'p',
 * then nl2 '#', with 'p' for the rest.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsP() const {
	if(nl1 == 'h'){
		if(pl2 == 'w'){
			return 'p';
		}else{
			// 'f' is the normal result before 'h'; nl3 'u' gives 'p' only when pl4 is 'h'.
			if(nl3 == 'u'){
				if(pl4 == 'h'){
					return 'p';
				}else{
					return 'f';
				}
			}else{
				if(nl3 == 'l'){
					return 'f';
				}else{
					return 'f';
				}
			}
		}
	}else{
		// In a doubled p the first one gives '#', before any other context is considered.
		if(nl1 == 'p'){
			return '#';
		}else{
			if(nl2 == '#'){
				if(isVowel(nl1)){
					return 'p';
				}else{
					// With a vowel in pl2 and nl1 '#', pl3 'h' gives '#' first. Then pl4 '#', pl3
					// 'v' gives 'p', whereas pl4 '#', pl3 'd' gives '#'.
					if(isVowel(pl2)){
						if(nl1 == '#'){
							if(pl3 == 'h'){
								return '#';
							}else{
								if(pl4 == '#'){
									if(pl3 == 'v'){
										return 'p';
									}else{
										return '#';
									}
								}else{
									if(pl4 == 'u'){
										return '#';
									}else{
										return 'p';
									}
								}
							}
						}else{
							if(pl4 == 's'){
								return 'p';
							}else{
								if(pl4 == 'e'){
									if(pl3 == 'c'){
										return 'p';
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}
						}
					}else{
						if(pl2 == 'r'){
							if(isSoftVowel(pl1)){
								return 'p';
							}else{
								if(pl4 == 's'){
									return '#';
								}else{
									if(pl3 == 'd'){
										if(pl1 == 'a'){
											return '#';
										}else{
											return 'p';
										}
									}else{
										if(pl1 == 'o'){
											if((pl4 == 'm' || pl4 == 'n')){
												return 'p';
											}else{
												return '#';
											}
										}else{
											return 'p';
										}
									}
								}
							}
						}else{
							if(pl4 == 'g'){
								return '#';
							}else{
								return 'p';
							}
						}
					}
				}
			}else{
				return 'p';
			}
		}
	}
}
