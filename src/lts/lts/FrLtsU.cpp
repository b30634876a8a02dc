/*
 * Chooses a result code from the same kind of comparison tree, reading pl1 to pl4 and nl1 to nl4,
 * which must be set before the call. It splits first on whether pl1 is a vowel, then on whether
 * nl1 is one, then on nl1 being 'm' or 'n'. The codes 'w' and 'H' arise only when pl1 is not a
 * vowel and nl1 is, and UN only when neither is a vowel and nl1 is 'm' or 'n'. Many of the
 * remaining paths fall back to 'y'.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

// The pl1 vowel test comes first, so an nl1 of 'm' after a vowel is judged by the rules at the top
// and can give 'O' but not UN.
int FrLts::getLtsU() const {
	if(isVowel(pl1)){
		if(pl1 == EAG){
			// nl1 'p' and nl2 'd' outrank the 'm' test: EAG with nl1 'm' and nl2 'd' gives '9',
			// not 'O'.
			if(nl1 == 'p'){
				return '9';
			}else{
				if(nl2 == 'd'){
					return '9';
				}else{
					if(nl1 == 'm'){
						return 'O';
					}else{
						return 'y';
					}
				}
			}
		}else{
			if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
				if(nl1 == 'm'){
					// Unlike the EAG case, nl1 'm' is not enough for 'O' here; a vowel in nl3
					// turns the result back to 'y'.
					if(isVowel(nl3)){
						return 'y';
					}else{
						return 'O';
					}
				}else{
					return 'y';
				}
			}else{
				if(pl1 == 'u'){
					if(isVowel(pl3)){
						return 'O';
					}else{
						return 'y';
					}
				}else{
					// The vowels left over give '#', with one exception: pl2 'a' together with pl4
					// 'u' gives 'y'.
					if(pl2 == 'a'){
						if(pl4 == 'u'){
							return 'y';
						}else{
							return '#';
						}
					}else{
						return '#';
					}
				}
			}
		}
	}else{
		if(isVowel(nl1)){
			if(pl1 == 'q'){
				// After 'q' the fallback is '#', and 'w' or 'H' needs a listed context. With pl3
				// '#' and nl1 'a', a pl2 other than '#' is enough for 'w'. If pl2 is also '#', nl2
				// must be 'd', or 't' with nl3 'u' or a soft vowel.
				if(pl3 == '#'){
					if(nl1 == 'a'){
						if(pl2 == '#'){
							if(nl2 == 'd'){
								return 'w';
							}else{
								if(nl2 == 't'){
									if(isSoftVowel(nl3)){
										return 'w';
									}else{
										if(nl3 == 'u'){
											return 'w';
										}else{
											return '#';
										}
									}
								}else{
									return '#';
								}
							}
						}else{
							return 'w';
						}
					}else{
						if(nl2 == 'd'){
							if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
								return 'H';
							}else{
								return '#';
							}
						}else{
							if(nl4 == 't'){
								if(nl3 == 'a'){
									if(nl2 == 'l'){
										return 'H';
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}else{
								return '#';
							}
						}
					}
				}else{
					if(pl3 == 'd'){
						if(nl2 == 't'){
							if(isVowel(pl4)){
								return 'w';
							}else{
								return '#';
							}
						}else{
							if(nl4 == 'f'){
								return 'w';
							}else{
								return '#';
							}
						}
					}else{
						if(nl3 == 'm'){
							if(pl4 == '#'){
								return 'H';
							}else{
								return '#';
							}
						}else{
							return '#';
						}
					}
				}
			}else{
				if(pl1 == 'g'){
					if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
						if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
							if(nl2 == 'l'){
								return 'H';
							}else{
								if(pl4 == '#'){
									return '#';
								}else{
									return 'H';
								}
							}
						}else{
							if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
								if(nl2 == 's'){
									return 'H';
								}else{
									return '#';
								}
							}else{
								return '#';
							}
						}
					}else{
						if(nl1 == 'a'){
							// pl2 '#' is tested before nl2 'y', so with both present the result is
							// 'w' rather than 'u'.
							if(pl2 == '#'){
								return 'w';
							}else{
								if(nl2 == 'y'){
									return 'u';
								}else{
									if(pl2 == 'a'){
										if(isVowel(nl2)){
											return '#';
										}else{
											if((nl2 == 'm' || nl2 == 'n')){
												return 'w';
											}else{
												if(pl3 == 'j'){
													return 'w';
												}else{
													return '#';
												}
											}
										}
									}else{
										if(nl2 == 'l'){
											if(isVowel(nl3)){
												return '#';
											}else{
												return 'w';
											}
										}else{
											return '#';
										}
									}
								}
							}
						}else{
							return '#';
						}
					}
				}else{
					if(nl1 == 'e'){
						// For nl1 'e' the order of tests carries the rule. nl3 'l' comes first,
						// and with a vowel in nl2 it gives '9'. Several contexts then return 'H'
						// early, so the 'y' cases below apply only to what is left: nl2 'l' with
						// nl3 'a' is 'H', while nl2 'd' with nl3 'a' and nl4 'r' is 'y'.
						if(nl3 == 'l'){
							if(isVowel(nl2)){
								return '9';
							}else{
								return 'H';
							}
						}else{
							if(nl3 == 's'){
								return 'H';
							}else{
								if(nl2 == 'z'){
									return 'H';
								}else{
									if(nl2 == 'l'){
										return 'H';
									}else{
										if(isVowel(nl2)){
											return 'H';
										}else{
											if(nl4 == 'e'){
												if(nl2 == 'r'){
													return 'y';
												}else{
													return 'H';
												}
											}else{
												if(nl3 == 'a'){
													return 'y';
												}else{
													if(nl2 == 'r'){
														if(isVowel(nl3)){
															return 'y';
														}else{
															return 'H';
														}
													}else{
														// nl4 '#' makes 'y' the usual answer. 'H' remains
														// for nl2 't', and for pl2 'f' with nl2 'm' or 'n'
														// and a vowel in pl4.
														if(nl4 == '#'){
															if(nl2 == 't'){
																return 'H';
															}else{
																if(pl2 == 'f'){
																	if((nl2 == 'm' || nl2 == 'n')){
																		if(isVowel(pl4)){
																			return 'H';
																		}else{
																			return 'y';
																		}
																	}else{
																		return 'y';
																	}
																}else{
																	return 'y';
																}
															}
														}else{
															return 'H';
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
						if(nl2 == 'o'){
							return 'y';
						}else{
							if(nl1 == ITR){
								if(nl3 == '#'){
									if(nl2 == 'r'){
										return 'H';
									}else{
										return 'y';
									}
								}else{
									return 'H';
								}
							}else{
								if(nl3 == 'z'){
									if(pl3 == '#'){
										return 'H';
									}else{
										return 'y';
									}
								}else{
									if(nl2 == 'a'){
										return 'y';
									}else{
										return 'H';
									}
								}
							}
						}
					}
				}
			}
		}else{
			if((nl1 == 'm' || nl1 == 'n')){
				// A vowel in nl2 rules out both UN and 'O', whatever else surrounds the position.
				if(isVowel(nl2)){
					return 'y';
				}else{
					if(nl3 == '#'){
						// With nl3 '#', 'n' gives UN directly. 'm' gives 'O' unless pl2 is 'r' and
						// either pl4 is 'p' or nl2 is 'b'.
						if(nl1 == 'm'){
							if(pl2 == 'r'){
								if(pl4 == 'p'){
									return UN ;
								}else{
									if(nl2 == 'b'){
										return UN ;
									}else{
										return 'O';
									}
								}
							}else{
								return 'O';
							}
						}else{
							return UN ;
						}
					}else{
						if((nl2 == 'm' || nl2 == 'n')){
							return 'y';
						}else{
							if(pl2 == 'd'){
								return 'y';
							}else{
								if(nl2 == 's'){
									if(pl1 == 'r'){
										return 'y';
									}else{
										return UN ;
									}
								}else{
									if(nl3 == 'u'){
										if(nl1 == 'm'){
											return 'y';
										}else{
											return UN ;
										}
									}else{
										return UN ;
									}
								}
							}
						}
					}
				}
			}else{
				if(isVowel(nl2)){
					if(pl1 == 'q'){
						return '#';
					}else{
						return 'y';
					}
				}else{
					// Testing pl2 'b' before pl1 'q' means that pair never reaches the '#' return
					// below. With pl1 'l' it gives '9', otherwise 'y'.
					if(pl2 == 'b'){
						if(pl1 == 'l'){
							return '9';
						}else{
							return 'y';
						}
					}else{
						if(pl1 == 'q'){
							return '#';
						}else{
							if(nl4 == '#'){
								if(nl1 == 'b'){
									if(isVowel(nl3)){
										return 'y';
									}else{
										return '9';
									}
								}else{
									// pl2 ITR returns 'u' before nl3 is read. Past it, 'u' needs
									// nl3 'i' with nl1 's', and '9' needs pl1 'w' with pl4 other
									// than '#', or one of the nl1 'r' and 't' cases.
									if(pl2 == ITR){
										return 'u';
									}else{
										if(nl3 == 'i'){
											if(nl1 == 's'){
												return 'u';
											}else{
												return 'y';
											}
										}else{
											if(pl1 == 'w'){
												if(pl4 == '#'){
													return 'y';
												}else{
													return '9';
												}
											}else{
												if(nl1 == 'r'){
													if(pl1 == 'n'){
														return '9';
													}else{
														if(nl2 == 'f'){
															return '9';
														}else{
															return 'y';
														}
													}
												}else{
													if(nl1 == 't'){
														if(pl4 == 'p'){
															return '9';
														}else{
															return 'y';
														}
													}else{
														return 'y';
													}
												}
											}
										}
									}
								}
							}else{
								// When nl4 is not '#', '9' requires nl3 'e' plus one of two
								// patterns: nl2 'f' with pl1 's' and nl4 other than 'r', or nl2
								// other than 'f' with pl1 'n' and nl1 'r'.
								if(nl3 == 'e'){
									if(nl2 == 'f'){
										if(pl1 == 's'){
											if(nl4 == 'r'){
												return 'y';
											}else{
												return '9';
											}
										}else{
											return 'y';
										}
									}else{
										if(pl1 == 'n'){
											if(nl1 == 'r'){
												return '9';
											}else{
												return 'y';
											}
										}else{
											return 'y';
										}
									}
								}else{
									return 'y';
								}
							}
						}
					}
				}
			}
		}
	}
}
