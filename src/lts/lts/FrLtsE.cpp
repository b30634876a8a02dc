/*
 * Maps one context, held in pl1 to pl4 and nl1 to nl4, to a result code: a character such as 'e',
 * 'E', '@', '9', '2' or '#', or one of the constants AN and IN. It does so with one large decision
 * tree that reads the fields, asks isVowel and isSoftVowel about them, and changes nothing. The
 * first split is on nl3 being '#', and the two halves share no rules. Inside each half the nl
 * fields mostly choose a block and the pl fields pick the result in it. Earlier tests take
 * contexts away from later ones, so the order must be kept.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

// Each if has an else and each leaf returns, so there is no fall-through value to rely on. To
// change one context safely, trace it from the top first: a test inserted high up takes matching
// contexts from all the rules beneath it, while one inserted at a leaf touches that leaf alone.
int FrLts::getLtsE() const {
	// With '#' in nl3 the rules use nl1 and nl2 and never look at nl4. Tests for '#' in nl1 or nl2
	// exist in this half alone, so a context with '#' in either of them must also have it in nl3
	// to reach the rules written for it.
	if(nl3 == '#'){
		if(nl1 == 'z'){
			// An 'e' in pl1 is dropped out first with '#'. The remaining contexts with 'z' in nl1
			// default to 'e', and nl2 is not read in this block.
			if(pl1 == 'e'){
				return '#';
			}else{
				// 'E' is the exception here and needs one of three patterns: pl3 = '#' with pl1 =
				// 'f', pl3 = '#' with pl2 = 'g', or pl3 = 'k' with pl1 = 'b'. For example, pl3 =
				// '#', pl2 = 'n', pl1 = 'n' misses all three and ends in 'e'.
				if(pl3 == '#'){
					if(pl1 == 'f'){
						return 'E';
					}else{
						if(pl2 == 'g'){
							return 'E';
						}else{
							return 'e';
						}
					}
				}else{
					if(pl3 == 'k'){
						if(pl1 == 'b'){
							return 'E';
						}else{
							return 'e';
						}
					}else{
						return 'e';
					}
				}
			}
		}else{
			if(nl1 == 'r'){
				// This block, 'r' in nl1 and 'a' in nl2, returns nothing but '@' or '#'. Other
				// values of nl2 move on to the blocks for 'e', 'E' and '9' further down.
				if(nl2 == 'a'){
					if(pl2 == 'r'){
						// With 'r' in pl2, '@' needs a pl1 that is not a vowel and a pl4 other
						// than 'j'. So pl4 = 'j', pl2 = 'r', pl1 = 't' gives '#', and the same
						// context with pl4 = 'm' gives '@'.
						if(isVowel(pl1)){
							return '#';
						}else{
							if(pl4 == 'j'){
								return '#';
							}else{
								return '@';
							}
						}
					}else{
						if(isVowel(pl2)){
							// When pl2 is a vowel the default is '#'. Two pairs escape it and give
							// '@': pl2 = EAG with pl1 = 'd', and pl2 = 'e' with pl1 = 'c'.
							// Crossing them does not work, since pl2 = 'e' with pl1 = 'd' returns
							// '#'.
							if(pl1 == 'd'){
								if(pl2 == EAG){
									return '@';
								}else{
									return '#';
								}
							}else{
								if(pl2 == 'e'){
									if(pl1 == 'c'){
										return '@';
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}
						}else{
							if(pl1 == 'r'){
								return '@';
							}else{
								if(pl2 == 'g'){
									// The default flips with pl1. After a vowel it is '#', and '@'
									// needs pl3 = 'r' or pl4 = 'u'. Otherwise it is '@', and '#'
									// needs pl1 = 'm', pl1 = 't', or pl4 = 't' with a pl3 that is
									// not a soft vowel.
									if(isVowel(pl1)){
										if(pl3 == 'r'){
											return '@';
										}else{
											if(pl4 == 'u'){
												return '@';
											}else{
												return '#';
											}
										}
									}else{
										if(pl1 == 'm'){
											return '#';
										}else{
											if(pl1 == 't'){
												return '#';
											}else{
												if(pl4 == 't'){
													if(isSoftVowel(pl3)){
														return '@';
													}else{
														return '#';
													}
												}else{
													return '@';
												}
											}
										}
									}
								}else{
									if((pl2 == 'm' || pl2 == 'n')){
										return '#';
									}else{
										if(pl2 == 'b'){
											if(isVowel(pl1)){
												return '#';
											}else{
												return '@';
											}
										}else{
											// The values 'i', 'y', ICI and ITR are treated as one
											// class, called the i group in the comments below. The
											// four comparisons are spelled out at each place that
											// needs them, so a change to the class has to be
											// repeated in all of those places.
											if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
												if((pl1 == 'm' || pl1 == 'n')){
													return '@';
												}else{
													// For pl3 in the i group the order settles overlaps.
													// With pl4 = 'g' only pl2 = 's' gives '#', so pl4 =
													// 'g', pl2 = 'l' returns '@', although 'l' in pl2
													// gives '#' for other values of pl4. Past those
													// tests an 'l' in pl1 gives '@', and a 't' needs pl4
													// = 'd' or pl2 = 'f' to do the same.
													if(pl4 == 'g'){
														if(pl2 == 's'){
															return '#';
														}else{
															return '@';
														}
													}else{
														if(pl2 == 'l'){
															return '#';
														}else{
															if(pl1 == 'l'){
																return '@';
															}else{
																if(pl1 == 't'){
																	if(pl4 == 'd'){
																		return '@';
																	}else{
																		if(pl2 == 'f'){
																			return '@';
																		}else{
																			return '#';
																		}
																	}
																}else{
																	return '#';
																}
															}
														}
													}
												}
											}else{
												if(pl2 == 's'){
													return '#';
												}else{
													// The 'h' test has to stay ahead of the test for 'c'
													// in pl2. With pl2 = 'c' and pl1 = 'h' it returns
													// '#', whereas the later rule would give '@' for a
													// pl1 that is neither a vowel nor 'k'.
													if(pl1 == 'h'){
														if(pl2 == 'c'){
															return '#';
														}else{
															if(pl3 == 'a'){
																return '@';
															}else{
																return '#';
															}
														}
													}else{
														if(pl2 == 'c'){
															if(isVowel(pl1)){
																return '#';
															}else{
																if(pl1 == 'k'){
																	return '#';
																}else{
																	return '@';
																}
															}
														}else{
															// A soft vowel in pl3 leads to '#' with a single
															// exception: pl4 = 'v', pl2 = 'l' and a pl1 other
															// than 'l' give '@'. Doubling the 'l' by having it
															// in pl1 too brings back '#'.
															if(isSoftVowel(pl3)){
																if(pl4 == 'v'){
																	if(pl1 == 'l'){
																		return '#';
																	}else{
																		if(pl2 == 'l'){
																			return '@';
																		}else{
																			return '#';
																		}
																	}
																}else{
																	return '#';
																}
															}else{
																// An 'l' in pl1 gives '@' unless pl2 is 'l' or 'd'.
																// Because this comes before the tests on pl3, a
																// context such as pl3 = 'r', pl2 = 'p', pl1 = 'l'
																// returns '@', even though 'r' in pl3 gives '@'
																// below only with 'q' in pl2.
																if(pl1 == 'l'){
																	if(pl2 == 'l'){
																		return '#';
																	}else{
																		if(pl2 == 'd'){
																			return '#';
																		}else{
																			return '@';
																		}
																	}
																}else{
																	if(pl3 == 'r'){
																		if(pl2 == 'q'){
																			return '@';
																		}else{
																			return '#';
																		}
																	}else{
																		// An 'l' in pl2 is judged by pl1: a vowel or 's'
																		// there gives '#', another value '@'. The test
																		// stands before the ones on 's' and 'l' in pl3, so
																		// those two never see a context with 'l' in pl2.
																		if(pl2 == 'l'){
																			if(isVowel(pl1)){
																				return '#';
																			}else{
																				if(pl1 == 's'){
																					return '#';
																				}else{
																					return '@';
																				}
																			}
																		}else{
																			if(pl3 == 's'){
																				if(pl2 == 'q'){
																					return '@';
																				}else{
																					return '#';
																				}
																			}else{
																				// The last exceptions of the block are checked here.
																				// An 'l' in pl3 gives '@' unless pl4 is 'o', a '#'
																				// in pl2 gives '@', and 'f' in pl2 gives '@' only
																				// together with 't' in pl1. A context that matches
																				// none of them returns '#'.
																				if(pl3 == 'l'){
																					if(pl4 == 'o'){
																						return '#';
																					}else{
																						return '@';
																					}
																				}else{
																					if(pl2 == '#'){
																						return '@';
																					}else{
																						if(pl2 == 'f'){
																							if(pl1 == 't'){
																								return '@';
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
				}else{
					// With 'r' in nl1 and '#' in nl2 the usual answer is 'e', with 'E' and '9' as
					// exceptions and '#' in two places. The split on pl4 matters: a '#' there
					// leads to rules that also look for '#' in pl2 and pl3, and another value
					// leads to rules keyed on pl1.
					if(nl2 == '#'){
						if(pl4 == '#'){
							if(pl2 == '#'){
								return 'E';
							}else{
								// For 'z' in pl3 a soft vowel in pl2 gives 'e' and another value
								// gives '#'. For 'n' in pl2, tested next, a soft vowel in pl3
								// gives 'E' and another value 'e'. The first of these wins, so pl3
								// = 'z' with pl2 = 'n' never reaches the second.
								if(pl3 == 'z'){
									if(isSoftVowel(pl2)){
										return 'e';
									}else{
										return '#';
									}
								}else{
									if(pl2 == 'n'){
										if(isSoftVowel(pl3)){
											return 'E';
										}else{
											return 'e';
										}
									}else{
										if(pl3 == '#'){
											// The i group in pl1 swaps the default. Inside it the
											// answer is 'E' except for pl2 = 'l'; outside it the
											// answer is 'e' except for pl2 = 'c'. Thus pl2 = 'f',
											// pl1 = 'i' gives 'E', pl2 = 'l', pl1 = 'i' gives 'e',
											// and pl2 = 'c', pl1 = 'h' gives 'E'.
											if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
												if(pl2 == 'l'){
													return 'e';
												}else{
													return 'E';
												}
											}else{
												if(pl2 == 'c'){
													return 'E';
												}else{
													return 'e';
												}
											}
										}else{
											// Only a plain 'y' counts here, not the whole i group.
											// It gives '9' for pl3 = 'l' with pl2 = 'a' and 'e'
											// otherwise, and it keeps such contexts away from the
											// 'h', 's' and 'l' rules for pl3 below.
											if(pl1 == 'y'){
												if(pl3 == 'l'){
													if(pl2 == 'a'){
														return '9';
													}else{
														return 'e';
													}
												}else{
													return 'e';
												}
											}else{
												if(pl3 == 'h'){
													if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
														return 'E';
													}else{
														return 'e';
													}
												}else{
													// The 's' and 'l' rules are both narrow: 'E' needs
													// pl3 = 's', pl1 = 'p' and a pl2 other than 'a', or
													// pl3 = 'l', pl1 = 's' and a pl2 that is no soft
													// vowel. For instance pl3 = 's', pl2 = 'a', pl1 =
													// 'p' stays at 'e'.
													if(pl3 == 's'){
														if(pl1 == 'p'){
															if(pl2 == 'a'){
																return 'e';
															}else{
																return 'E';
															}
														}else{
															return 'e';
														}
													}else{
														if(pl3 == 'l'){
															if(pl1 == 's'){
																if(isSoftVowel(pl2)){
																	return 'e';
																}else{
																	return 'E';
																}
															}else{
																return 'e';
															}
														}else{
															return 'e';
														}
													}
												}
											}
										}
									}
								}
							}
						}else{
							// For 'k' in pl1 the result hangs on pl4: 'r' or 'h' gives '9', 'm' or
							// 'n' gives 'e', the rest 'E'. The block for nl2 = 's' further down
							// repeats this table, so the two should be changed together if both
							// contexts are to keep the same result.
							if(pl1 == 'k'){
								if(pl4 == 'r'){
									return '9';
								}else{
									if(pl4 == 'h'){
										return '9';
									}else{
										if((pl4 == 'm' || pl4 == 'n')){
											return 'e';
										}else{
											return 'E';
										}
									}
								}
							}else{
								// A vowel in pl2 gives 'e' for 'z' in pl1. Without one the result
								// is '9', or 'E' if pl4 is 'b'.
								if(pl1 == 'z'){
									if(isVowel(pl2)){
										return 'e';
									}else{
										if(pl4 == 'b'){
											return 'E';
										}else{
											return '9';
										}
									}
								}else{
									if(pl1 == 'h'){
										// The 't' test on pl3 goes first and gives '9' whatever
										// pl2 holds. After it, pl2 = 'p' with pl3 = 'a' gives 'E',
										// and the remaining contexts with 'h' in pl1 give 'e'.
										if(pl3 == 't'){
											return '9';
										}else{
											if(pl2 == 'p'){
												if(pl3 == 'a'){
													return 'E';
												}else{
													return 'e';
												}
											}else{
												return 'e';
											}
										}
									}else{
										if(pl1 == 't'){
											// Three rules share 't' in pl1, and their order shows
											// when they overlap. With pl3 = 'n' and pl2 = 't' the
											// last rule gives 'E', but if pl4 is 'c' the middle
											// rule takes the context first and returns 'e',
											// because its '9' also needs pl3 = 'u'.
											if(pl2 == 's'){
												if(isVowel(pl3)){
													return 'e';
												}else{
													return 'E';
												}
											}else{
												if(pl4 == 'c'){
													if(pl2 == 't'){
														if(pl3 == 'u'){
															return '9';
														}else{
															return 'e';
														}
													}else{
														return 'e';
													}
												}else{
													if(pl3 == 'n'){
														if(isVowel(pl2)){
															return 'e';
														}else{
															return 'E';
														}
													}else{
														return 'e';
													}
												}
											}
										}else{
											// The pattern pl3 = 'c', pl2 = 'o', pl1 = 'n' is the
											// one place in this pl4 block that returns '#'. A 'c'
											// in pl3 with other values gives 'e'.
											if(pl3 == 'c'){
												if(pl1 == 'n'){
													if(pl2 == 'o'){
														return '#';
													}else{
														return 'e';
													}
												}else{
													return 'e';
												}
											}else{
												// Contexts with a vowel in pl3 give 'e' unless one
												// of four patterns holds: pl4 = 'v' with pl1 = 'v';
												// pl4 = 'c', pl3 = 'a' with pl1 = 'c'; pl4 = 't',
												// pl2 = 'i' with pl1 = 'm' or 'n'; or pl4 = 'p', pl3
												// = 'o' with pl1 = 'd' and a pl2 other than 'i'.
												// Those four give 'E'.
												if(isVowel(pl3)){
													if(pl1 == 'v'){
														if(pl4 == 'v'){
															return 'E';
														}else{
															return 'e';
														}
													}else{
														if(pl1 == 'c'){
															if(pl4 == 'c'){
																if(pl3 == 'a'){
																	return 'E';
																}else{
																	return 'e';
																}
															}else{
																return 'e';
															}
														}else{
															if(pl2 == 'i'){
																if(pl4 == 't'){
																	if((pl1 == 'm' || pl1 == 'n')){
																		return 'E';
																	}else{
																		return 'e';
																	}
																}else{
																	return 'e';
																}
															}else{
																if(pl4 == 'p'){
																	if(pl1 == 'd'){
																		if(pl3 == 'o'){
																			return 'E';
																		}else{
																			return 'e';
																		}
																	}else{
																		return 'e';
																	}
																}else{
																	return 'e';
																}
															}
														}
													}
												}else{
													return 'e';
												}
											}
										}
									}
								}
							}
						}
					}else{
						// Here nl2 is neither 'a' nor '#'. A soft vowel in pl1 is settled before
						// the long list for nl2 = 's': with 's' the answer depends on pl3 being
						// '#', giving 'E', or not, giving 'e'. With another nl2 it is 'E', or '#'
						// when pl4 is 'o'.
						if(isSoftVowel(pl1)){
							if(nl2 == 's'){
								if(pl3 == '#'){
									return 'E';
								}else{
									return 'e';
								}
							}else{
								if(pl4 == 'o'){
									return '#';
								}else{
									return 'E';
								}
							}
						}else{
							if(pl1 == 'v'){
								return 'E';
							}else{
								if(nl2 == 's'){
									if(pl1 == 'k'){
										// The same choice as for 'k' with '#' in nl2, but here pl4
										// has not been tested for '#', so such a context lands on
										// the default and returns 'E'.
										if((pl4 == 'm' || pl4 == 'n')){
											return 'e';
										}else{
											if(pl4 == 'r'){
												return '9';
											}else{
												if(pl4 == 'h'){
													return '9';
												}else{
													return 'E';
												}
											}
										}
									}else{
										// A '#' in pl3 ends the search for nl2 = 's': if pl1 is
										// '#' as well the result is 'e', otherwise 'E'. The tests
										// on pl4 below therefore run only when pl3 holds something
										// else.
										if(pl3 == '#'){
											if(pl1 == '#'){
												return 'e';
											}else{
												return 'E';
											}
										}else{
											// With 'c' in pl4 an 'a' in pl3 is needed to get past
											// 'e'. Then 'm' or 'n' in pl1 gives '9', and if 'm' or
											// 'n' is in pl2 instead, pl1 = 'c' gives 'E' and
											// another pl1 'e'. So pl2 = 'n', pl1 = 'c' ends in 'E'
											// and pl2 = 'n', pl1 = 'd' in 'e'.
											if(pl4 == 'c'){
												if(pl3 == 'a'){
													if((pl1 == 'm' || pl1 == 'n')){
														return '9';
													}else{
														if((pl2 == 'm' || pl2 == 'n')){
															if(pl1 == 'c'){
																return 'E';
															}else{
																return 'e';
															}
														}else{
															return 'E';
														}
													}
												}else{
													return 'e';
												}
											}else{
												if(pl4 == 'n'){
													return 'E';
												}else{
													// An 'f' in pl1 outranks what pl4 and pl3 would say
													// below. With pl4 = 't', a soft vowel in pl3 and pl1
													// = 'f' the result is 'E', while the rule for 't' in
													// pl4 alone would have given 'e'.
													if(pl1 == 'f'){
														return 'E';
													}else{
														if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
															if((pl3 == 'm' || pl3 == 'n')){
																return 'E';
															}else{
																return 'e';
															}
														}else{
															if(pl4 == 't'){
																if(isSoftVowel(pl3)){
																	return 'e';
																}else{
																	return 'E';
																}
															}else{
																// For '#' in pl4 the default is 'e'. An 'n' in pl2
																// gives 'E', and so does 's' in pl1 unless pl3 is
																// 'm' or 'n'. Note that 'm' or 'n' in pl3 works the
																// other way round here than in the i group rule for
																// pl4 above, where it leads to 'E'.
																if(pl4 == '#'){
																	if(pl2 == 'n'){
																		return 'E';
																	}else{
																		if(pl1 == 's'){
																			if((pl3 == 'm' || pl3 == 'n')){
																				return 'e';
																			}else{
																				return 'E';
																			}
																		}else{
																			return 'e';
																		}
																	}
																}else{
																	// What is left gives 'e', apart from 'd' in pl1,
																	// which gives 'E' unless pl4 is 'g'.
																	if(pl1 == 'd'){
																		if(pl4 == 'g'){
																			return 'e';
																		}else{
																			return 'E';
																		}
																	}else{
																		return 'e';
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
									// The last values of nl2 after an 'r' in nl1: the vowels 'e'
									// and EAG give '#', other vowels give 'e', and the rest give
									// 'E'. The vowel 'a' cannot arrive here, as it has its own
									// block of '@' and '#' rules above.
									if(isVowel(nl2)){
										if(nl2 == 'e'){
											return '#';
										}else{
											if(nl2 == EAG){
												return '#';
											}else{
												return 'e';
											}
										}
									}else{
										return 'E';
									}
								}
							}
						}
					}
				}
			}else{
				// An 'e' in pl2 is handled before the blocks for nl1 = 'u', 'n', 't' and 'l', so
				// none of them sees such a context. Moving this test down would hand these
				// contexts to the general rules, which give other results.
				if(pl2 == 'e'){
					if(pl1 == 'm'){
						// With 'm' in pl1, nl2 = 't' decides first and gives AN, even if pl3 is
						// 's'. Only without that 't' does 's' in pl3 give '9'; otherwise the
						// result is 'E'.
						if(nl2 == 't'){
							return AN ;
						}else{
							if(pl3 == 's'){
								return '9';
							}else{
								return 'E';
							}
						}
					}else{
						if(isVowel(nl1)){
							// The 'r' test on nl2 precedes the 'a' test on nl1: nl1 = 'a', nl2 =
							// 'r' returns '9', and nl1 = 'a', nl2 = 'x' returns 'o'. For other
							// vowels in nl1 an 's' in pl3 gives IN, and '2' is the default.
							if(nl2 == 'r'){
								return '9';
							}else{
								if(nl1 == 'a'){
									return 'o';
								}else{
									if(pl3 == 's'){
										return IN ;
									}else{
										return '2';
									}
								}
							}
						}else{
							if(nl1 == 't'){
								if(isVowel(nl2)){
									return '#';
								}else{
									return 'E';
								}
							}else{
								// This test sits between the rules for 't' and 'l' in nl1, which
								// are otherwise alike. Hence nl1 = 'l', nl2 = 'd' gives AN, while
								// nl1 = 't', nl2 = 'd' has already returned 'E'.
								if(nl2 == 'd'){
									return AN ;
								}else{
									if(nl1 == 'l'){
										if(isVowel(nl2)){
											return '#';
										}else{
											return 'E';
										}
									}else{
										if(pl1 == 's'){
											return 'E';
										}else{
											// After an 's' in pl1 has given 'E', '#' is the
											// default for both outcomes of this test. With '#' in
											// pl4, pl1 = 'c' gives '@', and pl3 = 'c', pl1 = 'b'
											// or nl2 = 's' gives 'E'. With another pl4 only pl3 =
											// 'h' gives 'E'.
											if(pl4 == '#'){
												if(pl1 == 'c'){
													return '@';
												}else{
													if(pl3 == 'c'){
														return 'E';
													}else{
														if(pl1 == 'b'){
															return 'E';
														}else{
															if(nl2 == 's'){
																return 'E';
															}else{
																return '#';
															}
														}
													}
												}
											}else{
												if(pl3 == 'h'){
													return 'E';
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
				}else{
					if(nl1 == 'u'){
						// A 'u' in nl1 gives '9' or '2', chiefly by nl2: 'r', 'l', 'f', 'h' and
						// the i group give '9', and 'x' gives '2'. For '#' the choice falls to
						// pl2, where 'v' gives '9' and another value '2'.
						if(nl2 == 'r'){
							return '9';
						}else{
							if(nl2 == 'x'){
								return '2';
							}else{
								if(nl2 == '#'){
									if(pl2 == 'v'){
										return '9';
									}else{
										return '2';
									}
								}else{
									if(nl2 == 'l'){
										return '9';
									}else{
										if(nl2 == 'f'){
											return '9';
										}else{
											if(nl2 == 'h'){
												return '9';
											}else{
												if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
													return '9';
												}else{
													// Values of nl2 that the list above does not name
													// are decided by pl. A 'u' in pl3 gives 'E', the
													// only 'E' in this block, and it takes precedence
													// over 'j' in pl1, which gives '9'. The default is
													// '2'.
													if(pl3 == 'u'){
														return 'E';
													}else{
														if(pl1 == 'j'){
															return '9';
														}else{
															return '2';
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
						if(nl2 == 's'){
							if(nl1 == 'n'){
								// For nl1 = 'n' and nl2 = 's' a soft vowel in pl1 means IN, except
								// that a 'y' needs a further look: a vowel in pl2 gives IN,
								// failing that a vowel in pl3 gives AN, and with neither the
								// result is 'E'.
								if(isSoftVowel(pl1)){
									if(pl1 == 'y'){
										if(isVowel(pl2)){
											return IN ;
										}else{
											if(isVowel(pl3)){
												return AN ;
											}else{
												return 'E';
											}
										}
									}else{
										return IN ;
									}
								}else{
									// When pl1 is no soft vowel, '#' in pl4 mostly gives AN. The
									// 'E' cases are pl3 = 'h', and pl1 = 'c' without a vowel in
									// pl3. For another pl4 the table is short: 'e' gives IN, 'm'
									// or 'n' gives AN, and the rest give 'E'.
									if(pl4 == '#'){
										if(pl3 == 'h'){
											return 'E';
										}else{
											if(pl1 == 'c'){
												if(isVowel(pl3)){
													return AN ;
												}else{
													return 'E';
												}
											}else{
												return AN ;
											}
										}
									}else{
										if(pl4 == 'e'){
											return IN ;
										}else{
											if((pl4 == 'm' || pl4 == 'n')){
												return AN ;
											}else{
												return 'E';
											}
										}
									}
								}
							}else{
								// With 's' in nl2, the values of nl1 still open at this point are
								// decided without any pl field: 'a' and 'o' give '#', 'd' gives
								// 'e', and the others give 'E'.
								if(nl1 == 'a'){
									return '#';
								}else{
									if(nl1 == 'd'){
										return 'e';
									}else{
										if(nl1 == 'o'){
											return '#';
										}else{
											return 'E';
										}
									}
								}
							}
						}else{
							if(isVowel(nl2)){
								// With a vowel in nl2, 'a' and 'x' in nl1 are taken out first. The
								// 'a' gives '#' before a soft vowel in nl2 and 'o' before another
								// vowel; the 'x' gives 'E' whatever the pl fields hold.
								if(nl1 == 'a'){
									if(isSoftVowel(nl2)){
										return '#';
									}else{
										return 'o';
									}
								}else{
									if(nl1 == 'x'){
										return 'E';
									}else{
										// A vowel in pl2 defaults to '#'. A vowel in nl1 overrides
										// that with 'E', and a single pattern gives '@', namely
										// pl3 = 'd' with pl1 = 'c'.
										if(isVowel(pl2)){
											if(isVowel(nl1)){
												return 'E';
											}else{
												if(pl1 == 'c'){
													if(pl3 == 'd'){
														return '@';
													}else{
														return '#';
													}
												}else{
													return '#';
												}
											}
										}else{
											if(isVowel(pl3)){
												// An 'r' in pl2 with a vowel in pl3 gives '@' unless
												// pl1 is 'r' or 'j'. A 'j' still gives '@' if pl4 is
												// 't'. The rule for 'j' appears again in the half
												// where nl3 is not '#'.
												if(pl2 == 'r'){
													if(pl1 == 'r'){
														return '#';
													}else{
														if(pl1 == 'j'){
															if(pl4 == 't'){
																return '@';
															}else{
																return '#';
															}
														}else{
															return '@';
														}
													}
												}else{
													// An 'r' in pl1 wins over a vowel in nl1, so that
													// pair gives '@' and not 'E'. After both tests, 'g'
													// in pl2 gives '#' with a vowel in pl1 and '@'
													// without one.
													if(pl1 == 'r'){
														return '@';
													}else{
														if(isVowel(nl1)){
															return 'E';
														}else{
															if(pl2 == 'g'){
																if(isVowel(pl1)){
																	return '#';
																}else{
																	return '@';
																}
															}else{
																// The '@' needs 'n' in nl1 from here on. With 'm' or
																// 'n' in pl4 it also needs a pl3 that is no soft
																// vowel; with another pl4 it needs 'p' in pl2.
																// Contexts that fail these conditions return '#'.
																if(nl1 == 'n'){
																	if((pl4 == 'm' || pl4 == 'n')){
																		if(isSoftVowel(pl3)){
																			return '#';
																		}else{
																			return '@';
																		}
																	}else{
																		if(pl2 == 'p'){
																			return '@';
																		}else{
																			return '#';
																		}
																	}
																}else{
																	return '#';
																}
															}
														}
													}
												}
											}else{
												// Neither pl2 nor pl3 is a vowel here. A soft vowel
												// in pl1 gives '@' at once; for other vowels 'r' in
												// pl3 gives '@', then nl1 = 't' or pl2 = 'f' gives
												// '#', and the rest give 'E'. If pl1 is no vowel, a
												// '#' gives 'e' and another value '@'.
												if(isVowel(pl1)){
													if(isSoftVowel(pl1)){
														return '@';
													}else{
														if(pl3 == 'r'){
															return '@';
														}else{
															if(nl1 == 't'){
																return '#';
															}else{
																if(pl2 == 'f'){
																	return '#';
																}else{
																	return 'E';
																}
															}
														}
													}
												}else{
													if(pl1 == '#'){
														return 'e';
													}else{
														return '@';
													}
												}
											}
										}
									}
								}
							}else{
								if(nl1 == 't'){
									// A 't' in nl1 gives 'E' by default, and the exceptions centre
									// on '#' in pl2. There pl1 = 'c' gives '#', and pl1 = '#'
									// gives 'e' if nl2 is '#' too and '#' if not. An 'e' in pl1
									// gives '#' without any look at pl2.
									if(pl1 == 'e'){
										return '#';
									}else{
										if(pl2 == '#'){
											if(pl1 == 'c'){
												return '#';
											}else{
												if(pl1 == '#'){
													if(nl2 == '#'){
														return 'e';
													}else{
														return '#';
													}
												}else{
													return 'E';
												}
											}
										}else{
											return 'E';
										}
									}
								}else{
									if(nl1 == 'n'){
										// For 'n' in nl1 and 't' in nl2 the block yields only AN,
										// IN or '#'. IN comes up in one part of it, where pl1 is
										// in the i group and pl2 is 'v' or 't'; the rest is a
										// choice between AN and '#', made on pl1 first in most
										// cases.
										if(nl2 == 't'){
											if(pl2 == 'a'){
												// An 'a' in pl2 is handled before any pl1 letter
												// gets its own rules, so the blocks for 'm', 'l',
												// 'c' and the others below may assume that pl2 is
												// not 'a'. A vowel in pl1 gives '#' straight away.
												if(isVowel(pl1)){
													return '#';
												}else{
													// With 'i' in pl4, AN needs 'v' in pl3 or 'm' in
													// pl1. The tests on pl3 that follow are skipped for
													// such a context, so pl4 = 'i', pl3 = 'j', pl1 = 'd'
													// returns '#', where another pl4 except 'r' would
													// give AN.
													if(pl4 == 'i'){
														if(pl3 == 'v'){
															return AN ;
														}else{
															if(pl1 == 'm'){
																return AN ;
															}else{
																return '#';
															}
														}
													}else{
														if(pl3 == 'm'){
															if((pl1 == 'm' || pl1 == 'n')){
																return AN ;
															}else{
																return '#';
															}
														}else{
															if(pl3 == 'j'){
																if(pl4 == 'r'){
																	return '#';
																}else{
																	return AN ;
																}
															}else{
																// Under '#' in pl4 each pl1 has its own condition on
																// pl3. A 't' gives AN unless pl3 is 'd' or 'r', an
																// 'r' gives AN only with 'p', an 'l' only with 't',
																// and a 'g' only with '#'. For example pl3 = 'p',
																// pl1 = 'r' gives AN and pl3 = 't', pl1 = 'r' gives
																// '#'.
																if(pl4 == '#'){
																	if(pl1 == 't'){
																		if(pl3 == 'd'){
																			return '#';
																		}else{
																			if(pl3 == 'r'){
																				return '#';
																			}else{
																				return AN ;
																			}
																		}
																	}else{
																		if(pl1 == 'r'){
																			if(pl3 == 'p'){
																				return AN ;
																			}else{
																				return '#';
																			}
																		}else{
																			if(pl3 == 't'){
																				if(pl1 == 'l'){
																					return AN ;
																				}else{
																					return '#';
																				}
																			}else{
																				if(pl3 == '#'){
																					if(pl1 == 'g'){
																						return AN ;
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
																	// For the other values of pl4 one pl1 letter remains
																	// that can give AN: 'r', and then pl4 must be 'p' or
																	// 's'.
																	if(pl1 == 'r'){
																		if(pl4 == 'p'){
																			return AN ;
																		}else{
																			if(pl4 == 's'){
																				return AN ;
																			}else{
																				return '#';
																			}
																		}
																	}else{
																		return '#';
																	}
																}
															}
														}
													}
												}
											}else{
												if(pl1 == 'm'){
													// An 'm' in pl1 gives AN outright when pl2 is EAG,
													// 'm' or 'n'. The i group in pl2 gets its own set of
													// conditions on pl3 and pl4, and what is left is
													// decided by a list of pl3 letters.
													if(pl2 == EAG){
														return AN ;
													}else{
														if((pl2 == 'm' || pl2 == 'n')){
															return AN ;
														}else{
															if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
																if(pl3 == 'r'){
																	if(pl4 == 't'){
																		return AN ;
																	}else{
																		return '#';
																	}
																}else{
																	// For 'm' or 'n' in pl3, AN needs the i group or 'o'
																	// in pl4. This is stricter than the rule for 'c' in
																	// pl3 just below, which gives AN for each pl4 that
																	// is not a vowel.
																	if((pl3 == 'm' || pl3 == 'n')){
																		if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
																			return AN ;
																		}else{
																			if(pl4 == 'o'){
																				return AN ;
																			}else{
																				return '#';
																			}
																		}
																	}else{
																		if(pl3 == 'c'){
																			if(isVowel(pl4)){
																				return '#';
																			}else{
																				return AN ;
																			}
																		}else{
																			// A 'p' in pl3 has opposite results on the two sides
																			// of this test: '#' in pl4 gives AN, another value
																			// gives '#'. The default changes as well, from '#'
																			// when pl4 is '#' to AN when it is not, so pl4 =
																			// 's', pl3 = 'd' ends in AN.
																			if(pl4 == '#'){
																				if(pl3 == 'p'){
																					return AN ;
																				}else{
																					return '#';
																				}
																			}else{
																				if(pl3 == 'b'){
																					return '#';
																				}else{
																					if(pl3 == 'h'){
																						return '#';
																					}else{
																						if(pl3 == 'p'){
																							return '#';
																						}else{
																							return AN ;
																						}
																					}
																				}
																			}
																		}
																	}
																}
															}else{
																if(pl3 == 'e'){
																	return AN ;
																}else{
																	// After 'e' in pl3 has given AN, an 'o' in pl4 is
																	// decided by pl3 alone: a vowel gives '#', another
																	// value AN. Such a context never reaches the pl2 and
																	// pl3 letters tested below.
																	if(pl4 == 'o'){
																		if(isVowel(pl3)){
																			return '#';
																		}else{
																			return AN ;
																		}
																	}else{
																		if(pl2 == 'g'){
																			return AN ;
																		}else{
																			if(pl3 == 'g'){
																				return AN ;
																			}else{
																				// The letters 'r' and 'd' in pl3 need 'u' in pl2 to
																				// give AN, whereas '#', 'j' and 'm' give it unaided.
																				// So pl3 = 'r', pl2 = 'u' gives AN, pl3 = 'r', pl2 =
																				// 'o' gives '#', and pl3 = 'j', pl2 = 'o' gives AN.
																				if(pl3 == 'r'){
																					if(pl2 == 'u'){
																						return AN ;
																					}else{
																						return '#';
																					}
																				}else{
																					if(pl3 == '#'){
																						return AN ;
																					}else{
																						if(pl3 == 'j'){
																							return AN ;
																						}else{
																							if(pl3 == 'd'){
																								if(pl2 == 'u'){
																									return AN ;
																								}else{
																									return '#';
																								}
																							}else{
																								if(pl3 == 'm'){
																									return AN ;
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
												}else{
													if(pl1 == 'l'){
														// With 'l' in pl1 the vowel class of pl2 comes
														// first. A soft vowel gives '#', another vowel goes
														// through the tests on pl3 and pl4, and a pl2 that
														// is no vowel gives AN just when pl4 is '#'.
														if(isVowel(pl2)){
															if(isSoftVowel(pl2)){
																return '#';
															}else{
																// The 'e' test on pl3 precedes the vowel test on
																// pl4, so pl3 = 'e' gives AN only with 'g' in pl4
																// and '#' even when pl4 is a vowel. For other values
																// of pl3 a vowel in pl4 is enough for AN.
																if(pl3 == 'e'){
																	if(pl4 == 'g'){
																		return AN ;
																	}else{
																		return '#';
																	}
																}else{
																	if(isVowel(pl4)){
																		return AN ;
																	}else{
																		if(pl3 == 'c'){
																			if(pl4 == '#'){
																				return AN ;
																			}else{
																				if(pl2 == 'o'){
																					return AN ;
																				}else{
																					return '#';
																				}
																			}
																		}else{
																			// An 'r' in pl3 gives '#' ahead of the rules for 'u'
																			// and 'o' in pl2. Past it, a 'u' always gives AN,
																			// while an 'o' still depends on pl3 and pl4: 'p' in
																			// pl3 gives '#', and '#' in pl4 allows AN only with
																			// 'd' in pl3.
																			if(pl3 == 'r'){
																				return '#';
																			}else{
																				if(pl2 == 'u'){
																					return AN ;
																				}else{
																					if(pl2 == 'o'){
																						if(pl3 == 'p'){
																							return '#';
																						}else{
																							if(pl4 == '#'){
																								if(pl3 == 'd'){
																									return AN ;
																								}else{
																									return '#';
																								}
																							}else{
																								return AN ;
																							}
																						}
																					}else{
																						return '#';
																					}
																				}
																			}
																		}
																	}
																}
															}
														}else{
															if(pl4 == '#'){
																return AN ;
															}else{
																return '#';
															}
														}
													}else{
														if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
															// For pl1 in the i group, 'v' in pl2 gives IN and
															// 't' in pl2 gives IN by default. The exceptions for
															// 't' rest on pl4: 'p' gives AN, 'm' or 'n' gives
															// '#', and 'b' gives '#' if pl3 is a vowel.
															if(pl2 == 'v'){
																return IN ;
															}else{
																if(pl2 == 't'){
																	if(pl4 == 'p'){
																		return AN ;
																	}else{
																		if((pl4 == 'm' || pl4 == 'n')){
																			return '#';
																		}else{
																			if(pl4 == 'b'){
																				if(isVowel(pl3)){
																					return '#';
																				}else{
																					return IN ;
																				}
																			}else{
																				return IN ;
																			}
																		}
																	}
																}else{
																	// An 's' in pl3 gives AN only if pl2 is no vowel and
																	// pl4 is not '#'. An 'o' in pl3 gives AN only with
																	// 'r' in pl2. Both rules return in every case, so
																	// they also close off the later tests for these two
																	// letters.
																	if(pl3 == 's'){
																		if(isVowel(pl2)){
																			return '#';
																		}else{
																			if(pl4 == '#'){
																				return '#';
																			}else{
																				return AN ;
																			}
																		}
																	}else{
																		if(pl3 == 'o'){
																			if(pl2 == 'r'){
																				return AN ;
																			}else{
																				return '#';
																			}
																		}else{
																			// An 'f' in pl4 forces '#' before EAG in pl3 or 'p'
																			// in pl2 is looked at. Thus pl4 = 'f', pl2 = 'p'
																			// gives '#', although 'p' in pl2 otherwise gives AN
																			// for a pl4 that is no vowel.
																			if(pl4 == 'f'){
																				return '#';
																			}else{
																				// EAG in pl3 gives AN with 'v' in pl4, or with 'r'
																				// in pl4 and 'd' in pl2 together. It ends the search
																				// either way, so the 'p' rule on pl2 does not apply
																				// to it.
																				if(pl3 == EAG){
																					if(pl4 == 'v'){
																						return AN ;
																					}else{
																						if(pl2 == 'd'){
																							if(pl4 == 'r'){
																								return AN ;
																							}else{
																								return '#';
																							}
																						}else{
																							return '#';
																						}
																					}
																				}else{
																					if(pl2 == 'p'){
																						if(isVowel(pl4)){
																							return '#';
																						}else{
																							return AN ;
																						}
																					}else{
																						if(pl3 == 'c'){
																							if(pl2 == 'l'){
																								return AN ;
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
																	}
																}
															}
														}else{
															// EAG in pl2 gives AN for the pl1 values that get
															// this far. An 'l' or a member of the i group in pl1
															// does not: those contexts were settled by their own
															// rules above.
															if(pl2 == EAG){
																return AN ;
															}else{
																if(pl1 == 'c'){
																	// For 'c' in pl1 an 's' in pl2 gives AN regardless
																	// of the rest. Otherwise '#' in pl4 gives AN unless
																	// pl3 is 's', and with another pl4 only 'n' or 't'
																	// in pl3 does. So pl4 = '#', pl3 = 'a' gives AN,
																	// while pl4 = 'r', pl3 = 'a' gives '#'.
																	if(pl2 == 's'){
																		return AN ;
																	}else{
																		if(pl4 == '#'){
																			if(pl3 == 's'){
																				return '#';
																			}else{
																				return AN ;
																			}
																		}else{
																			if(isVowel(pl3)){
																				return '#';
																			}else{
																				if(pl3 == 'n'){
																					return AN ;
																				}else{
																					if(pl3 == 't'){
																						return AN ;
																					}else{
																						return '#';
																					}
																				}
																			}
																		}
																	}
																}else{
																	if(pl2 == 'r'){
																		// An 'r' in pl2 sets conditions that vary with pl1.
																		// An 'r' there needs a pl3 that is no soft vowel and
																		// a pl4 that is no vowel. A 'g' needs 'v' or '#' in
																		// pl4, or 's' with a soft vowel in pl3. A 'p' needs
																		// '#' in pl4 or 'e' in pl3, and the rest need '#' in
																		// pl4 with 'a' in pl3.
																		if(pl1 == 'r'){
																			if(isSoftVowel(pl3)){
																				return '#';
																			}else{
																				if(isVowel(pl4)){
																					return '#';
																				}else{
																					return AN ;
																				}
																			}
																		}else{
																			if(pl1 == 'g'){
																				if(pl4 == 'v'){
																					return AN ;
																				}else{
																					if(pl4 == '#'){
																						return AN ;
																					}else{
																						if(pl4 == 's'){
																							if(isSoftVowel(pl3)){
																								return AN ;
																							}else{
																								return '#';
																							}
																						}else{
																							return '#';
																						}
																					}
																				}
																			}else{
																				if(pl1 == 'p'){
																					if(pl4 == '#'){
																						return AN ;
																					}else{
																						if(pl3 == 'e'){
																							return AN ;
																						}else{
																							return '#';
																						}
																					}
																				}else{
																					if(pl4 == '#'){
																						if(pl3 == 'a'){
																							return AN ;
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
																		if(pl1 == 'd'){
																			// A vowel in pl3 rules out AN for 'd' in pl1.
																			// Without it 'u' in pl2 is enough, and an 'i' needs
																			// EAG, 'c' or 't' in pl4, or 'm' or 'n' there with
																			// 'c' in pl3. For another pl2 AN needs '#' in pl3.
																			if(isVowel(pl3)){
																				return '#';
																			}else{
																				if(pl2 == 'u'){
																					return AN ;
																				}else{
																					if(pl2 == 'i'){
																						if(pl4 == EAG){
																							return AN ;
																						}else{
																							if(pl4 == 'c'){
																								return AN ;
																							}else{
																								if(pl4 == 't'){
																									return AN ;
																								}else{
																									if((pl4 == 'm' || pl4 == 'n')){
																										if(pl3 == 'c'){
																											return AN ;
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
																						if(pl3 == '#'){
																							return AN ;
																						}else{
																							return '#';
																						}
																					}
																				}
																			}
																		}else{
																			if(pl1 == 'g'){
																				// With 'g' in pl1 and the i group in pl3, AN needs
																				// 'm' or 'n' in pl2 and 'r' or 't' in pl4. For
																				// example pl4 = 'r', pl3 = 'i', pl2 = 'n' gives AN,
																				// and pl4 = 'l' in the same place gives '#'.
																				if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
																					if((pl2 == 'm' || pl2 == 'n')){
																						if(pl4 == 'r'){
																							return AN ;
																						}else{
																							if(pl4 == 't'){
																								return AN ;
																							}else{
																								return '#';
																							}
																						}
																					}else{
																						return '#';
																					}
																				}else{
																					if(pl3 == '#'){
																						return AN ;
																					}else{
																						// With the i group in pl2 the letters 'l' and 'd' in
																						// pl3 can give AN. The 'l' needs 'l' or the i group
																						// in pl4; the 'd' needs a pl4 that is no vowel.
																						// Since 'l' in pl4 is tested first and accepts only
																						// 'l' in pl3, pl4 = 'l' with pl3 = 'd' returns '#'.
																						if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
																							if(pl4 == 'l'){
																								if(pl3 == 'l'){
																									return AN ;
																								}else{
																									return '#';
																								}
																							}else{
																								if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
																									if(pl3 == 'l'){
																										return AN ;
																									}else{
																										return '#';
																									}
																								}else{
																									if(pl3 == 'd'){
																										if(isVowel(pl4)){
																											return '#';
																										}else{
																											return AN ;
																										}
																									}else{
																										return '#';
																									}
																								}
																							}
																						}else{
																							if(pl4 == 't'){
																								if(isVowel(pl2)){
																									return '#';
																								}else{
																									return AN ;
																								}
																							}else{
																								return '#';
																							}
																						}
																					}
																				}
																			}else{
																				// The pl1 letters with blocks of their own are gone
																				// by now, and an 'm' or 'n' in pl4 is settled in
																				// full below. If pl3 is a vowel, AN needs it to be
																				// in the i group with 't' in pl1.
																				if((pl4 == 'm' || pl4 == 'n')){
																					if(isVowel(pl3)){
																						if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
																							if(pl1 == 't'){
																								return AN ;
																							}else{
																								return '#';
																							}
																						}else{
																							return '#';
																						}
																					}else{
																						// These tests run from broad to narrow. An 'r' in
																						// pl1 or a 'c' in pl3 gives '#', an 'l' in pl2 needs
																						// 'f' in pl3, an 'n' in pl1 needs 't' in pl3 or 'm'
																						// with the i group in pl2, and the last pattern is
																						// pl3 = 'p', pl2 = 'o', pl1 = 's'.
																						if(pl1 == 'r'){
																							return '#';
																						}else{
																							if(pl3 == 'c'){
																								return '#';
																							}else{
																								if(pl2 == 'l'){
																									if(pl3 == 'f'){
																										return AN ;
																									}else{
																										return '#';
																									}
																								}else{
																									if((pl1 == 'm' || pl1 == 'n')){
																										if(pl3 == 't'){
																											return AN ;
																										}else{
																											if(pl3 == 'm'){
																												if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
																													return AN ;
																												}else{
																													return '#';
																												}
																											}else{
																												return '#';
																											}
																										}
																									}else{
																										if(pl3 == 'p'){
																											if(pl2 == 'o'){
																												if(pl1 == 's'){
																													return AN ;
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
																							}
																						}
																					}
																				}else{
																					// A '#' in pl2 gives AN for the pl1 values still
																					// open, but not with 'm' or 'n' in pl4, which the
																					// branch above has already taken.
																					if(pl2 == '#'){
																						return AN ;
																					}else{
																						if(pl3 == EAG){
																							if(pl4 == 's'){
																								return AN ;
																							}else{
																								return '#';
																							}
																						}else{
																							// EAG in pl4 is settled before the general vowel
																							// test, so that test cannot turn it into '#'. It
																							// gives AN for one pattern: 'm' or 'n' in pl3, the i
																							// group in pl2 and 't' in pl1.
																							if(pl4 == EAG){
																								if((pl3 == 'm' || pl3 == 'n')){
																									if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
																										if(pl1 == 't'){
																											return AN ;
																										}else{
																											return '#';
																										}
																									}else{
																										return '#';
																									}
																								}else{
																									return '#';
																								}
																							}else{
																								if(isVowel(pl4)){
																									return '#';
																								}else{
																									if(pl1 == 'v'){
																										// A 'v' in pl1 can give AN only with 'u' in pl2.
																										// Then 'c' in pl4 gives AN and 'r' or 'l' gives '#'
																										// before pl3 is read. Otherwise 'o' in pl3 gives AN,
																										// as does any vowel there when pl4 is '#'.
																										if(pl2 == 'u'){
																											if(pl4 == 'r'){
																												return '#';
																											}else{
																												if(pl4 == 'c'){
																													return AN ;
																												}else{
																													if(pl4 == 'l'){
																														return '#';
																													}else{
																														if(pl3 == 'o'){
																															return AN ;
																														}else{
																															if(pl4 == '#'){
																																if(isVowel(pl3)){
																																	return AN ;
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
																											return '#';
																										}
																									}else{
																										// An 'f' in pl3 gives AN when pl2 is no vowel and
																										// pl4 is not '#'. So pl4 = 's', pl3 = 'f', pl2 = 'r'
																										// would qualify by letters, but 'r' in pl2 has its
																										// own block above and never arrives here.
																										if(pl3 == 'f'){
																											if(isVowel(pl2)){
																												return '#';
																											}else{
																												if(pl4 == '#'){
																													return '#';
																												}else{
																													return AN ;
																												}
																											}
																										}else{
																											if(pl3 == 't'){
																												if((pl1 == 'm' || pl1 == 'n')){
																													if(pl4 == 'r'){
																														if(isSoftVowel(pl2)){
																															return AN ;
																														}else{
																															return '#';
																														}
																													}else{
																														return '#';
																													}
																												}else{
																													return '#';
																												}
																											}else{
																												// A 'c' in pl4 gives AN for pl3 = 'o', pl2 = 'n'
																												// with a pl1 other than 'm' or 'n', so a doubled 'n'
																												// is excluded.
																												if(pl4 == 'c'){
																													if(pl2 == 'n'){
																														if(pl3 == 'o'){
																															if((pl1 == 'm' || pl1 == 'n')){
																																return '#';
																															}else{
																																return AN ;
																															}
																														}else{
																															return '#';
																														}
																													}else{
																														return '#';
																													}
																												}else{
																													if(pl2 == 'b'){
																														if(pl1 == 's'){
																															return AN ;
																														}else{
																															return '#';
																														}
																													}else{
																														// The last AN of this block: pl4 = 'l', pl3 = 'a',
																														// pl2 = 'u', pl1 = 't' passes each test above
																														// without a match and gives AN here. With pl1 = 'p'
																														// the same context gives '#', which is also the
																														// default for what remains.
																														if(pl4 == 'l'){
																															if(pl2 == 'u'){
																																if(pl3 == 'a'){
																																	if(pl1 == 'p'){
																																		return '#';
																																	}else{
																																		return AN ;
																																	}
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
													}
												}
											}
										}else{
											// An 'n' in nl1 whose nl2 is not 't', 's' or a vowel.
											// Soft vowels in pl1 follow the same scheme as in the
											// block for 's' in nl2, including the special
											// treatment of 'y', with one addition: pl4 = 'r' with
											// pl3 = 'c' gives AN instead of IN.
											if(isSoftVowel(pl1)){
												if(pl1 == 'y'){
													if(isVowel(pl2)){
														return IN ;
													}else{
														if(isVowel(pl3)){
															return AN ;
														}else{
															return 'E';
														}
													}
												}else{
													if(pl3 == 'c'){
														if(pl4 == 'r'){
															return AN ;
														}else{
															return IN ;
														}
													}else{
														return IN ;
													}
												}
											}else{
												// Without a soft vowel in pl1 the order is nl2 =
												// 'd', then pl3 = 'x', then pl4 = 'm', so a 'd' in
												// nl2 gives AN even if pl3 is 'x'. After those, pl1
												// = '#' with nl2 = '#' gives AN, and the other
												// contexts give 'E'.
												if(nl2 == 'd'){
													return AN ;
												}else{
													if(pl3 == 'x'){
														return IN ;
													}else{
														if(pl4 == 'm'){
															return AN ;
														}else{
															if(pl1 == '#'){
																if(nl2 == '#'){
																	return AN ;
																}else{
																	return 'E';
																}
															}else{
																return 'E';
															}
														}
													}
												}
											}
										}
									}else{
										if(nl1 == 'l'){
											// An 'l' in nl1 gives 'E' with one exception: pl4 =
											// '#', pl2 = 'r', pl1 = 't' gives 'e'.
											if(pl1 == 't'){
												if(pl2 == 'r'){
													if(pl4 == '#'){
														return 'e';
													}else{
														return 'E';
													}
												}else{
													return 'E';
												}
											}else{
												return 'E';
											}
										}else{
											if(pl3 == '#'){
												if(pl2 == '#'){
													if(nl1 == '#'){
														if(pl1 == 'p'){
															return '@';
														}else{
															return '@';
														}
													}else{
														// With '#' in both pl2 and pl3, 'm' or 'n' in nl2
														// gives IN unless pl1 is 'j'. Otherwise nl1 decides:
														// 's' gives 'e' when nl2 is '#' and 'E' when it is
														// not, 'e' gives 'i', and the rest give 'E'.
														if((nl2 == 'm' || nl2 == 'n')){
															if(pl1 == 'j'){
																return '#';
															}else{
																return IN ;
															}
														}else{
															if(nl1 == 's'){
																if(nl2 == '#'){
																	return 'e';
																}else{
																	return 'E';
																}
															}else{
																if(nl1 == 'e'){
																	return 'i';
																}else{
																	return 'E';
																}
															}
														}
													}
												}else{
													// Having something other than '#' in pl2 changes the
													// result for the same nl fields. With nl1 = 's' and
													// nl2 = '#' the result is '#' here, but it was 'e'
													// when pl2 was '#'. If nl1 is '#' too, only 'q' in
													// pl2 gives '@'.
													if(nl2 == '#'){
														if(nl1 == '#'){
															if(pl2 == 'q'){
																return '@';
															}else{
																return '#';
															}
														}else{
															if(nl1 == 's'){
																return '#';
															}else{
																if(pl2 == 'p'){
																	return 'e';
																}else{
																	return 'E';
																}
															}
														}
													}else{
														if(nl2 == 'n'){
															return IN ;
														}else{
															return 'E';
														}
													}
												}
											}else{
												// From this point pl3 is not '#'. With '#' in nl2, a
												// vowel in nl1 gives '#' for 'g' in pl1, then '@'
												// for 'r' in pl3, and 'E' otherwise. For nl1 values
												// that are no vowel a list of single letters
												// follows, nearly all giving 'E'; the 'd' gives 'e'.
												if(nl2 == '#'){
													if(nl1 == 'x'){
														return 'E';
													}else{
														if(isVowel(nl1)){
															if(pl1 == 'g'){
																return '#';
															}else{
																if(pl3 == 'r'){
																	return '@';
																}else{
																	return 'E';
																}
															}
														}else{
															if((nl1 == 'm' || nl1 == 'n')){
																return 'E';
															}else{
																if(nl1 == 'c'){
																	return 'E';
																}else{
																	if(nl1 == 'f'){
																		return 'E';
																	}else{
																		if(nl1 == 'g'){
																			return 'E';
																		}else{
																			if(nl1 == 'h'){
																				return 'E';
																			}else{
																				if(nl1 == 'p'){
																					return 'E';
																				}else{
																					if(nl1 == 'd'){
																						return 'e';
																					}else{
																						if(nl1 == 'k'){
																							return 'E';
																						}else{
																							// An nl1 that the letter list did not name, '#'
																							// among them, ends in '#' unless pl2 is 'q' or 'y'.
																							// For 'q', '@' needs a pl3 that is no vowel and
																							// either 'r' in pl4, or a soft vowel in pl4 with 'l'
																							// in pl3.
																							if(pl2 == 'q'){
																								if(isVowel(pl3)){
																									return '#';
																								}else{
																									if(pl4 == 'r'){
																										return '@';
																									}else{
																										if(isSoftVowel(pl4)){
																											if(pl3 == 'l'){
																												return '@';
																											}else{
																												return '#';
																											}
																										}else{
																											return '#';
																										}
																									}
																								}
																							}else{
																								// The 'y' case gives '@' for exactly one context,
																								// pl3 = 'l', pl1 = 'p' and nl1 = '#'. Unlike the 'q'
																								// case it tests nl1 again, so an 's' in nl1 with the
																								// same pl letters gives '#'.
																								if(pl2 == 'y'){
																									if(pl1 == 'p'){
																										if(pl3 == 'l'){
																											if(nl1 == '#'){
																												return '@';
																											}else{
																												return '#';
																											}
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
													// These are the last contexts of the half with '#'
													// in nl3. If nl1 is a soft vowel and pl1 no vowel,
													// 'm' or 'n' in nl2 gives IN and another value 'E'.
													// A vowel in pl1 gives '#', or '9' with 'o' in pl4.
													// For other vowels in nl1, 'm' or 'n' in pl4 gives
													// '@' and the rest '#'.
													if(isVowel(nl1)){
														if(isSoftVowel(nl1)){
															if(isVowel(pl1)){
																if(pl4 == 'o'){
																	return '9';
																}else{
																	return '#';
																}
															}else{
																if((nl2 == 'm' || nl2 == 'n')){
																	return IN ;
																}else{
																	return 'E';
																}
															}
														}else{
															if((pl4 == 'm' || pl4 == 'n')){
																return '@';
															}else{
																return '#';
															}
														}
													}else{
														return 'E';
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
	}else{
		// In this half nl3 is not '#', and nl4 comes into play, including tests for '#' in it. The
		// vowel class of nl2 makes the main split: with a vowel the results are mostly '@' and
		// '#', without one mostly 'E', AN and IN.
		if(isVowel(nl2)){
			// A soft vowel in pl1 is settled here in full, so the blocks below can take it that
			// pl1 is none. The nl1 tests go from 'x' and 'r' through 'm' to the vowels and 't',
			// and '@' is the default. A 't' gives '#' with 'g' in pl3 or with 'm' or 'n' in pl2.
			if(isSoftVowel(pl1)){
				if(nl1 == 'x'){
					return 'E';
				}else{
					if(nl1 == 'r'){
						return '#';
					}else{
						if(nl1 == 'm'){
							if(pl1 == 'i'){
								return '#';
							}else{
								return '@';
							}
						}else{
							if(isVowel(nl1)){
								return '2';
							}else{
								if(nl1 == 't'){
									if(pl3 == 'g'){
										return '#';
									}else{
										if((pl2 == 'm' || pl2 == 'n')){
											return '#';
										}else{
											return '@';
										}
									}
								}else{
									return '@';
								}
							}
						}
					}
				}
			}else{
				if(pl3 == '#'){
					if(nl1 == 'x'){
						// An 'x' gives 'E', except that nl3 = 't' followed by '#' in nl4 gives
						// 'e'. Both conditions are needed: nl3 = 't' with nl4 = 'e' stays at 'E'.
						if(nl4 == '#'){
							if(nl3 == 't'){
								return 'e';
							}else{
								return 'E';
							}
						}else{
							return 'E';
						}
					}else{
						if(isVowel(nl1)){
							// Vowels in nl1 split on the i group in nl2. Inside it a 'u' gives '9'
							// and another vowel '#'. Outside it 'a' gives 'o', soft vowels give
							// 'E' and the rest give '2'.
							if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
								if(nl1 == 'u'){
									return '9';
								}else{
									return '#';
								}
							}else{
								if(nl1 == 'a'){
									return 'o';
								}else{
									if(isSoftVowel(nl1)){
										return 'E';
									}else{
										return '2';
									}
								}
							}
						}else{
							if(isVowel(pl2)){
								// With a vowel in pl2, a 'u' in nl2 gives '@' if nl4 is 's', and
								// otherwise 'E' or '#' by whether pl2 is a soft vowel. For another
								// nl2 the result comes from nl3: 'o' gives '@', while 'e' gives it
								// only with the i group in nl2 and a nl4 other than '#'.
								if(nl2 == 'u'){
									if(nl4 == 's'){
										return '@';
									}else{
										if(isSoftVowel(pl2)){
											return 'E';
										}else{
											return '#';
										}
									}
								}else{
									if(nl3 == 'e'){
										if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
											if(nl4 == '#'){
												return '#';
											}else{
												return '@';
											}
										}else{
											return '#';
										}
									}else{
										if(nl3 == 'o'){
											return '@';
										}else{
											return '#';
										}
									}
								}
							}else{
								// With no vowel in pl2 the result turns on pl1. A vowel gives '#'
								// before 'r' in nl1; then an 'a' gives '#' with 'm' or 'n' in nl1
								// and 'E' otherwise, and other vowels give '@'. A '#' in pl1 gives
								// 'e', and what is left gives '@'.
								if(isVowel(pl1)){
									if(nl1 == 'r'){
										return '#';
									}else{
										if(pl1 == 'a'){
											if((nl1 == 'm' || nl1 == 'n')){
												return '#';
											}else{
												return 'E';
											}
										}else{
											return '@';
										}
									}
								}else{
									if(pl1 == '#'){
										return 'e';
									}else{
										return '@';
									}
								}
							}
						}
					}
				}else{
					if(pl2 == 'r'){
						// An 'r' in pl2 with a vowel in nl1: the i group in nl2 gives '#', or '9'
						// for 'c' in pl4. Other values of nl2 give 'o', or 'E' for 'p' in pl4.
						if(isVowel(nl1)){
							if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
								if(pl4 == 'c'){
									return '9';
								}else{
									return '#';
								}
							}else{
								if(pl4 == 'p'){
									return 'E';
								}else{
									return 'o';
								}
							}
						}else{
							if(pl1 == 'r'){
								// An 'r' in both pl2 and pl1 consults a different field depending
								// on nl2. With the i group there, 'e' in nl3 gives '@'; without
								// it, the i group in pl3 does. In each case the alternative is
								// '#'.
								if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
									if(nl3 == 'e'){
										return '@';
									}else{
										return '#';
									}
								}else{
									if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
										return '@';
									}else{
										return '#';
									}
								}
							}else{
								// The tests on pl1 and pl4 outrank the one on nl1. A 'u' or 'j' in
								// pl1 or a 'j' in pl4 is decided before 'x' in nl1 can give 'E',
								// so pl1 = 'j', nl1 = 'x' gives '@' or '#' by pl4. The default at
								// the end is '@'.
								if(pl1 == 'u'){
									return '#';
								}else{
									if(pl1 == 'j'){
										if(pl4 == 't'){
											return '@';
										}else{
											return '#';
										}
									}else{
										if(pl4 == 'j'){
											if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
												return '@';
											}else{
												return '#';
											}
										}else{
											if(nl1 == 'x'){
												return 'E';
											}else{
												if(nl1 == 'f'){
													if(pl4 == '#'){
														return 'e';
													}else{
														return '@';
													}
												}else{
													if(pl3 == 'p'){
														return 'E';
													}else{
														return '@';
													}
												}
											}
										}
									}
								}
							}
						}
					}else{
						// For a pl2 other than 'r', vowels in nl1 again split on the i group in
						// nl2. Here a soft vowel inside the group gives 'E', where the block for
						// '#' in pl3 gives '#', and 'q' in pl2 is what leads to '2' outside it.
						if(isVowel(nl1)){
							if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
								if(nl1 == 'u'){
									return '9';
								}else{
									if(isSoftVowel(nl1)){
										return 'E';
									}else{
										return '#';
									}
								}
							}else{
								if(nl1 == 'a'){
									return 'o';
								}else{
									if(pl2 == 'q'){
										return '2';
									}else{
										return 'E';
									}
								}
							}
						}else{
							if(pl1 == 'r'){
								if(isVowel(pl2)){
									// With 'r' in pl1, a vowel in pl2 and the i group in nl2, EGR
									// in pl2 gives '@' and 'x' in nl1 gives 'E'. Past those, '#'
									// in nl4, '#' in pl4 or EGR in nl3 each give '#', and '@' is
									// left for contexts with none of the three.
									if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
										if(pl2 == EGR){
											return '@';
										}else{
											if(nl1 == 'x'){
												return 'E';
											}else{
												if(nl4 == '#'){
													return '#';
												}else{
													if(pl4 == '#'){
														return '#';
													}else{
														if(nl3 == EGR){
															return '#';
														}else{
															return '@';
														}
													}
												}
											}
										}
									}else{
										// Outside the i group '#' is the default. An 'p' in nl1
										// gives '@' when pl4 is not '#', and the pattern pl4 =
										// '#', pl3 = 't', pl2 = 'o' gives 'e' for the other values
										// of nl1.
										if(nl1 == 'p'){
											if(pl4 == '#'){
												return '#';
											}else{
												return '@';
											}
										}else{
											if(pl4 == '#'){
												if(pl2 == 'o'){
													if(pl3 == 't'){
														return 'e';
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
									// With no vowel in pl2 the default becomes '@'. An 'm' or 'n'
									// in pl2 gives '#', and pl3 = 'm' with nl2 = 'o' gives 'e'
									// unless nl3 is 'm' or 'n'.
									if((pl2 == 'm' || pl2 == 'n')){
										return '#';
									}else{
										if(pl3 == 'm'){
											if(nl2 == 'o'){
												if((nl3 == 'm' || nl3 == 'n')){
													return '@';
												}else{
													return 'e';
												}
											}else{
												return '@';
											}
										}else{
											return '@';
										}
									}
								}
							}else{
								// This test for 'x' comes after the block for 'r' in pl1, which
								// has its own answers. With an 'r' in pl1 and no vowel in pl2, 'x'
								// in nl1 therefore gives '@' or '#', or 'e' in one pattern, but
								// not 'E'.
								if(nl1 == 'x'){
									return 'E';
								}else{
									if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
										if(isVowel(nl3)){
											// The i group in nl2 and a vowel in nl3 are given, and
											// '#' in nl4 selects a set of rules on pl2. A 'b'
											// gives '@'; a 'g' gives '@' unless pl1 is a vowel; an
											// 'f' gives '@' unless pl1 is 'f' too.
											if(nl4 == '#'){
												if(pl2 == 'b'){
													return '@';
												}else{
													if(pl2 == 'g'){
														if(isVowel(pl1)){
															return '#';
														}else{
															return '@';
														}
													}else{
														if(pl2 == 'f'){
															if(pl1 == 'f'){
																return '#';
															}else{
																return '@';
															}
														}else{
															// For the remaining pl2 values, a vowel in pl1 gives
															// '@' if pl4 is 'u' or pl2 is 'm' or 'n'. Without
															// one the class of nl3 decides: a soft vowel needs
															// pl4 = 'm', pl2 = 'l' and a pl3 that is no soft
															// vowel to give '@', while another vowel gives 'e'
															// if pl4 is a vowel. The rest give '#'.
															if(isVowel(pl1)){
																if(pl4 == 'u'){
																	return '@';
																}else{
																	if((pl2 == 'm' || pl2 == 'n')){
																		return '@';
																	}else{
																		return '#';
																	}
																}
															}else{
																if(isSoftVowel(nl3)){
																	if(pl4 == 'm'){
																		if(pl2 == 'l'){
																			if(isSoftVowel(pl3)){
																				return '#';
																			}else{
																				return '@';
																			}
																		}else{
																			return '#';
																		}
																	}else{
																		return '#';
																	}
																}else{
																	if(isVowel(pl4)){
																		return 'e';
																	}else{
																		return '#';
																	}
																}
															}
														}
													}
												}
											}else{
												// With something other than '#' in nl4, EGR in nl3
												// gives '@' only for 't' in pl4, or for 'l' in pl3
												// when pl4 is not '#'. All other contexts with EGR
												// return '#' here.
												if(nl3 == EGR){
													if(pl4 == 't'){
														return '@';
													}else{
														if(pl3 == 'l'){
															if(pl4 == '#'){
																return '#';
															}else{
																return '@';
															}
														}else{
															return '#';
														}
													}
												}else{
													// A vowel in pl1 gives '@' unless pl2 is a vowel or
													// 'm', or pl3 is 'e'. Without it a vowel in nl4
													// gives '#', and then nl1 = 'n' looks at pl4, where
													// 'r' gives '#', while the others look at nl3, where
													// EAG gives '#'. The default on both sides is '@'.
													if(isVowel(pl1)){
														if(isVowel(pl2)){
															return '#';
														}else{
															if(pl3 == 'e'){
																return '#';
															}else{
																if(pl2 == 'm'){
																	return '#';
																}else{
																	return '@';
																}
															}
														}
													}else{
														if(isVowel(nl4)){
															return '#';
														}else{
															if(nl1 == 'n'){
																if(pl4 == 'r'){
																	return '#';
																}else{
																	return '@';
																}
															}else{
																if(nl3 == EAG){
																	return '#';
																}else{
																	return '@';
																}
															}
														}
													}
												}
											}
										}else{
											// No vowel in nl3: 'g' in pl2 gives '@' unless nl3 is
											// 'l'. After that 'm' or 't' in pl3 gives '@' ahead of
											// the test on nl4, so nl4 = 'd' gives 'E' only when
											// pl3 is neither. The default is '#'.
											if(pl2 == 'g'){
												if(nl3 == 'l'){
													return '#';
												}else{
													return '@';
												}
											}else{
												if(pl3 == 'm'){
													return '@';
												}else{
													if(pl3 == 't'){
														return '@';
													}else{
														if(nl4 == 'd'){
															return 'E';
														}else{
															if(pl3 == 'y'){
																return '@';
															}else{
																if(pl4 == 't'){
																	if(pl3 == 'o'){
																		return '@';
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
											}
										}
									}else{
										if(pl2 == 'g'){
											// For 'g' in pl2 and a vowel in pl1, '@' needs 'r' in
											// pl3 or 'u' in pl4, the same conditions as in the
											// block for nl1 = 'r', nl2 = 'a'. Without the vowel
											// '@' is the default; 't' in pl1 gives '#', and so
											// does 'a' in pl3 with 'r' or 't' in pl4.
											if(isVowel(pl1)){
												if(pl3 == 'r'){
													return '@';
												}else{
													if(pl4 == 'u'){
														return '@';
													}else{
														return '#';
													}
												}
											}else{
												if(pl1 == 't'){
													return '#';
												}else{
													if(pl3 == 'a'){
														if(pl4 == 'r'){
															return '#';
														}else{
															if(pl4 == 't'){
																return '#';
															}else{
																return '@';
															}
														}
													}else{
														return '@';
													}
												}
											}
										}else{
											if(pl2 == 'b'){
												// A 'b' in pl2 gives '@' with 'l' in pl1. Otherwise
												// '@' needs 'e' in nl3 and a nl4 other than '#', so
												// nl3 = 'e', nl4 = '#' gives '#' and nl3 = 'e', nl4
												// = 'n' gives '@'.
												if(pl1 == 'l'){
													return '@';
												}else{
													if(nl3 == 'e'){
														if(nl4 == '#'){
															return '#';
														}else{
															return '@';
														}
													}else{
														return '#';
													}
												}
											}else{
												if(isVowel(pl2)){
													// An 'e' in pl2 gives '@' after 'c' or 'd' in pl1.
													// For another pl1 the field read next depends on
													// nl2: with 'u' the 's' must be in nl4, and without
													// it an 'o' must be in pl4. Failing that the result
													// is '#'.
													if(pl2 == 'e'){
														if(pl1 == 'c'){
															return '@';
														}else{
															if(pl1 == 'd'){
																return '@';
															}else{
																if(nl2 == 'u'){
																	if(nl4 == 's'){
																		return '@';
																	}else{
																		return '#';
																	}
																}else{
																	if(pl4 == 'o'){
																		return '@';
																	}else{
																		return '#';
																	}
																}
															}
														}
													}else{
														// EAG in pl2 shares the 'c' and 'd' rule with plain
														// 'e', then goes its own way. With 'r' in nl3, 'p'
														// in pl1 needs 'e' in nl2 and a vowel in nl4, and
														// another pl1 needs a soft vowel in pl4. Without
														// that 'r', '@' needs 'u' in nl2 and a nl4 other
														// than '#'.
														if(pl2 == EAG){
															if(pl1 == 'd'){
																return '@';
															}else{
																if(pl1 == 'c'){
																	return '@';
																}else{
																	if(nl3 == 'r'){
																		if(pl1 == 'p'){
																			if(isVowel(nl4)){
																				if(nl2 == 'e'){
																					return '@';
																				}else{
																					return '#';
																				}
																			}else{
																				return '#';
																			}
																		}else{
																			if(isSoftVowel(pl4)){
																				return '@';
																			}else{
																				return '#';
																			}
																		}
																	}else{
																		if(nl2 == 'u'){
																			if(nl4 == '#'){
																				return '#';
																			}else{
																				return '@';
																			}
																		}else{
																			return '#';
																		}
																	}
																}
															}
														}else{
															// For the other vowels in pl2 the i group in nl4 is
															// tested before anything else. It gives '@' with a
															// soft vowel in nl2, 'E' with 'h' in pl3 and '#'
															// otherwise, and such a context skips the nl1 and
															// pl1 rules below.
															if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
																if(isSoftVowel(nl2)){
																	return '@';
																}else{
																	if(pl3 == 'h'){
																		return 'E';
																	}else{
																		return '#';
																	}
																}
															}else{
																if(nl1 == 'c'){
																	if(isVowel(nl4)){
																		return '@';
																	}else{
																		return '#';
																	}
																}else{
																	// A 'u' in nl2 gives '@' only if nl3 is a vowel and
																	// nl4 is not '#'. It returns in each case, so 'p' in
																	// pl1 has no effect on these contexts.
																	if(nl2 == 'u'){
																		if(isVowel(nl3)){
																			if(nl4 == '#'){
																				return '#';
																			}else{
																				return '@';
																			}
																		}else{
																			return '#';
																		}
																	}else{
																		// A 'p' in pl1 can give 'E' where other letters give
																		// '@' or '#'. It takes 'o' in nl4, 'l' or 'v' in
																		// nl3, or pl3 = 'h' with pl2 = 'y'. For example nl3
																		// = 'v', nl4 = 'r' gives 'E', and nl3 = 's', nl4 =
																		// 'r' gives '#' when pl2 is 'o'.
																		if(pl1 == 'p'){
																			if(nl4 == 'o'){
																				return 'E';
																			}else{
																				if(nl3 == 'l'){
																					return 'E';
																				}else{
																					if(nl3 == 'v'){
																						return 'E';
																					}else{
																						if(pl2 == 'y'){
																							if(pl3 == 'h'){
																								return 'E';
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
																			// Two exceptions to '#' remain: 'e' in nl2 with a
																			// soft vowel in nl4 gives '@', and pl4 = 'b' with
																			// nl2 = 'o' and nl3 = 's' gives 'e'.
																			if(nl2 == 'e'){
																				if(isSoftVowel(nl4)){
																					return '@';
																				}else{
																					return '#';
																				}
																			}else{
																				if(pl4 == 'b'){
																					if(nl3 == 's'){
																						if(nl2 == 'o'){
																							return 'e';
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
																	}
																}
															}
														}
													}
												}else{
													if(isVowel(pl3)){
														// A vowel in pl3 but none in pl2. With '#' in pl4
														// the i group in pl3 gives 'E' before 'r' in nl1 and
														// '#' otherwise. For another vowel the nl3 test
														// leads: 'l' there gives '@' or '#' by whether nl4
														// is a vowel, and pl1 and nl1 are then not
														// consulted.
														if(pl4 == '#'){
															if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
																if(nl1 == 'r'){
																	return 'E';
																}else{
																	return '#';
																}
															}else{
																if(nl3 == 'l'){
																	if(isVowel(nl4)){
																		return '@';
																	}else{
																		return '#';
																	}
																}else{
																	if(nl1 == 'r'){
																		if(pl3 == 'a'){
																			return '@';
																		}else{
																			return '#';
																		}
																	}else{
																		if(pl1 == 'c'){
																			return '@';
																		}else{
																			if(pl2 == 'd'){
																				if(nl4 == 's'){
																					return '@';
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
															// A 'c' in pl2 gives '@' unless pl4 is 'v', but 'h'
															// and 'k' in pl1 are stricter. The 'h' needs 't' in
															// nl3 and the 'k' needs 'r' there, both with a vowel
															// in nl4. So pl1 = 'k', nl3 = 'r', nl4 = 'a' gives
															// '@' and pl1 = 'k', nl3 = 't' gives '#'.
															if(pl2 == 'c'){
																if(pl1 == 'h'){
																	if(nl3 == 't'){
																		if(isVowel(nl4)){
																			return '@';
																		}else{
																			return '#';
																		}
																	}else{
																		return '#';
																	}
																}else{
																	if(pl1 == 'k'){
																		if(nl3 == 'r'){
																			if(isVowel(nl4)){
																				return '@';
																			}else{
																				return '#';
																			}
																		}else{
																			return '#';
																		}
																	}else{
																		if(pl4 == 'v'){
																			return '#';
																		}else{
																			return '@';
																		}
																	}
																}
															}else{
																// A 'u' in pl3 has a short rule for 'l': in pl1 or
																// pl2 alone it gives '@', but in both it gives '#',
																// as does pl2 = 'l' with pl1 = 's'. The tests on 'q'
																// and 'f' that follow are the same as those for
																// other vowels in pl3.
																if(pl3 == 'u'){
																	if(pl1 == 'l'){
																		if(pl2 == 'l'){
																			return '#';
																		}else{
																			return '@';
																		}
																	}else{
																		if(pl2 == 'l'){
																			if(pl1 == 's'){
																				return '#';
																			}else{
																				return '@';
																			}
																		}else{
																			if(nl1 == 'q'){
																				return '@';
																			}else{
																				if(pl2 == 'f'){
																					if(pl1 == 'f'){
																						return '#';
																					}else{
																						return '@';
																					}
																				}else{
																					return '#';
																				}
																			}
																		}
																	}
																}else{
																	if(nl1 == 'q'){
																		return '@';
																	}else{
																		if(pl2 == 'f'){
																			if(pl1 == 'f'){
																				return '#';
																			}else{
																				return '@';
																			}
																		}else{
																			if(pl2 == 'l'){
																				// An 'l' in both pl2 and pl1 gives '#' unless the nl
																				// fields lift it. With 't' in nl3, '@' needs a vowel
																				// in nl4 and a pl4 other than 'a'. Otherwise the i
																				// group in nl4 needs 'r' in nl3, and if nl4 is not
																				// in the group, 'v' in nl1 gives '@'.
																				if(pl1 == 'l'){
																					if(nl3 == 't'){
																						if(isVowel(nl4)){
																							if(pl4 == 'a'){
																								return '#';
																							}else{
																								return '@';
																							}
																						}else{
																							return '#';
																						}
																					}else{
																						if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
																							if(nl3 == 'r'){
																								return '@';
																							}else{
																								return '#';
																							}
																						}else{
																							if(nl1 == 'v'){
																								return '@';
																							}else{
																								if(pl4 == 'r'){
																									if(nl3 == 's'){
																										if(nl2 == 'a'){
																											return '#';
																										}else{
																											return 'e';
																										}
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
																					// When pl1 is not a second 'l', a vowel, 's' or 'f'
																					// there gives '#', and another value gives '@'. So
																					// pl2 = 'l' with pl1 = 'p' returns '@'.
																					if(isVowel(pl1)){
																						return '#';
																					}else{
																						if(pl1 == 's'){
																							return '#';
																						}else{
																							if(pl1 == 'f'){
																								return '#';
																							}else{
																								return '@';
																							}
																						}
																					}
																				}
																			}else{
																				// An 'a' in nl4 gives '@' unless pl4 is 'l', and it
																				// comes before the rules for 'p' in pl2 and 'r' in
																				// nl1. Those would give '#' to many of the same
																				// contexts, so lowering this test would change their
																				// results.
																				if(nl4 == 'a'){
																					if(pl4 == 'l'){
																						return '#';
																					}else{
																						return '@';
																					}
																				}else{
																					if(pl2 == 'p'){
																						if(pl1 == 'l'){
																							return '@';
																						}else{
																							if(pl1 == 'h'){
																								if(pl3 == 'a'){
																									return '@';
																								}else{
																									return '#';
																								}
																							}else{
																								return '#';
																							}
																						}
																					}else{
																						// An 'r' in nl1 ends the search with '#'. The
																						// exceptions after it each give '@' for one narrow
																						// condition and close their own letter: nl3 = 'l'
																						// needs a vowel in nl4, nl2 = 'u' needs 's' in nl4,
																						// and the i group in nl4 needs 'o' in pl3.
																						if(nl1 == 'r'){
																							return '#';
																						}else{
																							if(nl3 == 'l'){
																								if(isVowel(nl4)){
																									return '@';
																								}else{
																									return '#';
																								}
																							}else{
																								if(nl2 == 'u'){
																									if(nl4 == 's'){
																										return '@';
																									}else{
																										return '#';
																									}
																								}else{
																									if(pl2 == 'x'){
																										return '@';
																									}else{
																										if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
																											if(pl3 == 'o'){
																												return '@';
																											}else{
																												return '#';
																											}
																										}else{
																											// The final '@' of this chain needs a vowel in pl1
																											// together with 'm' or 'n' in pl2; with nothing
																											// matched the result is '#'.
																											if(isVowel(pl1)){
																												if((pl2 == 'm' || pl2 == 'n')){
																													return '@';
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
														// Neither pl2 nor pl3 is a vowel here. An 'h' in pl1
														// gives '#', and an 'l' gives '@' unless pl3 is 'd'
														// or pl2 is 't'. Both are settled before the 'm' or
														// 'n' test on pl3, which gives '@' only with 'c' in
														// pl2.
														if(pl1 == 'h'){
															return '#';
														}else{
															if(pl1 == 'l'){
																if(pl3 == 'd'){
																	return '#';
																}else{
																	if(pl2 == 't'){
																		return '#';
																	}else{
																		return '@';
																	}
																}
															}else{
																if((pl3 == 'm' || pl3 == 'n')){
																	if(pl2 == 'c'){
																		return '@';
																	}else{
																		return '#';
																	}
																}else{
																	// A 'q' in pl2 gives '@' unless pl3 is 'c', even if
																	// nl1 is 'r'. For other letters that 'r' gives '#',
																	// then a vowel in pl1 gives '@', and the last chance
																	// for '@' is 'e' in nl3 with a nl4 other than '#'.
																	if(pl2 == 'q'){
																		if(pl3 == 'c'){
																			return '#';
																		}else{
																			return '@';
																		}
																	}else{
																		if(nl1 == 'r'){
																			return '#';
																		}else{
																			if(isVowel(pl1)){
																				return '@';
																			}else{
																				if(nl3 == 'e'){
																					if(nl4 == '#'){
																						return '#';
																					}else{
																						return '@';
																					}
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
						}
					}
				}
			}
		}else{
			// From here nl2 is no vowel. An 'm' or 'n' in nl1 leads mostly to AN, with IN, 'E',
			// '@' and '#' as exceptions. Doubled letters come early in the block because they
			// usually give 'E' or depend on nl3 and nl4.
			if((nl1 == 'm' || nl1 == 'n')){
				if(nl2 == 'n'){
					// With 'n' in nl2 the 'u' in nl3 decides first and gives AN. Without it 'a' in
					// pl1 gives '#' and another value 'E'. This precedes the test for '#' in pl1,
					// so pl1 = '#', nl2 = 'n', nl3 = 'e' gives 'E' and not AN.
					if(nl3 == 'u'){
						return AN ;
					}else{
						if(pl1 == 'a'){
							return '#';
						}else{
							return 'E';
						}
					}
				}else{
					// An 'i' in pl1 is where IN is most at home. With 'd' in nl2 it gives IN
					// unless pl4 is 'c', and with '#' in pl3 it gives IN unless pl2 is 'd'. The
					// first test wins if both apply: nl2 = 'd' with pl3 = '#' and pl2 = 'd' gives
					// IN if pl4 is not 'c'.
					if(pl1 == 'i'){
						if(nl2 == 'd'){
							if(pl4 == 'c'){
								return AN ;
							}else{
								return IN ;
							}
						}else{
							if(pl3 == '#'){
								if(pl2 == 'd'){
									return AN ;
								}else{
									return IN ;
								}
							}else{
								// A 'u' in pl4 gives IN or AN by whether nl3 is a vowel. For
								// another pl4 the default is AN, and IN needs 't' in nl2 with
								// something other than '#' in pl4 and either a vowel in nl3 or 'e'
								// in pl3. An 'o' in pl3, 'c' in pl2 or 'p' in pl4 rules that out
								// beforehand.
								if(pl4 == 'u'){
									if(isVowel(nl3)){
										return IN ;
									}else{
										return AN ;
									}
								}else{
									if(pl3 == 'o'){
										return AN ;
									}else{
										if(pl2 == 'c'){
											return AN ;
										}else{
											if(pl4 == 'p'){
												return AN ;
											}else{
												if(nl2 == 't'){
													if(pl4 == '#'){
														return AN ;
													}else{
														if(isVowel(nl3)){
															return IN ;
														}else{
															if(pl3 == 'e'){
																return IN ;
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
									}
								}
							}
						}
					}else{
						if((nl2 == 'm' || nl2 == 'n')){
							// With 'm' in nl2 a 'g' in pl1 has its own rules on nl3 and nl4. The
							// others look at nl4 alone: '#' or 's' gives 'E' and another value AN.
							if(pl1 == 'g'){
								// For 'g', a soft vowel in nl3 gives AN if it is in the i group or
								// if nl4 is 'm' or 'n', and 'E' if not. Otherwise a vowel in nl4
								// gives AN, and nl4 = 'l' does so with 'o' in nl3. So nl3 = 'o',
								// nl4 = 'l' gives AN and nl3 = 'a', nl4 = 'l' gives 'E'.
								if(isSoftVowel(nl3)){
									if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
										return AN ;
									}else{
										if((nl4 == 'm' || nl4 == 'n')){
											return AN ;
										}else{
											return 'E';
										}
									}
								}else{
									if(isVowel(nl4)){
										return AN ;
									}else{
										if(nl4 == 't'){
											return 'E';
										}else{
											if(nl4 == 'l'){
												if(nl3 == 'o'){
													return AN ;
												}else{
													return 'E';
												}
											}else{
												if(nl3 == 'a'){
													if((nl4 == 'm' || nl4 == 'n')){
														return AN ;
													}else{
														return 'E';
													}
												}else{
													return 'E';
												}
											}
										}
									}
								}
							}else{
								if(nl4 == '#'){
									return 'E';
								}else{
									if(nl4 == 's'){
										return 'E';
									}else{
										return AN ;
									}
								}
							}
						}else{
							if(pl1 == '#'){
								return AN ;
							}else{
								// These single-letter exceptions are in order of rank. A 'j' in
								// nl2 gives IN, then 'c' in nl4 gives AN, or IN with 'p' in pl2,
								// then 'k' in pl2 gives '@', and then 'v' in nl2 gives 'E' with
								// 'm' in nl1 and AN with 'n'.
								if(nl2 == 'j'){
									return IN ;
								}else{
									if(nl4 == 'c'){
										if(pl2 == 'p'){
											return IN ;
										}else{
											return AN ;
										}
									}else{
										if(pl2 == 'k'){
											return '@';
										}else{
											if(nl2 == 'v'){
												if(nl1 == 'm'){
													return 'E';
												}else{
													return AN ;
												}
											}else{
												// A 'd' in pl1 gives AN, except that 'o' in nl4 with
												// a vowel in pl4 gives IN.
												if(pl1 == 'd'){
													if(nl4 == 'o'){
														if(isVowel(pl4)){
															return IN ;
														}else{
															return AN ;
														}
													}else{
														return AN ;
													}
												}else{
													// An 'o' in nl3 is judged by nl4. With '#', a 't' in
													// nl2 gives 'E' and otherwise 'f' in pl4 gives IN.
													// With 's', a vowel in pl2 gives 'E' if pl4 is '#'
													// and IN if not. With another nl4, 'n' in pl1 and
													// '#' in pl4 give '@'. What matches none of these
													// gives AN.
													if(nl3 == 'o'){
														if(nl4 == '#'){
															if(nl2 == 't'){
																return 'E';
															}else{
																if(pl4 == 'f'){
																	return IN ;
																}else{
																	return AN ;
																}
															}
														}else{
															if(nl4 == 's'){
																if(isVowel(pl2)){
																	if(pl4 == '#'){
																		return 'E';
																	}else{
																		return IN ;
																	}
																}else{
																	return AN ;
																}
															}else{
																if(pl1 == 'n'){
																	if(pl4 == '#'){
																		return '@';
																	}else{
																		return AN ;
																	}
																}else{
																	return AN ;
																}
															}
														}
													}else{
														if(pl1 == 'z'){
															if(pl3 == '#'){
																return 'E';
															}else{
																return AN ;
															}
														}else{
															// With 'a' in pl2, IN needs 'f' in pl4, or the
															// pattern pl1 = 'g', nl3 = 'a', nl4 = '#' with a pl3
															// that is neither 'm' nor 'n'. For instance pl3 =
															// 'v', pl2 = 'a', pl1 = 'g' before that ending gives
															// IN, while pl3 = 'm' gives AN.
															if(pl2 == 'a'){
																if(pl4 == 'f'){
																	return IN ;
																}else{
																	if(pl1 == 'g'){
																		if(nl4 == '#'){
																			if(nl3 == 'a'){
																				if((pl3 == 'm' || pl3 == 'n')){
																					return AN ;
																				}else{
																					return IN ;
																				}
																			}else{
																				return AN ;
																			}
																		}else{
																			return AN ;
																		}
																	}else{
																		return AN ;
																	}
																}
															}else{
																// The last exception is 'u' in pl3 with 's' in nl2
																// and '#' in nl4, which gives 'E'; everything else
																// in the block falls to AN.
																if(pl3 == 'u'){
																	if(nl2 == 's'){
																		if(nl4 == '#'){
																			return 'E';
																		}else{
																			return AN ;
																		}
																	}else{
																		return AN ;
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
								}
							}
						}
					}
				}
			}else{
				if(nl1 == 'u'){
					// A 'u' in nl1 returns just '2' or '9' in this half. An 's' in nl3 is tested
					// first and gives '9' unless nl2 is 'd'; an 'o' in pl1 comes next and gives
					// '9' whatever follows.
					if(nl3 == 's'){
						if(nl2 == 'd'){
							return '2';
						}else{
							return '9';
						}
					}else{
						if(pl1 == 'o'){
							return '9';
						}else{
							if(nl2 == 'r'){
								// With 'r' in nl2 a nl3 that is no vowel gives '9', and a vowel
								// other than 'e' gives '2'. An 'e' needs nl4 as well: 'r', 't',
								// 'm' or a vowel gives '2', the rest '9'. So nl3 = 'e', nl4 = 's'
								// gives '9' and nl3 = 'e', nl4 = 'm' gives '2'.
								if(isVowel(nl3)){
									if(nl3 == 'e'){
										if(nl4 == 'r'){
											return '2';
										}else{
											if(nl4 == 't'){
												return '2';
											}else{
												if(isVowel(nl4)){
													return '2';
												}else{
													if(nl4 == 'm'){
														return '2';
													}else{
														return '9';
													}
												}
											}
										}
									}else{
										return '2';
									}
								}else{
									return '9';
								}
							}else{
								if(nl2 == 'l'){
									// The 'l' rule resembles the one for 'r' but differs in two
									// points. A nl3 other than 'e' gives '2' whether or not it is
									// a vowel, and after 'e' a vowel in nl4 gives '9', since only
									// 'r', 't' and 'm' lead to '2'.
									if(nl3 == 'e'){
										if(nl4 == 'r'){
											return '2';
										}else{
											if(nl4 == 't'){
												return '2';
											}else{
												if(nl4 == 'm'){
													return '2';
												}else{
													return '9';
												}
											}
										}
									}else{
										return '2';
									}
								}else{
									// For other values of nl2, '2' is the default and '9' needs
									// 'g' in pl1 with 'm' or 'n' in nl4.
									if(pl1 == 'g'){
										if((nl4 == 'm' || nl4 == 'n')){
											return '9';
										}else{
											return '2';
										}
									}else{
										return '2';
									}
								}
							}
						}
					}
				}else{
					if(pl1 == 'r'){
						// An 'r' in pl1 with '#' in pl2 has a separate set of rules. For 's' in
						// nl1, a second 's' in nl2 gives 'e' with 'u' in nl3 and '@' without;
						// another nl2 gives 'E', except that 'u' in nl4 without a vowel in nl3
						// gives '@'.
						if(pl2 == '#'){
							if(nl1 == 's'){
								if(nl2 == 's'){
									if(nl3 == 'u'){
										return 'e';
									}else{
										return '@';
									}
								}else{
									if(nl4 == 'u'){
										if(isVowel(nl3)){
											return 'E';
										}else{
											return '@';
										}
									}else{
										return 'E';
									}
								}
							}else{
								// When nl1 is not 's', 't' in nl2 gives 'E' before nl1 is checked
								// for a vowel. A vowel there gives IN with 's' in nl3 and 'E'
								// otherwise. With no vowel only 'd' and 'g' in nl2 still give 'E',
								// and '@' is the default.
								if(nl2 == 't'){
									return 'E';
								}else{
									if(isVowel(nl1)){
										if(nl3 == 's'){
											return IN ;
										}else{
											return 'E';
										}
									}else{
										if(nl2 == 'd'){
											return 'E';
										}else{
											if(nl2 == 'g'){
												return 'E';
											}else{
												return '@';
											}
										}
									}
								}
							}
						}else{
							// With something other than '#' in pl2 the default is 'E'. An 'n' in
							// nl2 is checked first and gives IN when nl3 is no vowel. An 'n' in
							// pl3 then gives 'E', or '@' for 't' in pl2 with a nl1 other than 's'.
							if(nl2 == 'n'){
								if(isVowel(nl3)){
									return 'E';
								}else{
									return IN ;
								}
							}else{
								if(pl3 == 'n'){
									if(pl2 == 't'){
										if(nl1 == 's'){
											return 'E';
										}else{
											return '@';
										}
									}else{
										return 'E';
									}
								}else{
									// An 'r' in nl2 gives '#' ahead of the 'b' test on nl1, so nl1
									// = 'b', nl2 = 'r' gives '#' and nl1 = 'b', nl2 = 'l' gives
									// '@'. After these, '@' needs 't' in nl4 with 'm' or 'n' in
									// pl4, or nl4 = '#' with pl2 = 'p' and nl2 = 'l'.
									if(nl2 == 'r'){
										return '#';
									}else{
										if(nl1 == 'b'){
											return '@';
										}else{
											if(nl4 == 't'){
												if((pl4 == 'm' || pl4 == 'n')){
													return '@';
												}else{
													return 'E';
												}
											}else{
												if(nl4 == '#'){
													if(pl2 == 'p'){
														if(nl2 == 'l'){
															return '@';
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
									}
								}
							}
						}
					}else{
						if(isVowel(nl1)){
							// A vowel in nl1 from the i group gives IN for 'n' in nl2 when nl3 is
							// no vowel, and 'E' when it is. For another nl2 a 'u' in pl1 gives '9'
							// with 'o' in pl4 and '#' without, and the rest give 'E'.
							if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
								if(nl2 == 'n'){
									if(isVowel(nl3)){
										return 'E';
									}else{
										return IN ;
									}
								}else{
									if(pl1 == 'u'){
										if(pl4 == 'o'){
											return '9';
										}else{
											return '#';
										}
									}else{
										return 'E';
									}
								}
							}else{
								// For other vowels in nl1, 'g' and 'j' in pl1 give '#'. After them
								// the result is '@', unless pl4 is '#' and pl1 is no vowel, which
								// gives 'i'. So pl4 = '#', pl1 = 't' gives 'i' and pl4 = 'r', pl1
								// = 't' gives '@'.
								if(pl1 == 'g'){
									return '#';
								}else{
									if(pl1 == 'j'){
										return '#';
									}else{
										if(pl4 == '#'){
											if(isVowel(pl1)){
												return '@';
											}else{
												return 'i';
											}
										}else{
											return '@';
										}
									}
								}
							}
						}else{
							// An 'f' in nl1 is handled ahead of the shared rules for '#' in pl1:
							// it gives 'e' there without looking at nl2, while those rules want a
							// doubled 's' or 'c'. With '#' in pl3 it gives 'E', and otherwise '#',
							// or '@' for 'g' in pl4.
							if(nl1 == 'f'){
								if(pl1 == '#'){
									return 'e';
								}else{
									if(pl3 == '#'){
										return 'E';
									}else{
										if(pl4 == 'g'){
											return '@';
										}else{
											return '#';
										}
									}
								}
							}else{
								if(nl1 == 'v'){
									// The 'v' cases give '@' by default, '#' for 'c' in pl4 and
									// 'E' for '#' in pl1.
									if(pl4 == 'c'){
										return '#';
									}else{
										if(pl1 == '#'){
											return 'E';
										}else{
											return '@';
										}
									}
								}else{
									if(pl1 == '#'){
										// A '#' in pl1 gives 'E' unless nl1 and nl2 are both 's'
										// or both 'c', which gives 'e'. So nl1 = 's', nl2 = 's'
										// gives 'e', and nl1 = 's', nl2 = 't' gives 'E'.
										if(nl2 == 's'){
											if(nl1 == 's'){
												return 'e';
											}else{
												return 'E';
											}
										}else{
											if(nl1 == 'c'){
												if(nl2 == 'c'){
													return 'e';
												}else{
													return 'E';
												}
											}else{
												return 'E';
											}
										}
									}else{
										// An 's' in pl3 gives 'E' whatever nl2 and nl3 hold. The
										// one exception is 'i' in pl1 without a vowel in pl4,
										// which gives '#'.
										if(pl3 == 's'){
											if(pl1 == 'i'){
												if(isVowel(pl4)){
													return 'E';
												}else{
													return '#';
												}
											}else{
												return 'E';
											}
										}else{
											// An 'r' in nl2 gives 'E' when nl1 is 'r' as well.
											// Otherwise it gives '@', or '#' with 'l' in pl1.
											if(nl2 == 'r'){
												if(nl1 == 'r'){
													return 'E';
												}else{
													if(pl1 == 'l'){
														return '#';
													}else{
														return '@';
													}
												}
											}else{
												// With a soft vowel in nl3 the default is 'E', and
												// '#' needs one of these: nl1 = 'b'; nl1 = 'p' with
												// pl4 = 'h'; or pl2 = 'o', pl1 = 'n' with 'g' in pl3
												// or 'a' in pl4. A 'h' in pl4 is settled first, so
												// it keeps the 'o' and 'n' pattern from being
												// tested.
												if(isSoftVowel(nl3)){
													if(nl1 == 'b'){
														return '#';
													}else{
														if(pl4 == 'h'){
															if(nl1 == 'p'){
																return '#';
															}else{
																return 'E';
															}
														}else{
															if(pl2 == 'o'){
																if(pl1 == 'n'){
																	if(pl3 == 'g'){
																		return '#';
																	}else{
																		if(pl4 == 'a'){
																			return '#';
																		}else{
																			return 'E';
																		}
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
													// Without a soft vowel in nl3 the exceptions give
													// '@' instead of '#'. An 'h' in nl1 always does
													// here, a 'g' needs 'h' in nl2, and an 's' needs 'l'
													// in nl2.
													if(nl1 == 'h'){
														return '@';
													}else{
														if(nl1 == 's'){
															// An 's' in nl4 is checked before 'l' in nl2 and
															// wins: with nl2 = 'l' and nl4 = 's' the result is
															// 'E' unless pl1 is 'd', while the same nl2 with
															// another nl4 gives '@'.
															if(nl4 == 's'){
																if(pl1 == 'd'){
																	return '@';
																}else{
																	return 'E';
																}
															}else{
																if(nl2 == 'l'){
																	return '@';
																}else{
																	return 'E';
																}
															}
														}else{
															if(nl1 == 'g'){
																if(nl2 == 'h'){
																	return '@';
																}else{
																	return 'E';
																}
															}else{
																// This is the end of the longest path: no test for
																// nl1, nl2, nl3 or the pl fields has matched, and
																// the result is 'E', the usual answer when neither
																// nl1 nor nl2 is a vowel.
																return 'E';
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
	}
}
