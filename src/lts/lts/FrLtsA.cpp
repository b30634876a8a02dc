/*
 * Gives the code of an 'a' from up to four letters on either side. The letter after it decides the
 * main branch: a vowel makes a group such as "au" or "ai", 'm' or 'n' may make the 'a' nasal, and
 * anything else leaves it plain. Inside a branch the tests run from the outside in and the first
 * leaf reached wins, so a later test can rely on the earlier ones having failed. '#' is the word
 * edge when compared with a window letter and the silent code when returned.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsA() const {
	if(isVowel(nl1)){
		// In "beau" the 'e' before makes this 'a' silent. Without it "au" gives 'o', except before
		// a closing "re": "centaure" has nl2 'r', nl3 'e' and nl4 '#', and gives 'O'.
		if(nl1 == 'u'){
			if(pl1 == 'e'){
				if(pl3 == 'v'){
					return '#';
				}else{
					return '#';
				}
			}else{
				if(nl2 == 't'){
					return 'o';
				}else{
					if(nl2 == 'r'){
						if(nl4 == '#'){
							if(nl3 == 'e'){
								return 'O';
							}else{
								return 'o';
							}
						}else{
							return 'o';
						}
					}else{
						return 'o';
					}
				}
			}
		}else{
			// The vowel after the 'a' is the last letter of the word.
			if(nl2 == '#'){
				if(nl1 == 'i'){
					// At most three letters stand before the 'a'. "geai" has pl2 'g' and a soft
					// pl1 and gives 'e'; "mai" falls through to the pl1 'm' test and gives 'E';
					// "gai" matches none of the exceptions and gives 'e'.
					if(pl4 == '#'){
						if(pl2 == 'g'){
							if(isSoftVowel(pl1)){
								return 'e';
							}else{
								return 'a';
							}
						}else{
							if(isSoftVowel(pl3)){
								return 'E';
							}else{
								if(pl3 == 'b'){
									return 'E';
								}else{
									if(pl2 == 'v'){
										return 'E';
									}else{
										if(pl1 == 'm'){
											return 'E';
										}else{
											return 'e';
										}
									}
								}
							}
						}
					}else{
						return 'e';
					}
				}else{
					if(nl1 == 'y'){
						return 'E';
					}else{
						if(pl4 == 'r'){
							return 'e';
						}else{
							return 'a';
						}
					}
				}
			}else{
				if(nl3 == 'l'){
					// Must come before the "ai" rules below: "paille" gives 'a' here, while they
					// would give 'E' for any 'i' followed by 'l' and a vowel.
					if(nl2 == 'l'){
						return 'a';
					}else{
						if(nl1 == 'i'){
							return 'E';
						}else{
							if(nl1 == 'y'){
								return 'E';
							}else{
								return 'a';
							}
						}
					}
				}else{
					if(nl1 == 'i'){
						// A vowel after the 'm' or 'n' takes that consonant into the next
						// syllable: "laine" gives 'E'. The edge mark is no vowel, so "main" gives
						// IN.
						if((nl2 == 'm' || nl2 == 'n')){
							if(isVowel(nl3)){
								return 'E';
							}else{
								return IN ;
							}
						}else{
							// The same look-ahead for 'l': "aile" has the vowel 'e' in nl3 and
							// gives 'E', "travail" has '#' there and gives 'a'.
							if(nl2 == 'l'){
								if(isVowel(nl3)){
									return 'E';
								}else{
									return 'a';
								}
							}else{
								if(pl1 == 'u'){
									if(pl3 == '#'){
										if(pl2 == 'g'){
											return 'a';
										}else{
											return 'E';
										}
									}else{
										return 'E';
									}
								}else{
									return 'E';
								}
							}
						}
					}else{
						// 'i' was dealt with above, so this lets in 'y', ICI and ITR. ITR keeps
						// the two vowels apart, as in "naïf", which gives 'a'; "maître" gives 'E'.
						if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
							if(nl1 == ITR){
								return 'a';
							}else{
								if(nl3 == 'k'){
									return 'a';
								}else{
									if(pl3 == 'a'){
										if(pl4 == '#'){
											return 'a';
										}else{
											return 'E';
										}
									}else{
										return 'E';
									}
								}
							}
						}else{
							// In "août" nl1 is 'o' and nl2 is UCI, so the 'a' takes the code 'u'.
							if(nl2 == UCI){
								if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
									return 'a';
								}else{
									return 'u';
								}
							}else{
								return 'a';
							}
						}
					}
				}
			}
		}
	}else{
		if((nl1 == 'm' || nl1 == 'n')){
			// A vowel after the 'm' or 'n' prevents the nasal: "dame" gives 'a'.
			if(isVowel(nl2)){
				if(pl1 == 'e'){
					return '#';
				}else{
					return 'a';
				}
			}else{
				// A doubled 'm' or 'n' also keeps the 'a' plain, as in "année", apart from the two
				// exceptions below.
				if((nl2 == 'm' || nl2 == 'n')){
					if(pl1 == EAG){
						return AN ;
					}else{
						if(nl4 == 'x'){
							if(pl1 == 'p'){
								return AN ;
							}else{
								return 'a';
							}
						}else{
							return 'a';
						}
					}
				}else{
					if(nl2 == 'h'){
						return 'a';
					}else{
						if(nl2 == '#'){
							if(nl1 == 'm'){
								return 'a';
							}else{
								// Words in "-man" need letters further back. "policeman" has pl4
								// 'i' and pl3 'c' and gives 'a'; "maman" has pl4 '#' and the vowel
								// pl2 'a' and gives AN.
								if(pl1 == 'm'){
									if(isVowel(pl4)){
										if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
											if(pl3 == 'c'){
												return 'a';
											}else{
												return AN ;
											}
										}else{
											return 'a';
										}
									}else{
										if(pl2 == 'o'){
											return 'a';
										}else{
											if(pl4 == 'g'){
												return 'a';
											}else{
												if(pl3 == 'a'){
													return AN ;
												}else{
													if(isVowel(pl2)){
														if(pl4 == 'r'){
															return 'a';
														}else{
															return AN ;
														}
													}else{
														if(pl4 == 'd'){
															return AN ;
														}else{
															if(pl3 == 'e'){
																return 'a';
															}else{
																if(pl2 == 'r'){
																	return AN ;
																}else{
																	if(pl4 == 's'){
																		return AN ;
																	}else{
																		if(pl2 == 's'){
																			if((pl4 == 'm' || pl4 == 'n')){
																				return 'a';
																			}else{
																				return AN ;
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
									}
								}else{
									// Three-letter words: "fan" and "van" stay plain, "pan" gives
									// AN. With more letters before the 'a', as in "plan", the
									// result is AN.
									if(pl2 == '#'){
										if(pl1 == 'd'){
											return 'a';
										}else{
											if(pl1 == 'f'){
												return 'a';
											}else{
												if(pl1 == 'v'){
													return 'a';
												}else{
													return AN ;
												}
											}
										}
									}else{
										return AN ;
									}
								}
							}
						}else{
							if(nl2 == 's'){
								if(nl1 == 'm'){
									return 'a';
								}else{
									// A closing "ns" has its own exceptions, which differ from
									// those for a closing 'n': 'd' is not among them, so "dans"
									// gives AN. Further inside the word, as in "danse", the result
									// is AN at once.
									if(nl3 == '#'){
										if((pl1 == 'm' || pl1 == 'n')){
											if(pl3 == 'a'){
												return AN ;
											}else{
												if(pl4 == '#'){
													if(pl3 == '#'){
														return 'a';
													}else{
														return AN ;
													}
												}else{
													if(pl4 == 'l'){
														return AN ;
													}else{
														return 'a';
													}
												}
											}
										}else{
											// The second 'a' of "afrikaans" is silent.
											if(pl1 == 'a'){
												return '#';
											}else{
												if(pl2 == '#'){
													if(pl1 == 'f'){
														return 'a';
													}else{
														if(pl1 == 'v'){
															return 'a';
														}else{
															return AN ;
														}
													}
												}else{
													return AN ;
												}
											}
										}
									}else{
										return AN ;
									}
								}
							}else{
								if(pl1 == 'u'){
									if(pl3 == 'a'){
										if(pl2 == 'g'){
											return 'a';
										}else{
											return AN ;
										}
									}else{
										return AN ;
									}
								}else{
									if(nl2 == 'w'){
										return 'a';
									}else{
										// By now a consonant other than 'm', 'n', 'h', 's' or 'w'
										// follows the nasal letter. AN is the usual result, as in
										// "lancement", where nl4 is 'm' but nl3 is 'e'; an 'a' in
										// nl3 would make it plain.
										if((nl4 == 'm' || nl4 == 'n')){
											if(pl3 == 't'){
												if((pl4 == 'm' || pl4 == 'n')){
													return AN ;
												}else{
													return 'a';
												}
											}else{
												if(nl4 == 'm'){
													if(nl3 == 'a'){
														return 'a';
													}else{
														return AN ;
													}
												}else{
													return AN ;
												}
											}
										}else{
											return AN ;
										}
									}
								}
							}
						}
					}
				}
			}
		}else{
			// Reached when nl1 is a consonant other than 'm' or 'n', or the word edge, as for the
			// last 'a' of "papa". The result is 'a' whichever way the tests go.
			if(isVowel(pl1)){
				if(pl1 == 'o'){
					return 'a';
				}else{
					return 'a';
				}
			}else{
				if(nl1 == 'k'){
					return 'a';
				}else{
					return 'a';
				}
			}
		}
	}
}
