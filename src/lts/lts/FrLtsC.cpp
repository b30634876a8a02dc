/*
 * Gives the code of a 'c': 'k', 's', 'S', TCH or silent. An 'h' after it opens the largest part,
 * where the letters around "ch" decide between 'S', 'k' and TCH. Without 'h', a soft vowel after
 * it leads to 's' or silence, and the other cases give 'k' or silence. Where two letters share one
 * sound, one of them returns '#', so the leaves for "cc" and "sc" must be changed with their
 * partner's result in mind.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsC() const {
	if(nl1 == 'h'){
		if(isVowel(nl2)){
			// "psychique" has 'q' in nl3 and gives 'S', while "psychose" gets past the exceptions
			// and gives 'k'.
			if(pl1 == 'y'){
				if(nl2 == 'e'){
					if(pl3 == '#'){
						return TCH;
					}else{
						return 'S';
					}
				}else{
					if(pl4 == '#'){
						if(isVowel(pl3)){
							return 'S';
						}else{
							if(nl3 == 'q'){
								return 'S';
							}else{
								if((nl4 == 'm' || nl4 == 'n')){
									return 'S';
								}else{
									return 'k';
								}
							}
						}
					}else{
						if(nl2 == 'o'){
							return 'k';
						}else{
							return 'S';
						}
					}
				}
			}else{
				if(pl2 == 'w'){
					return TCH;
				}else{
					// The second 'c' of "bacchus" gives 'k'; the first, followed by 'c' and then
					// 'h', is silent, so the pair sounds once.
					if(pl1 == 'c'){
						return 'k';
					}else{
						if(pl1 == 'r'){
							// At most one letter stands before the 'r'. "architecte" has pl2 'a'
							// and gives 'S', "orchidée" has pl2 'o' and gives 'k', and "orchestre"
							// runs through the nl3 tests to 'k'.
							if(pl3 == '#'){
								if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
									if(pl2 == 'a'){
										return 'S';
									}else{
										return 'k';
									}
								}else{
									if(nl3 == 'r'){
										return 'S';
									}else{
										if(nl3 == 'v'){
											return 'S';
										}else{
											if(nl4 == '#'){
												if(nl2 == 'e'){
													return 'S';
												}else{
													return 'k';
												}
											}else{
												if(nl3 == 't'){
													if(nl2 == EAG){
														return 'k';
													}else{
														return 'S';
													}
												}else{
													if(nl3 == 'l'){
														return 'S';
													}else{
														return 'k';
													}
												}
											}
										}
									}
								}
							}else{
								// With more letters before the 'r', 'S' is the usual result, as in
								// "marche" and "torche".
								if(pl3 == EAG){
									return 'k';
								}else{
									if(pl3 == 't'){
										if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
											if((pl4 == 'm' || pl4 == 'n')){
												return 'S';
											}else{
												return 'k';
											}
										}else{
											return 'S';
										}
									}else{
										return 'S';
									}
								}
							}
						}else{
							// After 's' the result is 'k', as in "schéma".
							if(pl1 == 's'){
								return 'k';
							}else{
								if(nl4 == EAG){
									if(nl3 == 'r'){
										if(nl2 == 'o'){
											if(isVowel(pl3)){
												return 'S';
											}else{
												return 'k';
											}
										}else{
											return 'S';
										}
									}else{
										return 'S';
									}
								}else{
									// "chaos" has 'a' in nl2 and starts the word, so it gives 'k';
									// the soft vowel of "chiot" gives 'S'.
									if(nl3 == 'o'){
										if(isSoftVowel(nl2)){
											return 'S';
										}else{
											if(pl1 == '#'){
												return 'k';
											}else{
												return 'S';
											}
										}
									}else{
										if(nl3 == 'r'){
											// "chorale" has "or" after the 'h' and no vowel before
											// the 'c', which leads to 'k'.
											if(nl2 == 'o'){
												if(isVowel(pl1)){
													return 'S';
												}else{
													if(nl4 == 'o'){
														return 'S';
													}else{
														return 'k';
													}
												}
											}else{
												// With 'i' in nl4, the letter two places back
												// decides: "eucharistie" has the vowel 'e' there and
												// gives 'k', "charité" has '#' and gives 'S'.
												if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
													if(isSoftVowel(nl2)){
														return 'S';
													}else{
														if(isVowel(pl2)){
															return 'k';
														}else{
															return 'S';
														}
													}
												}else{
													return 'S';
												}
											}
										}else{
											if(pl4 == 'm'){
												if(nl4 == 'n'){
													if(isSoftVowel(pl3)){
														return 'S';
													}else{
														return 'k';
													}
												}else{
													if(isSoftVowel(pl3)){
														return 'k';
													}else{
														if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
															if(nl2 == EAG){
																return 'k';
															}else{
																return 'S';
															}
														}else{
															return 'S';
														}
													}
												}
											}else{
												if(nl4 == 'u'){
													if(isSoftVowel(nl3)){
														return 'k';
													}else{
														return 'S';
													}
												}else{
													// A lone 'o' after "ch" at the end of a short word
													// gives 'k', as in "écho"; "vache" gives 'S'.
													if(nl3 == '#'){
														if(pl2 == '#'){
															if(nl2 == 'o'){
																return 'k';
															}else{
																return 'S';
															}
														}else{
															return 'S';
														}
													}else{
														return 'S';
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
		}else{
			// From here on a consonant or the word edge follows "ch". An 'r' settles it at once,
			// as in "chrome".
			if(nl2 == 'r'){
				return 'k';
			}else{
				// "technique" has a vowel in nl3 and gives 'k'. "sandwich" has the edge there and
				// 'n' in pl4, and gives TCH.
				if(isSoftVowel(pl1)){
					if(nl2 == 't'){
						return 'S';
					}else{
						if(isVowel(nl3)){
							return 'k';
						}else{
							if((pl4 == 'm' || pl4 == 'n')){
								return TCH;
							}else{
								if(pl4 == 'k'){
									return 'S';
								}else{
									if(pl3 == '#'){
										return 'S';
									}else{
										return 'k';
									}
								}
							}
						}
					}
				}else{
					if(nl4 == 'r'){
						return 'k';
					}else{
						// "almanach" passes the vowel tests with 'a' in pl1 and gives 'k'. "match"
						// has a consonant in pl1 and goes to the last branch, which gives 'S'.
						if(isVowel(pl1)){
							if(pl2 == 'p'){
								return 'k';
							}else{
								if(isVowel(pl2)){
									if(pl1 == 'a'){
										return TCH;
									}else{
										return 'S';
									}
								}else{
									if(nl2 == 'm'){
										return 'S';
									}else{
										if(isVowel(nl3)){
											return 'k';
										}else{
											if(pl1 == 'a'){
												return 'k';
											}else{
												return 'S';
											}
										}
									}
								}
							}
						}else{
							if(pl3 == '#'){
								return 'k';
							}else{
								if(pl4 == 'p'){
									return 'k';
								}else{
									return 'S';
								}
							}
						}
					}
				}
			}
		}
	}else{
		if(isSoftVowel(nl1)){
			// In "scène" the 'c' is silent after the 's'. Otherwise a soft vowel gives 's',
			// whether or not another 'c' stands before.
			if(pl1 == 's'){
				return '#';
			}else{
				if(pl1 == 'c'){
					return 's';
				}else{
					return 's';
				}
			}
		}else{
			if(nl1 == 'c'){
				// In "accent" both letters sound: 'k' here, then 's' for the second 'c'. In
				// "accord" this one is silent and the second gives 'k'.
				if(isSoftVowel(nl2)){
					return 'k';
				}else{
					return '#';
				}
			}else{
				// Before 'k' or 'q' the 'c' is silent, as in "ticket" and "acquis".
				if(nl1 == 'k'){
					return '#';
				}else{
					if(nl1 == 'q'){
						return '#';
					}else{
						// The 'c' is the last letter or the last but one, since the places beyond
						// the edge also hold '#'.
						if(nl2 == '#'){
							if(isSoftVowel(pl1)){
								return 'k';
							}else{
								// After a nasal consonant a final 'c' may be silent: "blanc" gives
								// '#', while "donc" is kept as 'k' by the 'd' in pl3 and "zinc" by
								// its soft vowel.
								if((pl1 == 'm' || pl1 == 'n')){
									if(isSoftVowel(pl2)){
										return 'k';
									}else{
										if(isVowel(nl1)){
											return 'k';
										}else{
											if(pl3 == '#'){
												return 'k';
											}else{
												if(pl3 == 'd'){
													return 'k';
												}else{
													return '#';
												}
											}
										}
									}
								}else{
									// Silent endings are picked out by letters further back:
									// "caoutchouc" by the 'c' in pl4, "tabac" and "estomac" by the
									// 't' there.
									if(pl4 == 'c'){
										if(isVowel(pl3)){
											return 'k';
										}else{
											if(pl3 == 't'){
												return 'k';
											}else{
												return '#';
											}
										}
									}else{
										if(pl4 == 't'){
											if(isSoftVowel(pl3)){
												return 'k';
											}else{
												return '#';
											}
										}else{
											if(pl2 == 'r'){
												// "croc" and "broc" are silent, "troc" gives 'k'.
												if(pl1 == 'o'){
													if(pl3 == 'c'){
														return '#';
													}else{
														if(pl3 == 'b'){
															return '#';
														}else{
															return 'k';
														}
													}
												}else{
													return 'k';
												}
											}else{
												return 'k';
											}
										}
									}
								}
							}
						}else{
							return 'k';
						}
					}
				}
			}
		}
	}
}
