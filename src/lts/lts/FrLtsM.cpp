/*
 * Returns 'm' or '#', depending mainly on nl1. A vowel there gives 'm'; otherwise 'n' is settled
 * first, and the remaining cases divide on whether nl2 is '#', with each side applying its own
 * rules to the same nl1 values.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsM() const {
	if(isVowel(nl1)){
		if(nl1 == EGR){
			if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
				if(pl2 == 'g'){
					return 'm';
				}else{
					return 'm';
				}
			}else{
				if(nl4 == '#'){
					return 'm';
				}else{
					return 'm';
				}
			}
		}else{
			if(pl1 == 'o'){
				if(nl3 == '#'){
					return 'm';
				}else{
					return 'm';
				}
			}else{
				return 'm';
			}
		}
	}else{
		if(nl1 == 'n'){
			if(pl4 == 's'){
				return '#';
			}else{
				if(pl2 == 'r'){
					return 'm';
				}else{
					return 'm';
				}
			}
		}else{
			if(nl2 == '#'){
				if(nl1 == 'b'){
					return '#';
				}else{
					// 'u' in pl1 is decided before the 'p' test, so 'u' with nl1 'p' gives 'm'
					// unless pl2 is 'f'.
					if(pl1 == 'u'){
						if(pl2 == 'f'){
							return '#';
						}else{
							return 'm';
						}
					}else{
						if(pl2 == 'n'){
							return '#';
						}else{
							if(nl1 == 'p'){
								return '#';
							}else{
								// 'a' in pl2 gives '#' unless pl4 is 'a' as well.
								if(pl2 == 'a'){
									if(pl4 == 'a'){
										return 'm';
									}else{
										return '#';
									}
								}else{
									if((nl1 == 'm' || nl1 == 'n')){
										return '#';
									}else{
										if(pl1 == 'y'){
											if(pl3 == '#'){
												return 'm';
											}else{
												return '#';
											}
										}else{
											return 'm';
										}
									}
								}
							}
						}
					}
				}
			}else{
				// Away from a '#' in nl2, the values that keep 'm' are listed one by one and
				// anything unlisted gives '#'. So 'b', 'p' and a second 'm' in nl1 all give '#'.
				if(nl1 == 'l'){
					return 'm';
				}else{
					if(nl1 == 's'){
						return 'm';
					}else{
						if(nl1 == 'v'){
							return 'm';
						}else{
							if(nl1 == 'r'){
								return 'm';
							}else{
								if(nl1 == 'd'){
									return 'm';
								}else{
									if(nl1 == 'h'){
										return 'm';
									}else{
										if(nl1 == 'k'){
											return 'm';
										}else{
											if(nl1 == 'c'){
												return 'm';
											}else{
												if(nl1 == 'q'){
													return 'm';
												}else{
													if(nl1 == 'w'){
														return 'm';
													}else{
														return '#';
													}
												}
											}
										}
									}
								}
							}
						}
					}
				}
			}
		}
	}
}
