/*
 * Chooses between the codes 'A' and 'a' for the letter ACI. It first measures how much of the word
 * lies before the letter, by how far back the edge mark '#' appears: at most two letters, exactly
 * three, or four and more. Within each part, nl4 equal to '#' tells that at most three letters
 * follow, and the endings are then compared. Forms of one verb can therefore differ, as "lâchent"
 * gives 'A' and "lâcher" gives 'a'. Many leaves are narrow exceptions that depend on the order of
 * the tests.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsACI() const {
	if(pl4 == '#'){
		// At most two letters stand before this one.
		if(pl3 == '#'){
			if(nl4 == 'd'){
				if(isVowel(pl2)){
					return 'A';
				}else{
					return 'a';
				}
			}else{
				if(pl1 == 'b'){
					// Short words after 'b': "bâti" gives 'a' because of the 'i' in nl2, while
					// "bâton" passes the tests and gives 'A'.
					if(nl4 == '#'){
						if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
							return 'a';
						}else{
							if(nl2 == EAG){
								return 'a';
							}else{
								if(nl3 == EAG){
									return 'a';
								}else{
									// Of the soft vowels, 'i', 'y', ICI, ITR and EAG are already
									// excluded. "bâte" and "bâtes" give 'A', "bâter" gives 'a'.
									if(isSoftVowel(nl2)){
										if(nl3 == '#'){
											return 'A';
										}else{
											if(nl3 == 's'){
												return 'A';
											}else{
												return 'a';
											}
										}
									}else{
										return 'A';
									}
								}
							}
						}
					}else{
						// Here nl4 holds a letter, so the ending is read from nl3 and nl4:
						// "bâcler" gives 'a', "bâclent" and "bâcles" give 'A'.
						if(nl3 == 'e'){
							if(nl4 == 'r'){
								return 'a';
							}else{
								if((nl4 == 'm' || nl4 == 'n')){
									return 'A';
								}else{
									if(nl4 == 's'){
										if(nl1 == 't'){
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
				}else{
					if(pl1 == 'l'){
						// After 'l', a vowel or 'r' in nl4 settles the result before the endings
						// are looked at, so "plâtrer" gives 'a'.
						if(isVowel(nl4)){
							return 'a';
						}else{
							if(nl4 == 'r'){
								return 'a';
							}else{
								if(nl2 == 'e'){
									if((nl3 == 'm' || nl3 == 'n')){
										return 'A';
									}else{
										if(nl3 == 's'){
											return 'A';
										}else{
											if(nl3 == '#'){
												return 'A';
											}else{
												return 'a';
											}
										}
									}
								}else{
									if(nl3 == 'e'){
										if(nl4 == 'n'){
											return 'A';
										}else{
											// After "pl" an 'e' in nl3 gives 'A' unless 'z'
											// follows: "plâtre" gives 'A', "plâtrez" gives 'a'.
											if(pl2 == 'p'){
												if(nl4 == 'z'){
													return 'a';
												}else{
													return 'A';
												}
											}else{
												if(nl4 == 's'){
													if(pl2 == '#'){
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
								}
							}
						}
					}else{
						if(nl1 == 't'){
							if(pl2 == '#'){
								if(nl4 == 'n'){
									return 'a';
								}else{
									// An initial 't' is stricter than other letters: "tâter" has
									// 'r' in nl3 and gives 'a', while "hâter" goes to the branch
									// below and gives 'A'.
									if(pl1 == 't'){
										if(nl3 == '#'){
											if(nl2 == 'e'){
												return 'A';
											}else{
												return 'a';
											}
										}else{
											if((nl3 == 'm' || nl3 == 'n')){
												if(isSoftVowel(nl2)){
													return 'A';
												}else{
													return 'a';
												}
											}else{
												return 'a';
											}
										}
									}else{
										// Only a plain 'e' counts here: "pâte" gives 'A', while
										// the EAG of "pâté" is merely a vowel and gives 'a'.
										if(nl2 == 'e'){
											if(nl4 == EAG){
												return 'a';
											}else{
												if(nl3 == 'l'){
													return 'a';
												}else{
													if(nl4 == 's'){
														return 'a';
													}else{
														return 'A';
													}
												}
											}
										}else{
											if(isVowel(nl2)){
												return 'a';
											}else{
												return 'A';
											}
										}
									}
								}
							}else{
								// Two letters stand before, as in "châtain", where the vowel in
								// nl2 gives 'a', or "châtre", where nl3 'e' without a following
								// 'r' or 'z' gives 'A'.
								if(nl4 == 'u'){
									return 'A';
								}else{
									if(isVowel(pl2)){
										return 'A';
									}else{
										if(isVowel(nl2)){
											return 'a';
										}else{
											if(nl3 == 'e'){
												if(nl4 == 'r'){
													return 'a';
												}else{
													if(nl4 == 'z'){
														return 'a';
													}else{
														return 'A';
													}
												}
											}else{
												return 'a';
											}
										}
									}
								}
							}
						}else{
							// At most three letters follow. "âge" gets past the exceptions to 'A';
							// "âgé" stops at the first one with 'a'.
							if(nl4 == '#'){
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
														return 'A';
													}
												}
											}
										}
									}
								}
							}else{
								if(isVowel(nl4)){
									return 'a';
								}else{
									if(nl4 == 'r'){
										return 'a';
									}else{
										// The order matters: nl3 is tried for 'e' before nl2.
										// "mâches" gives 'A' through nl3 'e' and nl4 's', "fânent"
										// through nl2 'e' and nl3 'n'.
										if(nl3 == 'e'){
											if(isSoftVowel(nl2)){
												return 'a';
											}else{
												if(nl4 == 's'){
													return 'A';
												}else{
													if(nl4 == 'n'){
														return 'A';
													}else{
														return 'a';
													}
												}
											}
										}else{
											if(nl2 == 'e'){
												if((nl3 == 'm' || nl3 == 'n')){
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
							}
						}
					}
				}
			}
		}else{
			// Exactly three letters stand before this one. "théâtre" has nl4 '#' and gives 'A';
			// "théâtral" has 'l' there and no 'e' in nl2 or nl3, and gives 'a'.
			if(nl4 == '#'){
				if(nl2 == EAG){
					return 'a';
				}else{
					if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
						return 'a';
					}else{
						if(nl3 == EAG){
							return 'a';
						}else{
							if(nl3 == 'r'){
								return 'a';
							}else{
								if(nl3 == 'z'){
									return 'a';
								}else{
									// After 'g' a single closing consonant gives 'a', as in
									// "dégât"; the plural "dégâts" has 's' in nl2 and gives 'A'.
									if(pl1 == 'g'){
										if(nl2 == '#'){
											return 'a';
										}else{
											return 'A';
										}
									}else{
										return 'A';
									}
								}
							}
						}
					}
				}
			}else{
				if(isVowel(nl4)){
					return 'a';
				}else{
					if(nl2 == 'e'){
						return 'A';
					}else{
						if(nl3 == 'e'){
							if(nl4 == 'r'){
								return 'a';
							}else{
								if(isVowel(nl2)){
									return 'a';
								}else{
									if(nl4 == 'z'){
										return 'a';
									}else{
										// After 'l' an 'm' in nl4 is a further exception:
										// "relâchement" gives 'a', "relâchent" gives 'A'.
										if(pl1 == 'l'){
											if(nl4 == 'm'){
												return 'a';
											}else{
												if((pl3 == 'm' || pl3 == 'n')){
													return 'a';
												}else{
													return 'A';
												}
											}
										}else{
											return 'A';
										}
									}
								}
							}
						}else{
							return 'a';
						}
					}
				}
			}
		}
	}else{
		// Four or more letters stand before this one. "blanchâtre" ends in 'e' at nl3 and gives
		// 'A'.
		if(nl4 == '#'){
			if(isVowel(nl3)){
				if(nl3 == 'e'){
					if(pl4 == 'm'){
						return 'a';
					}else{
						return 'A';
					}
				}else{
					return 'a';
				}
			}else{
				// nl3 is a consonant or the edge, as in the verb endings of "parlâmes" and
				// "parlât", which both give 'A'.
				if(pl3 == 'f'){
					return 'a';
				}else{
					if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
						return 'a';
					}else{
						return 'A';
					}
				}
			}
		}else{
			if(pl1 == 'p'){
				return 'a';
			}else{
				// A longer ending needs 'e' before the 's', as in "blanchâtres", or a soft vowel
				// before the 'n', as in "idolâtrent", to give 'A'.
				if(nl4 == 's'){
					if(nl3 == 'e'){
						return 'A';
					}else{
						return 'a';
					}
				}else{
					if(nl4 == 'n'){
						if(isSoftVowel(nl3)){
							if(pl1 == 'r'){
								return 'a';
							}else{
								return 'A';
							}
						}else{
							return 'a';
						}
					}else{
						return 'a';
					}
				}
			}
		}
	}
}
