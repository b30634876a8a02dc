/*
 * Chooses one result symbol for a position by testing its surroundings, held in pl1 to pl4 and nl1
 * to nl4, in a fixed tree of nested conditions. Control first splits on 'a' in pl1, then on
 * whether nl1 is a vowel, and a vowel nl1 splits again into soft and other vowels. Each path ends
 * in its own return, so exactly one leaf decides and nothing is combined or stored. An inner test
 * relies on what the outer tests have already ruled out, so moving a condition changes results
 * even when its own leaves stay the same.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

// The result is one of '#', 'i', 'j', 'a', IY or IN. '#' is also a value the neighbours are
// compared with, so the same character plays two roles: a tested context and a returned symbol.
// There is no default after the tree, so a new condition must return on both of its arms.
int FrLts::getLtsI() const {
	if(pl1 == 'a'){
		// With 'a' in pl1 and 'l' in nl1, the vowel test on nl2 decides between '#' and 'j'; 'i'
		// cannot come out of this arm.
		if(nl1 == 'l'){
			if(isVowel(nl2)){
				return '#';
			}else{
				if(nl3 == 'i'){
					return 'j';
				}else{
					return 'j';
				}
			}
		}else{
			if(isVowel(nl2)){
				if(pl2 == 'z'){
					return '#';
				}else{
					return '#';
				}
			}else{
				// Here 'j' in pl2 is the one context that keeps 'i': pl2 'j', pl1 'a', nl1 'n',
				// nl2 't' gives 'i', while pl2 'm' in the same place gives '#'.
				if(pl2 == 'j'){
					return 'i';
				}else{
					return '#';
				}
			}
		}
	}else{
		if(isVowel(nl1)){
			if(isSoftVowel(nl1)){
				// 'z' in nl2 is settled before the 'o' test on pl1 further down, so pl1 'o' with
				// this ending yields 'i' or 'j' and never reaches the 'a' leaf.
				if(nl2 == 'z'){
					if(isVowel(pl2)){
						// A vowel in pl2 normally means 'j'. Leaving it takes vowels in pl3 and
						// pl4 too, plus 'e' in pl2 and something other than 'i' in pl3.
						if(isVowel(pl3)){
							if(isVowel(pl4)){
								if(pl2 == 'e'){
									if(pl3 == 'i'){
										return 'j';
									}else{
										return 'i';
									}
								}else{
									return 'j';
								}
							}else{
								return 'j';
							}
						}else{
							return 'j';
						}
					}else{
						// pl2 is not a vowel here, so this separates a doubled 'r' from 'r' after
						// a different symbol: pl2 't' gives 'i', pl2 'r' gives 'j'.
						if(pl1 == 'r'){
							if(pl2 == 'r'){
								return 'j';
							}else{
								return 'i';
							}
						}else{
							if(pl1 == 'l'){
								if(pl2 == 'l'){
									return 'j';
								}else{
									// pl4 changes how pl2 counts. With '#' in pl4, only 'p' in pl2
									// gives 'i', so 'b' gives 'j'; with 't' in pl4, the same 'b'
									// gives 'i'.
									if(pl4 == '#'){
										if(pl2 == 'p'){
											return 'i';
										}else{
											return 'j';
										}
									}else{
										if(pl4 == 's'){
											return 'j';
										}else{
											return 'i';
										}
									}
								}
							}else{
								// For 'g' in pl2 the result can be '#', which happens when pl1 is
								// not a vowel, for example pl2 'g' and pl1 'n'.
								if(pl2 == 'g'){
									if(isVowel(pl1)){
										return 'j';
									}else{
										return '#';
									}
								}else{
									return 'j';
								}
							}
						}
					}
				}else{
					// Taking 'o' out here means that the rest of the soft-vowel arm can assume pl1
					// is neither 'a' nor 'o'.
					if(pl1 == 'o'){
						return 'a';
					}else{
						if(nl1 == 'e'){
							// When 'e' is followed by '#', the answer is 'i' with a single
							// exception: pl2 '#' and pl1 'h' gives 'j'. The branch for nl2 's' and
							// nl3 '#' repeats this rule, so keep the two in step.
							if(nl2 == '#'){
								if(pl2 == '#'){
									if(pl1 == 'h'){
										return 'j';
									}else{
										return 'i';
									}
								}else{
									return 'i';
								}
							}else{
								if(isVowel(nl3)){
									if(nl2 == 'r'){
										return 'i';
									}else{
										// An 'n' in nl2 gives opposite answers on the two sides of
										// this test: 'i' when pl2 is '#', 'j' when it is not. An
										// 'm' gives 'i' on both sides unless pl4 is 'b' on the
										// second.
										if(pl2 == '#'){
											if((nl2 == 'm' || nl2 == 'n')){
												return 'i';
											}else{
												return 'j';
											}
										}else{
											if(pl4 == 'b'){
												return 'j';
											}else{
												if(nl2 == 'n'){
													return 'j';
												}else{
													return 'i';
												}
											}
										}
									}
								}else{
									if(nl2 == 's'){
										if(nl3 == '#'){
											if(pl2 == '#'){
												if(pl1 == 'h'){
													return 'j';
												}else{
													return 'i';
												}
											}else{
												return 'i';
											}
										}else{
											// With 's' in nl2 but no '#' in nl3, only a 't' in pl2
											// gives 'i'.
											if(pl2 == 't'){
												return 'i';
											}else{
												return 'j';
											}
										}
									}else{
										if(nl3 == 't'){
											if(nl4 == '#'){
												// This chain handles nl1 'e', nl3 't' and nl4 '#'.
												// It peels off particular pl1 values first, then pl4
												// 'o', then particular pl2 values, so an earlier
												// match hides every later one: pl1 'v' is 'j'
												// whatever the remaining neighbours hold.
												if(pl1 == 'v'){
													return 'j';
												}else{
													if(pl1 == 't'){
														if(isSoftVowel(pl4)){
															return 'i';
														}else{
															if(pl4 == 'l'){
																return 'i';
															}else{
																return 'j';
															}
														}
													}else{
														if(pl1 == 'f'){
															return 'i';
														}else{
															// With 'o' in pl4, the values 'm', 'n' and 'l' in
															// pl3 give 'j' and others give 'i'. The tests on pl2
															// below are not consulted in this case.
															if(pl4 == 'o'){
																if((pl3 == 'm' || pl3 == 'n')){
																	return 'j';
																}else{
																	if(pl3 == 'l'){
																		return 'j';
																	}else{
																		return 'i';
																	}
																}
															}else{
																if(pl2 == 'q'){
																	return 'j';
																}else{
																	if(pl2 == 'o'){
																		if(pl1 == 'r'){
																			return 'j';
																		}else{
																			return 'i';
																		}
																	}else{
																		if(pl2 == 's'){
																			if(isVowel(pl3)){
																				return 'j';
																			}else{
																				return 'i';
																			}
																		}else{
																			if(isSoftVowel(pl2)){
																				// Tests on pl4 and pl3 alternate, and the order
																				// settles conflicts. pl3 'c' comes before the vowel
																				// test on pl4, so 'c' with 'a' in pl4 gives 'j'; pl3
																				// 'g' comes before the 'm'/'n' test, so 'g' with 'n'
																				// in pl4 gives 'i'. If nothing matches, the answer
																				// is 'i'.
																				if(pl4 == '#'){
																					return 'i';
																				}else{
																					if(pl1 == 'l'){
																						return 'i';
																					}else{
																						if(pl4 == 'g'){
																							return 'j';
																						}else{
																							if(pl3 == 'c'){
																								return 'j';
																							}else{
																								if(isVowel(pl4)){
																									return 'i';
																								}else{
																									if(pl4 == 'p'){
																										return 'i';
																									}else{
																										if(pl3 == 'g'){
																											return 'i';
																										}else{
																											if(pl4 == 't'){
																												return 'i';
																											}else{
																												if((pl4 == 'm' || pl4 == 'n')){
																													return 'j';
																												}else{
																													if(pl4 == 'f'){
																														return 'j';
																													}else{
																														return 'i';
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
																				return 'i';
																			}
																		}
																	}
																}
															}
														}
													}
												}
											}else{
												// Once nl4 is not '#', 'i' requires 'l' in pl1
												// together with either 'c' in pl2 or a vowel in pl4.
												if(pl1 == 'l'){
													if(pl2 == 'c'){
														return 'i';
													}else{
														if(isVowel(pl4)){
															return 'i';
														}else{
															return 'j';
														}
													}
												}else{
													return 'j';
												}
											}
										}else{
											if(pl1 == 'r'){
												if(isVowel(pl2)){
													return 'j';
												}else{
													if(pl2 == 'r'){
														return 'j';
													}else{
														return 'i';
													}
												}
											}else{
												if(pl1 == 'l'){
													// After a vowel in pl2, 'i' needs both a vowel in
													// nl2 and something other than '#' in pl4. Without
													// that vowel the default turns round: 'l', '#', 'r',
													// 'm' and 'n' in pl2 give 'j', and the rest give
													// 'i'.
													if(isVowel(pl2)){
														if(isVowel(nl2)){
															if(pl4 == '#'){
																return 'j';
															}else{
																return 'i';
															}
														}else{
															return 'j';
														}
													}else{
														if(pl2 == 'l'){
															return 'j';
														}else{
															if(pl2 == '#'){
																return 'j';
															}else{
																if(pl2 == 'r'){
																	return 'j';
																}else{
																	if((pl2 == 'm' || pl2 == 'n')){
																		return 'j';
																	}else{
																		return 'i';
																	}
																}
															}
														}
													}
												}else{
													// The '#' result is narrower than under nl2 'z':
													// there a pl1 that is not a vowel suffices, here it
													// must be 'm' or 'n'.
													if(pl2 == 'g'){
														if((pl1 == 'm' || pl1 == 'n')){
															return '#';
														}else{
															return 'j';
														}
													}else{
														// This is the one path that returns IY: nl1 'e' and
														// nl2 'm', with nl3 neither a vowel nor 't', and
														// with pl1 and pl2 having missed the cases above.
														if(nl2 == 'm'){
															return IY ;
														}else{
															return 'j';
														}
													}
												}
											}
										}
									}
								}
							}
						}else{
							// From here nl1 is a soft vowel other than 'e', and 'j' is the
							// fallback; 'i' comes only from 'r' or 'l' in pl1 with a suitable pl2.
							if(pl1 == 'r'){
								if(isVowel(pl2)){
									if((nl1 == 'i' || nl1 == 'y' || nl1 == ICI || nl1 == ITR)){
										return 'i';
									}else{
										return 'j';
									}
								}else{
									if(pl2 == 'r'){
										return 'j';
									}else{
										return 'i';
									}
								}
							}else{
								if(pl1 == 'l'){
									if(pl2 == 'p'){
										return 'i';
									}else{
										if(pl2 == 'b'){
											return 'i';
										}else{
											if(pl2 == 'f'){
												return 'i';
											}else{
												// 'e' in pl2 is not enough by itself: pl4 must also
												// be 'c', OCI or 'a' to give 'i'.
												if(pl2 == 'e'){
													if(pl4 == 'c'){
														return 'i';
													}else{
														if(pl4 == OCI){
															return 'i';
														}else{
															if(pl4 == 'a'){
																return 'i';
															}else{
																return 'j';
															}
														}
													}
												}else{
													if(pl2 == 'g'){
														return 'i';
													}else{
														return 'j';
													}
												}
											}
										}
									}
								}else{
									return 'j';
								}
							}
						}
					}
				}
			}else{
				// 't' in pl2 is tested ahead of the 'r' and 'l' cases, so pl2 't' with pl1 'l'
				// gives 'j' without reaching the 'l' list below.
				if(pl2 == 't'){
					if(pl1 == 'r'){
						return 'i';
					}else{
						return 'j';
					}
				}else{
					if(pl1 == 'r'){
						if(isVowel(pl2)){
							// 'i' needs vowels in pl2, pl3 and pl4. Even then, a soft vowel in pl3
							// must be matched by a soft one in pl4, otherwise the answer is 'j'.
							if(isVowel(pl3)){
								if(isVowel(pl4)){
									if(isSoftVowel(pl3)){
										if(isSoftVowel(pl4)){
											return 'i';
										}else{
											return 'j';
										}
									}else{
										return 'i';
									}
								}else{
									return 'j';
								}
							}else{
								return 'j';
							}
						}else{
							if(pl2 == 'r'){
								return 'j';
							}else{
								return 'i';
							}
						}
					}else{
						// The pl2 values that give 'i' differ from those in the soft-vowel arm:
						// 'c' and 'd' count here but not there, and 'f' counts there but not here.
						// Merging the two lists would change results.
						if(pl1 == 'l'){
							if(pl2 == 'p'){
								return 'i';
							}else{
								if(pl2 == 'b'){
									return 'i';
								}else{
									if(pl2 == 'g'){
										return 'i';
									}else{
										if(pl2 == 'h'){
											if(isVowel(pl4)){
												return 'i';
											}else{
												return 'j';
											}
										}else{
											if(pl2 == 'c'){
												return 'i';
											}else{
												if(pl2 == 'd'){
													return 'i';
												}else{
													return 'j';
												}
											}
										}
									}
								}
							}
						}else{
							return 'j';
						}
					}
				}
			}
		}else{
			if(isVowel(pl1)){
				if(pl1 == 'o'){
					// nl1 'm' or 'n' gives IN only if no vowel follows in nl2: pl1 'o', nl1 'n',
					// nl2 't' is IN, while a vowel in nl2 brings back 'a'.
					if((nl1 == 'm' || nl1 == 'n')){
						if(isVowel(nl2)){
							return 'a';
						}else{
							return IN ;
						}
					}else{
						return 'a';
					}
				}else{
					// 'j' is what remains after 'q', 'g', 'c' and 'j' in pl2 and a vowel in nl2
					// have all been excluded; each of those gives 'i'.
					if(nl1 == 'l'){
						if(pl2 == 'q'){
							return 'i';
						}else{
							if(pl2 == 'g'){
								return 'i';
							}else{
								if(isVowel(nl2)){
									return 'i';
								}else{
									if(pl2 == 'c'){
										return 'i';
									}else{
										if(pl2 == 'j'){
											return 'i';
										}else{
											return 'j';
										}
									}
								}
							}
						}
					}else{
						// 'e' is handled before the 'm'/'n' test, so pl2 't', pl1 'e', nl1 'n'
						// gives '#' and cannot become IN.
						if(pl1 == 'e'){
							if(isVowel(pl2)){
								return 'i';
							}else{
								return '#';
							}
						}else{
							if((nl1 == 'm' || nl1 == 'n')){
								if(isVowel(nl2)){
									return 'i';
								}else{
									return IN ;
								}
							}else{
								return 'i';
							}
						}
					}
				}
			}else{
				if((nl1 == 'm' || nl1 == 'n')){
					if(isVowel(nl2)){
						return 'i';
					}else{
						// Two symbols from 'm'/'n' in a row give 'i', except for 'l' in pl1 with
						// 'm' in nl1: "lim" before 'm' is IN, "lin" before 'n' is 'i'.
						if((nl2 == 'm' || nl2 == 'n')){
							if(pl1 == 'l'){
								if(nl1 == 'm'){
									return IN ;
								}else{
									return 'i';
								}
							}else{
								return 'i';
							}
						}else{
							if(nl2 == 'h'){
								return 'i';
							}else{
								// IN is the usual answer from here on, and the tests pick out
								// exceptions that return 'i'. '#' in nl4 selects the longer set of
								// exceptions.
								if(nl4 == '#'){
									if(nl1 == 'm'){
										if(isVowel(nl3)){
											return IN ;
										}else{
											return 'i';
										}
									}else{
										if(nl3 == 's'){
											return 'i';
										}else{
											if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
												if(pl1 == 'h'){
													return 'i';
												}else{
													return IN ;
												}
											}else{
												// nl2 't' loses IN only when pl3 is 's' and nl3 is
												// not a vowel; both conditions must hold.
												if(nl2 == 't'){
													if(pl3 == 's'){
														if(isVowel(nl3)){
															return IN ;
														}else{
															return 'i';
														}
													}else{
														return IN ;
													}
												}else{
													return IN ;
												}
											}
										}
									}
								}else{
									if(nl3 == 'h'){
										if(pl1 == 'd'){
											return 'i';
										}else{
											return IN ;
										}
									}else{
										return IN ;
									}
								}
							}
						}
					}
				}else{
					return 'i';
				}
			}
		}
	}
}
