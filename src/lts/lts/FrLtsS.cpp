/*
 * Picks 's', 'z', '#' or 'S' for a letter context by nested tests on the characters around it. The
 * value of nl1 limits what can come out: a vowel leads to 's' or 'z', '#' leads to 's' or '#', 't'
 * gives 's', a second 's' gives '#', and 'h' gives 'S'. Any other nl1 gives 's'. The first two
 * cases hold nearly all the tests; in the rest nl1 alone decides. The method reads the context
 * members and changes none of them.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsS() const {
	if(isVowel(nl1)){
		// 'z' needs a vowel on both sides; without one in pl1 the result is 's' directly. Inside
		// this branch 'z' is the usual result and most tests pick out exceptions that give 's'.
		if(isVowel(pl1)){
			// After pl2 'r' the exception needs both nl1 'o' and nl3 's': that pair gives 's',
			// while nl1 'o' with nl3 'r' gives 'z'. With another pl2 only pl4 'u' gives 's'.
			if(pl1 == 'e'){
				if(pl2 == 'r'){
					if(nl3 == 's'){
						if(nl1 == 'o'){
							return 's';
						}else{
							return 'z';
						}
					}else{
						return 'z';
					}
				}else{
					if(pl4 == 'u'){
						return 's';
					}else{
						return 'z';
					}
				}
			}else{
				if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
					// nl2 'm' is tested before nl1 'y', so a 'y' followed by 'm' is not subject to
					// the pl2 'r' rule further down.
					if(nl2 == 'm'){
						if(pl2 == 'a'){
							if(nl1 == 'e'){
								return 's';
							}else{
								return 'z';
							}
						}else{
							// A match in nl3 normally gives 's', but pl4 '#' turns it back to 'z'.
							if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
								if(pl4 == '#'){
									return 'z';
								}else{
									return 's';
								}
							}else{
								if(nl1 == 'y'){
									if(isVowel(pl4)){
										return 's';
									}else{
										return 'z';
									}
								}else{
									return 'z';
								}
							}
						}
					}else{
						// The default is reversed for nl1 'y': it gives 's' unless pl2 is 'r'.
						if(nl1 == 'y'){
							if(pl2 == 'r'){
								return 'z';
							}else{
								return 's';
							}
						}else{
							// nl2 'c', 'p' and 'l' each have their own conditions for 's' and end
							// in 'z' when these fail. The later tests on pl1 'y' and pl3 'n' are
							// therefore not reached for those three letters.
							if(nl2 == 'c'){
								if((pl3 == 'm' || pl3 == 'n')){
									return 's';
								}else{
									if(pl4 == 'p'){
										return 's';
									}else{
										return 'z';
									}
								}
							}else{
								if(nl2 == 'p'){
									if(isVowel(pl4)){
										return 's';
									}else{
										return 'z';
									}
								}else{
									if(nl2 == 'l'){
										if(pl2 == 'l'){
											return 's';
										}else{
											if(pl3 == 's'){
												return 's';
											}else{
												return 'z';
											}
										}
									}else{
										// 'y' is separated from the rest of its group here. With
										// pl4 'p' it gives 's' unless nl1 is 'e', and it never
										// reaches the pl3 'n' rules.
										if(pl1 == 'y'){
											if(pl4 == 'p'){
												if(nl1 == 'e'){
													return 'z';
												}else{
													return 's';
												}
											}else{
												return 'z';
											}
										}else{
											if(pl3 == 'n'){
												if(nl4 == EAG){
													return 's';
												}else{
													if(nl4 == 'l'){
														if(isSoftVowel(pl4)){
															return 'z';
														}else{
															return 's';
														}
													}else{
														return 'z';
													}
												}
											}else{
												return 'z';
											}
										}
									}
								}
							}
						}
					}
				}else{
					// For the remaining vowels in pl1, pl4 '#' gives 'z' before any exception is
					// tried, so the 's' results below all need a pl4 other than '#'.
					if(pl4 == '#'){
						return 'z';
					}else{
						if(nl1 == 'o'){
							if(pl2 == 'r'){
								if(nl3 == '#'){
									if(pl4 == 'm'){
										return 'z';
									}else{
										return 's';
									}
								}else{
									// pl4 'l' has to come before the tests for pl3 'a' and 'f'.
									// With pl4 'l', pl3 'a' counts as a vowel and gives 'z'; with
									// pl4 'm', pl3 'a' gives 's'.
									if(pl4 == 'l'){
										if(isVowel(pl3)){
											return 'z';
										}else{
											return 's';
										}
									}else{
										if(pl3 == 'a'){
											return 's';
										}else{
											if(pl3 == 'f'){
												return 's';
											}else{
												if(isVowel(pl3)){
													if(pl4 == 'a'){
														return 's';
													}else{
														return 'z';
													}
												}else{
													return 'z';
												}
											}
										}
									}
								}
							}else{
								// pl4 'a' needs support from pl3 'd' or pl2 EAG to give 's'.
								if(pl4 == 'a'){
									if(pl3 == 'd'){
										return 's';
									}else{
										if(pl2 == EAG){
											return 's';
										}else{
											return 'z';
										}
									}
								}else{
									return 'z';
								}
							}
						}else{
							// For other vowels in nl1, nl4 selects which exceptions apply. When
							// nl4 is a vowel, nl2 'g' is checked before nl3, so it gives 's' even
							// if nl3 is a vowel too.
							if(isVowel(nl4)){
								if(nl2 == 'g'){
									return 's';
								}else{
									if(isVowel(nl3)){
										return 'z';
									}else{
										if((nl4 == 'i' || nl4 == 'y' || nl4 == ICI || nl4 == ITR)){
											if((nl2 == 'm' || nl2 == 'n')){
												return 's';
											}else{
												if(nl2 == 'f'){
													return 's';
												}else{
													return 'z';
												}
											}
										}else{
											// pl4 't' closes this branch by itself: pl2 'l' gives
											// 's' and anything else 'z', so pl3 'u' and nl2 'p'
											// count only for other pl4 values.
											if(pl4 == 't'){
												if(pl2 == 'l'){
													return 's';
												}else{
													return 'z';
												}
											}else{
												if(pl3 == 'u'){
													return 's';
												}else{
													if(nl2 == 'p'){
														return 's';
													}else{
														return 'z';
													}
												}
											}
										}
									}
								}
							}else{
								if(nl4 == 'h'){
									if(pl4 == 'h'){
										return 's';
									}else{
										return 'z';
									}
								}else{
									// Without a vowel or 'h' in nl4, 's' needs three things
									// together: nl3 in this group, pl3 'u' and a vowel in pl4.
									if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
										if(pl3 == 'u'){
											if(isVowel(pl4)){
												return 's';
											}else{
												return 'z';
											}
										}else{
											return 'z';
										}
									}else{
										return 'z';
									}
								}
							}
						}
					}
				}
			}
		}else{
			return 's';
		}
	}else{
		if(nl1 == 't'){
			return 's';
		}else{
			if(nl1 == '#'){
				// With nl1 '#' the nl side is not read again; the decision rests on pl1 to pl4.
				// pl1 'u' has a subtree of its own, split on whether pl3 is a vowel.
				if(pl1 == 'u'){
					if(isVowel(pl3)){
						// pl4 'o' has opposite effects: with pl3 'e' it gives 's', with another
						// vowel in pl3 it gives '#'.
						if(pl3 == 'e'){
							if(pl4 == 'o'){
								return 's';
							}else{
								if(pl2 == 'r'){
									return 's';
								}else{
									return '#';
								}
							}
						}else{
							if(pl4 == 'o'){
								return '#';
							}else{
								if(pl2 == 'c'){
									return 's';
								}else{
									// 's' is the default after 'm' or 'n'. '#' needs a soft vowel
									// in pl3 and either pl4 '#', or pl4 't' with pl3 in the group
									// tested below.
									if((pl2 == 'm' || pl2 == 'n')){
										if(isSoftVowel(pl3)){
											if(pl4 == '#'){
												return '#';
											}else{
												if(pl4 == 't'){
													if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
														return '#';
													}else{
														return 's';
													}
												}else{
													return 's';
												}
											}
										}else{
											return 's';
										}
									}else{
										if(pl2 == 'b'){
											if(pl4 == '#'){
												return '#';
											}else{
												return 's';
											}
										}else{
											// pl4 'm' comes before pl2 'r', which matters for pl3
											// 'a': pl4 'm', pl3 'a', pl2 'r' gives 's', while pl4
											// 'p' in the same place gives '#'.
											if(pl4 == 'm'){
												if(isVowel(pl2)){
													return '#';
												}else{
													return 's';
												}
											}else{
												if(pl2 == 'r'){
													if(pl3 == 'a'){
														return '#';
													}else{
														return 's';
													}
												}else{
													// For 't', pl4 is checked for 'v', 'f' and 'r'
													// before pl3 'a' is considered. With pl4 'l', pl3
													// 'a' gives '#' because pl4 is not a vowel, and pl3
													// 'o' gives 's'.
													if(pl2 == 't'){
														if(pl4 == 'v'){
															return '#';
														}else{
															if(pl4 == 'f'){
																return '#';
															}else{
																if(pl4 == 'r'){
																	if(isSoftVowel(pl3)){
																		return '#';
																	}else{
																		return 's';
																	}
																}else{
																	if(pl3 == 'a'){
																		if(isVowel(pl4)){
																			return 's';
																		}else{
																			return '#';
																		}
																	}else{
																		return 's';
																	}
																}
															}
														}
													}else{
														// This group is rejected first, so the 's' results
														// below for pl2 'g' or pl4 'c' hold only for other
														// vowels in pl3.
														if((pl3 == 'i' || pl3 == 'y' || pl3 == ICI || pl3 == ITR)){
															return '#';
														}else{
															if(pl2 == 'g'){
																return 's';
															}else{
																if(pl4 == 'c'){
																	return 's';
																}else{
																	if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
																		return 's';
																	}else{
																		if(pl4 == 'd'){
																			if(isSoftVowel(pl3)){
																				return '#';
																			}else{
																				return 's';
																			}
																		}else{
																			if(pl3 == 'u'){
																				if(pl4 == 'v'){
																					return 's';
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
						if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
							return 's';
						}else{
							if(pl2 == 'g'){
								return 's';
							}else{
								if(pl2 == 't'){
									if(pl3 == 'c'){
										return 's';
									}else{
										if(pl4 == 'y'){
											return 's';
										}else{
											return '#';
										}
									}
								}else{
									if(pl2 == 'b'){
										// '#' is left for a pl4 that is a vowel but not a soft
										// one. Soft vowels and non-vowels both give 's', which is
										// why two tests are needed.
										if(isSoftVowel(pl4)){
											return 's';
										}else{
											if(isVowel(pl4)){
												return '#';
											}else{
												return 's';
											}
										}
									}else{
										if(pl4 == 'a'){
											// pl3 'p' is tested ahead of pl2, so it gives 's' even
											// when pl2 is a vowel. The other pl3 letters that give
											// 's' count only after a vowel or 'd' in pl2 has been
											// excluded.
											if(pl3 == 'p'){
												return 's';
											}else{
												if(isVowel(pl2)){
													return '#';
												}else{
													if(pl2 == 'd'){
														return '#';
													}else{
														if((pl3 == 'm' || pl3 == 'n')){
															return 's';
														}else{
															if(pl3 == 'g'){
																return 's';
															}else{
																if(pl3 == 'l'){
																	return 's';
																}else{
																	return '#';
																}
															}
														}
													}
												}
											}
										}else{
											if(pl4 == 'k'){
												return 's';
											}else{
												if(pl2 == '#'){
													return 's';
												}else{
													// The default is now '#', and pl2 'm', 'p' and 's'
													// each need a particular neighbour for 's'. pl4 's'
													// is tested between them and decides by pl3 'c'
													// alone, so pl4 's', pl3 'r', pl2 'p' gives '#',
													// although pl3 'r', pl2 'p' otherwise gives 's'.
													if(pl2 == 'm'){
														if(isVowel(pl4)){
															return 's';
														}else{
															return '#';
														}
													}else{
														if(pl4 == 's'){
															if(pl3 == 'c'){
																return 's';
															}else{
																return '#';
															}
														}else{
															if(pl2 == 'p'){
																if(pl3 == 'r'){
																	return 's';
																}else{
																	return '#';
																}
															}else{
																if(pl2 == 's'){
																	if((pl3 == 'm' || pl3 == 'n')){
																		return 's';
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
					// In a doubled s before '#', the first gives '#' through the nl1 's' test near
					// the end, and the second gives 's' here. This must stay ahead of the pl4
					// split so that it holds for either outcome.
					if(pl1 == 's'){
						return 's';
					}else{
						if(pl4 == '#'){
							if(pl2 == '#'){
								return 's';
							}else{
								if(pl1 == ITR){
									if(isVowel(pl3)){
										return '#';
									}else{
										return 's';
									}
								}else{
									// With pl1 'a' any non-vowel in pl3 gives 's'. With another
									// pl1, 's' needs pl3 'a' and pl2 'n'; 'm' there gives '#'.
									if((pl2 == 'm' || pl2 == 'n')){
										if(pl1 == 'a'){
											if(isVowel(pl3)){
												return '#';
											}else{
												return 's';
											}
										}else{
											if(pl3 == 'a'){
												if(pl2 == 'm'){
													return '#';
												}else{
													return 's';
												}
											}else{
												return '#';
											}
										}
									}else{
										if(pl2 == 'b'){
											if(isVowel(pl3)){
												return '#';
											}else{
												if(isSoftVowel(pl1)){
													return 's';
												}else{
													return '#';
												}
											}
										}else{
											// For 'r', 's' needs pl3 'o', or 'm' or 'n' in pl3
											// together with pl2 'a'. So pl3 'm', pl2 'a' gives 's'
											// and pl3 'p', pl2 'a' gives '#'.
											if(pl1 == 'r'){
												if(pl3 == 'o'){
													return 's';
												}else{
													if((pl3 == 'm' || pl3 == 'n')){
														if(pl2 == 'a'){
															return 's';
														}else{
															return '#';
														}
													}else{
														return '#';
													}
												}
											}else{
												if(pl2 == 's'){
													if(isSoftVowel(pl1)){
														return '#';
													}else{
														return 's';
													}
												}else{
													if(pl1 == 'o'){
														if(pl3 == 'l'){
															return 's';
														}else{
															return '#';
														}
													}else{
														if(pl3 == 'i'){
															if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
																return 's';
															}else{
																return '#';
															}
														}else{
															if(pl3 == 's'){
																if((pl1 == 'm' || pl1 == 'n')){
																	if(isSoftVowel(pl2)){
																		return 's';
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
						}else{
							// With pl4 not '#', each pl1 value has a short list of contexts giving
							// 's', and '#' is the fallback. For EGR one match is enough: pl3 'r'
							// or 'q', pl4 'l' or 'm', or pl4 'x' with a vowel in pl3.
							if(pl1 == EGR){
								if(pl3 == 'r'){
									return 's';
								}else{
									if(pl4 == 'l'){
										return 's';
									}else{
										if(pl4 == 'm'){
											return 's';
										}else{
											if(pl3 == 'q'){
												return 's';
											}else{
												if(pl4 == 'x'){
													if(isVowel(pl3)){
														return 's';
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
								if(pl1 == 'o'){
									// pl4 'v' is final here: without pl2 'd' it gives '#', and the
									// pl2 'r' test is not tried.
									if(pl4 == 'v'){
										if(pl2 == 'd'){
											return 's';
										}else{
											return '#';
										}
									}else{
										if(pl2 == 'r'){
											if(pl4 == 'a'){
												return 's';
											}else{
												return '#';
											}
										}else{
											if(pl4 == 'b'){
												if((pl2 == 'm' || pl2 == 'n')){
													return 's';
												}else{
													return '#';
												}
											}else{
												return '#';
											}
										}
									}
								}else{
									if(pl1 == ITR){
										if(pl2 == 'a'){
											return 's';
										}else{
											return '#';
										}
									}else{
										if(pl4 == 'k'){
											if(pl2 == 'a'){
												if(pl3 == 'a'){
													return 's';
												}else{
													return '#';
												}
											}else{
												return '#';
											}
										}else{
											if(pl1 == 'i'){
												// A vowel in pl2 rules out 's' for 'i'. Otherwise
												// pl3 'o', pl2 'r' gives 's' unless pl4 is 'l' or
												// 'v': pl4 'p' gives 's', pl4 'v' gives '#'.
												if(isVowel(pl2)){
													return '#';
												}else{
													if(pl3 == 'o'){
														if(pl2 == 'r'){
															if(pl4 == 'l'){
																return '#';
															}else{
																if(pl4 == 'v'){
																	return '#';
																}else{
																	return 's';
																}
															}
														}else{
															return '#';
														}
													}else{
														if(isVowel(pl4)){
															if(pl3 == 'a'){
																if(pl4 == 'o'){
																	if(pl2 == 'g'){
																		return '#';
																	}else{
																		return 's';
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
											}else{
												// The last contexts that can still give 's' are pl4
												// 'h', pl3 EAG, pl2 'l' with a pl1 that is not soft,
												// and pl4 's', pl3 'p', pl2 'e'. A context matching
												// neither gives '#'.
												if(pl3 == EAG){
													if(pl2 == 'l'){
														if(pl4 == 'h'){
															if(isSoftVowel(pl1)){
																return '#';
															}else{
																return 's';
															}
														}else{
															return '#';
														}
													}else{
														return '#';
													}
												}else{
													if(pl3 == 'p'){
														if(pl4 == 's'){
															if(pl2 == 'e'){
																return 's';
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
			}else{
				if(nl1 == 's'){
					return '#';
				}else{
					if(nl1 == 'h'){
						return 'S';
					}else{
						return 's';
					}
				}
			}
		}
	}
}
