/*
 * Chooses a result code for one position by walking a fixed tree of comparisons on eight
 * neighbouring characters, pl1 to pl4 and nl1 to nl4. The fields must already hold the characters
 * for that position, because the method only reads them. nl1 picks the main branch: '#', 't' and
 * 's' can lead to the code '#', while 's' comes out only when nl1 is 'i'. The character '#' has
 * two roles here, as a value tested in the fields and as a returned code. Order matters
 * throughout, since each else relies on the tests above it having failed.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

// Every path ends in a return, so any combination of characters gets a code. When nl1 is none of
// '#', 't', 's' or 'i', the result is plain 't' whatever the other fields hold; nl1 'r', for
// instance, falls through to the last else.
int FrLts::getLtsT() const {
	if(nl1 == '#'){
		if((pl1 == 'm' || pl1 == 'n')){
			if(pl2 == 'u'){
				if(isVowel(pl4)){
					return '#';
				}else{
					return '#';
				}
			}else{
				// For pl1 'm' or 'n' with nl1 '#', this is the single route to 't'. It needs pl2
				// 'i', pl3 'r' and a pl4 that is not a vowel, so 'n', 'i', 'r' with a vowel in pl4
				// still gives '#'.
				if(pl2 == 'i'){
					if(pl3 == 'r'){
						if(isVowel(pl4)){
							return '#';
						}else{
							return 't';
						}
					}else{
						return '#';
					}
				}else{
					return '#';
				}
			}
		}else{
			if(isVowel(pl1)){
				if(pl4 == '#'){
					if(pl3 == '#'){
						// With pl3 and pl4 both '#', only pl1 and pl2 are left to decide. 'u' goes
						// first and overrides the pl2 tests below, so pl1 'u' with pl2 'b' gives
						// 't' without reaching the 'b' rule.
						if(pl1 == 'u'){
							return 't';
						}else{
							if(pl2 == 'k'){
								return 't';
							}else{
								// The soft vowel test works in opposite directions for 'd' and
								// 'b': a soft pl1 gives '#' after 'd' but 't' after 'b'. The two
								// cases therefore can't be merged into one condition.
								if(pl2 == 'd'){
									if(isSoftVowel(pl1)){
										return '#';
									}else{
										return 't';
									}
								}else{
									if((pl2 == 'm' || pl2 == 'n')){
										if(pl1 == 'a'){
											return 't';
										}else{
											return '#';
										}
									}else{
										if(pl2 == 'b'){
											if(isSoftVowel(pl1)){
												return 't';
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
						// Here pl4 is '#' but pl3 is not, so pl3 selects the rule and pl2 refines
						// it. A vowel in pl2 leads to 't' when pl3 is 'a' and to '#' when pl3 is
						// 'b'. A pl3 with no rule of its own gives '#'.
						if(pl3 == 'e'){
							return 't';
						}else{
							if(pl3 == 'a'){
								if(isVowel(pl2)){
									return 't';
								}else{
									return '#';
								}
							}else{
								if(pl3 == 'h'){
									if(pl2 == 'a'){
										return '#';
									}else{
										return 't';
									}
								}else{
									if(pl3 == 'b'){
										if(isVowel(pl2)){
											return '#';
										}else{
											return 't';
										}
									}else{
										return '#';
									}
								}
							}
						}
					}
				}else{
					if(pl1 == 'u'){
						// pl4 'z' wins over the pl3 rules because it is tested first. With pl4
						// 'z', pl3 'r' and a vowel in pl2 the result is 't', although the 'r' rule
						// alone would return '#'.
						if(pl4 == 'z'){
							return 't';
						}else{
							if(pl3 == 'r'){
								if(isVowel(pl2)){
									return '#';
								}else{
									return 't';
								}
							}else{
								if(pl3 == 'z'){
									return 't';
								}else{
									if(pl3 == 'c'){
										if(isVowel(pl4)){
											return '#';
										}else{
											return 't';
										}
									}else{
										return '#';
									}
								}
							}
						}
					}else{
						if(pl3 == 'a'){
							// Vowels other than 'u' reach 't' here by one combination: pl3 'a',
							// pl4 'r' and pl1 in the group 'i', 'y', ICI, ITR. That group is
							// spelled out wherever it is needed, so a change to its members has to
							// be repeated at each test.
							if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
								if(pl4 == 'r'){
									return 't';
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
				// Among the pl1 values that are neither 'm', 'n' nor a vowel, 'r' is the one that
				// can still give '#'; the rest return 't'. The 'r' rules look at pl3 and pl4 and
				// skip pl2. For example, pl3 'o' gives '#' with pl4 'c' but 't' with pl4 'p'.
				if(pl1 == 'r'){
					if(pl3 == 'h'){
						if(isVowel(pl4)){
							return '#';
						}else{
							if(pl4 == 'c'){
								return '#';
							}else{
								return 't';
							}
						}
					}else{
						if(pl3 == 'o'){
							if(pl4 == 'c'){
								return '#';
							}else{
								return 't';
							}
						}else{
							if(pl3 == 'k'){
								return 't';
							}else{
								if((pl3 == 'm' || pl3 == 'n')){
									if(pl4 == 's'){
										return 't';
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
					return 't';
				}
			}
		}
	}else{
		// This has to stay ahead of the later tests. Without it, nl1 't' would run on to one of
		// the 't' fallbacks, with or without 'o' in nl2, instead of returning '#'.
		if(nl1 == 't'){
			return '#';
		}else{
			// Taking nl2 'o' out first gives nl1 'i' followed by 'o' its own rules, so the general
			// vowel rules for nl1 'i' further down don't see that case.
			if(nl2 == 'o'){
				if(nl1 == 'i'){
					if(pl1 == 's'){
						return 't';
					}else{
						// The default changes with nl3. After 'm' or 'n' the answer is 's' apart
						// from listed exceptions, whereas for other nl3 values it is 't' unless
						// nl4 is '#' and pl1 is not a soft vowel.
						if((nl3 == 'm' || nl3 == 'n')){
							if(pl1 == 't'){
								return 't';
							}else{
								if(pl1 == ECI){
									return 't';
								}else{
									// An nl4 of 's' opens two narrow ways back to 't'. One is pl3
									// '#' with pl2 'd'; the other is pl1 and pl4 each 'm' or 'n'
									// with pl3 't'. So pl1 'n', pl3 't', pl4 'm' gives 't', and
									// changing pl3 to 'r' gives 's'.
									if(nl4 == 's'){
										if(pl3 == '#'){
											if(pl2 == 'd'){
												return 't';
											}else{
												return 's';
											}
										}else{
											if((pl1 == 'm' || pl1 == 'n')){
												if((pl4 == 'm' || pl4 == 'n')){
													if(pl3 == 't'){
														return 't';
													}else{
														return 's';
													}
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
								}
							}
						}else{
							if(nl4 == '#'){
								if(isSoftVowel(pl1)){
									return 't';
								}else{
									return 's';
								}
							}else{
								return 't';
							}
						}
					}
				}else{
					return 't';
				}
			}else{
				if(nl1 == 's'){
					// nl1 's' followed by '#' has a table similar to the one for nl1 '#', but
					// separate from it, so an edit to one doesn't carry over. With pl1 'n', pl2
					// 'a', pl3 'r', pl4 'p' this table returns 't' and the other returns '#'.
					if(nl2 == '#'){
						if(pl1 == 'c'){
							return 't';
						}else{
							if((pl1 == 'm' || pl1 == 'n')){
								if(pl4 == 'p'){
									if(pl3 == 'r'){
										return 't';
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}else{
								if(isVowel(pl1)){
									if(pl3 == '#'){
										if(pl1 == 'u'){
											return 't';
										}else{
											if(pl2 == 'k'){
												return 't';
											}else{
												if(pl2 == 'n'){
													return 't';
												}else{
													// These pl2 letters return '#' before most pl1 rules
													// get a chance. pl1 'i' after pl2 'l' is therefore
													// '#', even though the 'i' group further down
													// returns 't'.
													if(pl2 == 'r'){
														return '#';
													}else{
														if(pl2 == 'f'){
															return '#';
														}else{
															if(pl2 == 'l'){
																return '#';
															}else{
																if(pl2 == 'p'){
																	return '#';
																}else{
																	if(pl2 == 'j'){
																		return '#';
																	}else{
																		if(pl2 == 'v'){
																			return '#';
																		}else{
																			if(pl1 == ACI){
																				return '#';
																			}else{
																				// 'o' must be handled before the general pl2 'd'
																				// test, because the two disagree: pl2 'd' gives 't'
																				// with 'o' and '#' with the vowels that remain.
																				if(pl1 == 'o'){
																					if(pl2 == 'd'){
																						return 't';
																					}else{
																						return '#';
																					}
																				}else{
																					if(pl2 == 'd'){
																						return '#';
																					}else{
																						if(pl2 == 's'){
																							return 't';
																						}else{
																							if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
																								return 't';
																							}else{
																								if((pl2 == 'm' || pl2 == 'n')){
																									if(isSoftVowel(pl1)){
																										return '#';
																									}else{
																										return 't';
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
									}else{
										if(pl2 == 'k'){
											if(isSoftVowel(pl4)){
												return '#';
											}else{
												return 't';
											}
										}else{
											// For 'u', any one of four matches is enough for 't':
											// pl4 'z', pl3 'c', pl3 'z' or pl2 'r'. Unlike the nl1
											// '#' table, pl3 'c' does not depend on pl4 here.
											if(pl1 == 'u'){
												if(pl4 == 'z'){
													return 't';
												}else{
													if(pl3 == 'c'){
														return 't';
													}else{
														if(pl3 == 'z'){
															return 't';
														}else{
															if(pl2 == 'r'){
																return 't';
															}else{
																return '#';
															}
														}
													}
												}
											}else{
												if(pl4 == 'x'){
													return 't';
												}else{
													// pl3 'v' is settled on pl4 alone, before any pl2
													// rule.
													if(pl3 == 'v'){
														if(pl4 == 'o'){
															return 't';
														}else{
															return '#';
														}
													}else{
														if(pl2 == 'n'){
															if(pl4 == 'r'){
																if(pl3 == 'a'){
																	return 't';
																}else{
																	return '#';
																}
															}else{
																return '#';
															}
														}else{
															if(pl2 == 'g'){
																if(pl3 == 'd'){
																	if(pl4 == 'a'){
																		return 't';
																	}else{
																		return '#';
																	}
																}else{
																	return '#';
																}
															}else{
																if(pl3 == 'f'){
																	if(pl2 == 'r'){
																		if(pl4 == '#'){
																			if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
																				return '#';
																			}else{
																				return 't';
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
								}else{
									// The 'r' rules are simpler than those for nl1 '#': pl3 'h'
									// gives 't' whatever pl4 is, and pl3 'm' or 'n' gives '#' even
									// with pl4 's'.
									if(pl1 == 'r'){
										if(pl3 == 'o'){
											if(pl4 == 'c'){
												return '#';
											}else{
												return 't';
											}
										}else{
											if(pl3 == 'h'){
												return 't';
											}else{
												if(pl3 == 'k'){
													return 't';
												}else{
													return '#';
												}
											}
										}
									}else{
										return 't';
									}
								}
							}
						}
					}else{
						return 't';
					}
				}else{
					if(nl1 == 'i'){
						if(isVowel(nl2)){
							if(nl3 == 'l'){
								if(pl1 == 's'){
									return 't';
								}else{
									if(pl3 == '#'){
										return 't';
									}else{
										// With pl4 's' the result is 't' only if neither nl2 nor
										// pl2 is a soft vowel; one soft vowel in either place
										// gives 's'.
										if(pl4 == 's'){
											if(isSoftVowel(nl2)){
												return 's';
											}else{
												if(isSoftVowel(pl2)){
													return 's';
												}else{
													return 't';
												}
											}
										}else{
											return 's';
										}
									}
								}
							}else{
								// For a vowel in pl1, pl2 'o' gives 't' first. After that a soft
								// pl1 needs a vowel in pl3 to give 's', while another vowel gives
								// 's' unless pl3 is 'c'.
								if(nl4 == 't'){
									if(isVowel(pl1)){
										if(pl2 == 'o'){
											return 't';
										}else{
											if(isSoftVowel(pl1)){
												if(isVowel(pl3)){
													return 's';
												}else{
													return 't';
												}
											}else{
												if(pl3 == 'c'){
													return 't';
												}else{
													return 's';
												}
											}
										}
									}else{
										return 't';
									}
								}else{
									if(nl3 == 'u'){
										if(pl1 == UCI){
											return 't';
										}else{
											if(pl1 == 's'){
												return 't';
											}else{
												return 's';
											}
										}
									}else{
										// pl1 'e' leaves with 't' at once. For the others a soft
										// vowel in pl3 hands the choice to pl4, nl3 and pl1;
										// otherwise nl3 'm' or 'n', or pl4 'l', is enough for 's'.
										if((pl2 == 'm' || pl2 == 'n')){
											if(pl1 == 'e'){
												return 't';
											}else{
												if(isSoftVowel(pl3)){
													if(pl4 == '#'){
														return 's';
													}else{
														if(nl3 == 'r'){
															if(pl1 == 'u'){
																return 's';
															}else{
																return 't';
															}
														}else{
															if(pl4 == 'n'){
																return 't';
															}else{
																return 's';
															}
														}
													}
												}else{
													if((nl3 == 'm' || nl3 == 'n')){
														return 's';
													}else{
														if(pl4 == 'l'){
															return 's';
														}else{
															if(isVowel(pl3)){
																if(pl1 == 'a'){
																	return 's';
																}else{
																	if(pl1 == EAG){
																		return 's';
																	}else{
																		return 't';
																	}
																}
															}else{
																return 't';
															}
														}
													}
												}
											}
										}else{
											if(pl1 == 'a'){
												// pl3 'c' is decided by pl4 alone, so the nl3 test
												// below has no say: pl3 'c', pl4 'r', nl3 'n' gives
												// 't'.
												if(pl3 == 'c'){
													if(isVowel(pl4)){
														return 's';
													}else{
														return 't';
													}
												}else{
													if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
														return 's';
													}else{
														if((nl3 == 'm' || nl3 == 'n')){
															return 's';
														}else{
															return 't';
														}
													}
												}
											}else{
												if(isSoftVowel(nl2)){
													if(pl2 == 'b'){
														if(pl3 == 'l'){
															return 's';
														}else{
															return 't';
														}
													}else{
														// With nl3 'm' or 'n', any one of these yields 's':
														// pl1 'o', pl3 'm' or 'n', pl4 't', or pl1 UCI. If
														// none holds, the result is 't'.
														if((nl3 == 'm' || nl3 == 'n')){
															if(pl1 == 'o'){
																return 's';
															}else{
																if((pl3 == 'm' || pl3 == 'n')){
																	return 's';
																}else{
																	if(pl4 == 't'){
																		return 's';
																	}else{
																		if(pl1 == UCI){
																			return 's';
																		}else{
																			return 't';
																		}
																	}
																}
															}
														}else{
															if(pl1 == EAG){
																if(pl4 == 'r'){
																	return 's';
																}else{
																	return 't';
																}
															}else{
																if(pl3 == 'n'){
																	if(pl1 == 'r'){
																		return 's';
																	}else{
																		return 't';
																	}
																}else{
																	return 't';
																}
															}
														}
													}
												}else{
													if(pl1 == 's'){
														return 't';
													}else{
														// A soft pl2 reverses the role of nl2 'a'. After a
														// soft vowel 'a' gives 's' and others give 't';
														// otherwise others give 's' and 'a' gives 't',
														// except for pl4 's' with nl3 't', or pl4 'a'.
														if(isSoftVowel(pl2)){
															if(nl2 == 'a'){
																return 's';
															}else{
																return 't';
															}
														}else{
															if(nl2 == 'a'){
																if(pl4 == 's'){
																	if(nl3 == 't'){
																		return 's';
																	}else{
																		return 't';
																	}
																}else{
																	if(pl4 == 'a'){
																		return 's';
																	}else{
																		return 't';
																	}
																}
															}else{
																return 's';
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
							return 't';
						}
					}else{
						return 't';
					}
				}
			}
		}
	}
}
