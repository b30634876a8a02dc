/*
 * Chooses between 'l', 'j' and '#' from the neighbouring values. A following 'l' returns '#' at
 * once, which leaves the decision for a pair to its second member, seen later as 'l' in pl1. The
 * detailed rules apply when pl2 is 'i'; they split on whether pl3 is a vowel and then on pl4.
 * Other contexts nearly all give 'l'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsL() const {
	if(nl1 == 'l'){
		return '#';
	}else{
		if(pl2 == 'i'){
			if(isVowel(pl3)){
				if(pl4 == 'q'){
					if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
						if(isVowel(nl2)){
							return 'j';
						}else{
							return 'l';
						}
					}else{
						if(isVowel(pl1)){
							return 'l';
						}else{
							if(nl2 == 'm'){
								return 'l';
							}else{
								return 'j';
							}
						}
					}
				}else{
					if(pl4 == 'g'){
						// 'a' in pl3 is tested before pl1, so here '#' does not depend on a
						// doubled 'l'.
						if(pl3 == 'a'){
							return '#';
						}else{
							if(pl1 == 'l'){
								return 'j';
							}else{
								return 'l';
							}
						}
					}else{
						if(pl1 == 'l'){
							// 'o' in pl3 keeps 'l' for a pair, ahead of the pl4 tests that choose
							// between '#' and 'j'.
							if(pl3 == 'o'){
								return 'l';
							}else{
								if(pl4 == 'c'){
									if(pl3 == 'a'){
										return '#';
									}else{
										return 'j';
									}
								}else{
									if(pl4 == 'j'){
										if(pl3 == 'a'){
											return '#';
										}else{
											return 'j';
										}
									}else{
										return '#';
									}
								}
							}
						}else{
							return 'l';
						}
					}
				}
			}else{
				if(pl1 == 'l'){
					// With '#' in pl4, 'j' is the fallback, and particular values of nl3 or pl3
					// keep 'l'.
					if(pl4 == '#'){
						if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
							return 'l';
						}else{
							if(pl3 == 'm'){
								return 'l';
							}else{
								if(pl3 == '#'){
									return 'l';
								}else{
									if(pl3 == 'v'){
										return 'l';
									}else{
										if(pl3 == 'l'){
											return 'l';
										}else{
											if(pl3 == 'g'){
												return 'l';
											}else{
												return 'j';
											}
										}
									}
								}
							}
						}
					}else{
						if(pl4 == 's'){
							if(pl3 == 'c'){
								// 'j' needs nl1 'e', nl3 '#' and an nl2 other than 'r' or 'z': nl2
								// 's' gives 'j', nl2 'r' gives 'l'.
								if(nl3 == '#'){
									if(nl1 == 'e'){
										if(nl2 == 'r'){
											return 'l';
										}else{
											if(nl2 == 'z'){
												return 'l';
											}else{
												return 'j';
											}
										}
									}else{
										return 'l';
									}
								}else{
									return 'l';
								}
							}else{
								if(pl3 == 't'){
									if(nl1 == 'o'){
										if(nl3 == 's'){
											return 'j';
										}else{
											if((nl3 == 'm' || nl3 == 'n')){
												// EAG must be tested before the soft-vowel check so
												// that it gives 'j' whatever that check says of it.
												if(nl4 == EAG){
													return 'j';
												}else{
													if(isSoftVowel(nl4)){
														return 'l';
													}else{
														return 'j';
													}
												}
											}else{
												return 'l';
											}
										}
									}else{
										// 't' in nl2 reverses the meaning of nl3: the 'i' group
										// gives 'j' with it and 'l' without it.
										if(nl2 == 't'){
											if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
												return 'j';
											}else{
												return 'l';
											}
										}else{
											if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
												return 'l';
											}else{
												return 'j';
											}
										}
									}
								}else{
									return 'j';
								}
							}
						}else{
							if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
								if(pl3 == 'c'){
									return 'l';
								}else{
									return 'j';
								}
							}else{
								if(pl3 == 'v'){
									if(nl2 == '#'){
										if(nl1 == 'e'){
											return 'l';
										}else{
											return 'j';
										}
									}else{
										return 'j';
									}
								}else{
									if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
										if(isVowel(nl4)){
											if(nl3 == 'r'){
												return 'j';
											}else{
												return 'l';
											}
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
				}else{
					return 'l';
				}
			}
		}else{
			if(nl2 == '#'){
				// '#' needs pl1 'i', a pl2 vowel other than 'o', no vowel in nl1 and '#' in nl2,
				// as in pl2 'u', nl1 't'.
				if(pl1 == 'i'){
					if(isVowel(pl2)){
						if(isVowel(nl1)){
							return 'l';
						}else{
							if(pl2 == 'o'){
								return 'l';
							}else{
								return '#';
							}
						}
					}else{
						return 'l';
					}
				}else{
					return 'l';
				}
			}else{
				if(nl1 == 'h'){
					return 'l';
				}else{
					return 'l';
				}
			}
		}
	}
}
