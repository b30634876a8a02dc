/*
 * Chooses the code returned for one letter context by walking a fixed decision tree over
 * neighbouring characters, pl1 to pl4 on one side and nl1 to nl4 on the other. The method assigns
 * nothing, so those members must hold the current context before it is called. The tree splits
 * first on nl1: a vowel, then 'm' or 'n', then everything else. A nested test sees just the
 * contexts that the tests around it let through, so moving a test changes results even when its
 * condition stays the same.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

// Each if has an else and each leaf returns, so control cannot run off the end; a new branch must
// keep that. '#' plays two parts: in a test it is a context character, as a return value it is one
// of the outcomes.
int FrLts::getLtsO() const {
	if(isVowel(nl1)){
		if(nl1 == 'u'){
			if(isVowel(nl2)){
				// nl3 'l' is tested ahead of the '#' and pl1 cases and so overrides them. For nl2
				// 'i', nl4 '#' gives 'w' and nl4 'l' gives 'u'. Vowels outside the listed group
				// give 'w' without a look at nl4.
				if(nl3 == 'l'){
					if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
						if(nl4 == '#'){
							return 'w';
						}else{
							return 'u';
						}
					}else{
						return 'w';
					}
				}else{
					if(nl3 == '#'){
						if(nl2 == 'e'){
							return 'u';
						}else{
							return 'w';
						}
					}else{
						// pl1 '#' is settled before the nl3 'm' test, so with pl1 '#' an 'm' in
						// nl3 gives 'w' even after a soft vowel in nl2. Just 't' in nl3 gives 'u'
						// here.
						if(pl1 == '#'){
							if(nl3 == 't'){
								return 'u';
							}else{
								return 'w';
							}
						}else{
							if(nl3 == 'm'){
								if(isSoftVowel(nl2)){
									return 'u';
								}else{
									return 'w';
								}
							}else{
								return 'w';
							}
						}
					}
				}
			}else{
				if(nl4 == 'n'){
					return 'u';
				}else{
					return 'u';
				}
			}
		}else{
			// nl1 'i' gives 'w' whatever follows. It has to be caught before the split on nl2,
			// which could otherwise turn it into 'o' or 'O'.
			if(nl1 == 'i'){
				if(pl2 == 'u'){
					return 'w';
				}else{
					return 'w';
				}
			}else{
				if(isVowel(nl2)){
					// Both nl1 and nl2 are vowels here. For 'y' the soft vowel test on pl1 comes
					// first and blocks WA; pl1 'c' then allows WA only when nl2 is 'a'. So pl1
					// 'c', nl1 'y', nl2 'o' gives 'O', and nl2 'a' gives WA.
					if(nl1 == 'y'){
						if(isSoftVowel(pl1)){
							return 'O';
						}else{
							if(pl1 == 'c'){
								if(nl2 == 'a'){
									return WA ;
								}else{
									return 'O';
								}
							}else{
								return WA ;
							}
						}
					}else{
						if(nl1 == 'e'){
							return '#';
						}else{
							if(isSoftVowel(pl3)){
								return 'o';
							}else{
								return 'O';
							}
						}
					}
				}else{
					if(nl1 == UCI){
						if(isVowel(pl1)){
							if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
								return 'u';
							}else{
								return '#';
							}
						}else{
							return 'u';
						}
					}else{
						// ICI gives 'w' like plain 'i', but only because nl2 is not a vowel here;
						// with a vowel in nl2 it has already been decided by the pl3 test above.
						if(nl1 == ICI){
							return 'w';
						}else{
							if(nl1 == 'e'){
								if(pl4 == 't'){
									return 'O';
								}else{
									return 'o';
								}
							}else{
								if(pl1 == 'z'){
									if(nl2 == 'm'){
										return 'u';
									}else{
										if(nl1 == 'o'){
											return 'o';
										}else{
											return 'O';
										}
									}
								}else{
									// pl2 'd' is settled by pl4 alone, before nl3 is read, so the
									// nl3 '#' rules below do not apply to it.
									if(pl2 == 'd'){
										if(pl4 == 'r'){
											return 'o';
										}else{
											return 'O';
										}
									}else{
										if(nl3 == '#'){
											if(isSoftVowel(nl1)){
												return 'O';
											}else{
												if(pl1 == '#'){
													return 'u';
												}else{
													return 'o';
												}
											}
										}else{
											// 'O' is the default from here. 'o' needs nl4 'c' with
											// pl2 not soft and pl4 not '#', or pl1 '#' with nl4
											// 's' and nl2 other than 'r'.
											if(nl4 == 'c'){
												if(isSoftVowel(pl2)){
													return 'O';
												}else{
													if(pl4 == '#'){
														return 'O';
													}else{
														return 'o';
													}
												}
											}else{
												if(pl1 == '#'){
													if(nl4 == 's'){
														if(nl2 == 'r'){
															return 'O';
														}else{
															return 'o';
														}
													}else{
														return 'O';
													}
												}else{
													return 'O';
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
		// This is the one arm that can return ON. A second 'm' or 'n' in nl2, a vowel in nl2 and
		// an 'h' in nl2 are each taken out first, because none of them may reach the ON leaves.
		if((nl1 == 'm' || nl1 == 'n')){
			if((nl2 == 'm' || nl2 == 'n')){
				if(pl2 == '#'){
					return 'O';
				}else{
					return 'O';
				}
			}else{
				if(isVowel(nl2)){
					if(nl3 == '#'){
						if(nl1 == 'm'){
							if(isVowel(pl1)){
								if(pl2 == 'z'){
									return '#';
								}else{
									return 'O';
								}
							}else{
								// 'o' is the default for 'm' after a non-vowel. With pl3 '#', 'O'
								// needs nl2 'e' plus pl2 '#' or pl1 'n': pl2 't', pl1 'n', nl2 'e'
								// gives 'O', while pl1 'r' in the same place gives 'o'.
								if(pl3 == '#'){
									if(nl2 == 'e'){
										if(pl2 == '#'){
											return 'O';
										}else{
											if(pl1 == 'n'){
												return 'O';
											}else{
												return 'o';
											}
										}
									}else{
										return 'o';
									}
								}else{
									if(pl4 == 'u'){
										if(pl3 == 'r'){
											return 'o';
										}else{
											return 'O';
										}
									}else{
										return 'o';
									}
								}
							}
						}else{
							if(nl2 == 'e'){
								if(pl1 == 'g'){
									return 'o';
								}else{
									if(pl1 == 'z'){
										return 'o';
									}else{
										if(pl1 == 'c'){
											return 'o';
										}else{
											return 'O';
										}
									}
								}
							}else{
								return 'o';
							}
						}
					}else{
						// The same pl2 'z' exception as in the nl3 '#' case, except that here pl1
						// need not be a vowel for 'm' to give '#'.
						if(pl2 == 'z'){
							if(nl1 == 'm'){
								return '#';
							}else{
								return 'o';
							}
						}else{
							return 'o';
						}
					}
				}else{
					if(nl2 == 'h'){
						if(pl2 == '#'){
							return 'O';
						}else{
							return 'o';
						}
					}else{
						// For 'm' with nl3 '#', pl1 'o' is checked first and gives '#'. After that
						// ON needs 'm' or 'n' in pl1, or 'b' in nl2: pl1 'l', nl2 'b' gives ON,
						// pl1 'l', nl2 's' gives 'O'.
						if(nl1 == 'm'){
							if(nl3 == '#'){
								if(pl1 == 'o'){
									return '#';
								}else{
									if((pl1 == 'm' || pl1 == 'n')){
										return ON ;
									}else{
										if(nl2 == 'b'){
											return ON ;
										}else{
											return 'O';
										}
									}
								}
							}else{
								if(nl2 == 's'){
									return 'O';
								}else{
									return ON ;
								}
							}
						}else{
							// ON is the default for 'n'. pl4 'k' is read first, so when pl3 is a
							// vowel there the result is ON even if pl1 is 'y' with 'm' or 'n' in
							// pl2, which would otherwise give 'O'.
							if(pl4 == 'k'){
								if(isVowel(pl3)){
									return ON ;
								}else{
									return 'O';
								}
							}else{
								if(pl1 == 'y'){
									if((pl2 == 'm' || pl2 == 'n')){
										return 'O';
									}else{
										return ON ;
									}
								}else{
									return ON ;
								}
							}
						}
					}
				}
			}
		}else{
			// From this point on the result is 'o' or 'O' only. nl1 may be '#' here, since it is
			// neither a vowel nor 'm' or 'n'.
			if(pl2 == 'u'){
				if(pl1 == 't'){
					if(pl4 == 'l'){
						return 'O';
					}else{
						if(pl3 == 'b'){
							return 'O';
						}else{
							if(nl2 == 'h'){
								if(pl4 == '#'){
									return 'o';
								}else{
									return 'O';
								}
							}else{
								return 'o';
							}
						}
					}
				}else{
					if(nl2 == 't'){
						return 'O';
					}else{
						// The default flips with nl2. Before a vowel it is 'o', with pl3 'a' as
						// the exception; before a non-vowel it is 'O', with pl4 'l' as the
						// exception.
						if(nl1 == 'r'){
							if(isVowel(nl2)){
								if(pl3 == 'a'){
									return 'O';
								}else{
									return 'o';
								}
							}else{
								if(pl4 == 'l'){
									return 'o';
								}else{
									return 'O';
								}
							}
						}else{
							// nl3 '#' must be read before the vowel test because 'e' behaves
							// differently there: nl2 'e', nl3 '#' gives 'O', but nl2 'e', nl3 'r'
							// gives 'o'.
							if(nl3 == '#'){
								if(nl2 == 'e'){
									return 'O';
								}else{
									return 'o';
								}
							}else{
								if(isVowel(nl2)){
									return 'o';
								}else{
									// An 'h' is looked through: the vowel rule is applied one
									// place further on, with nl3 as the vowel and nl4 as the '#'.
									// nl3 'e', nl4 '#' gives 'O'; nl3 'e', nl4 'r' gives 'o'.
									if(nl2 == 'h'){
										if(isVowel(nl3)){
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
											return 'O';
										}
									}else{
										if(pl4 == 'n'){
											if((pl1 == 'm' || pl1 == 'n')){
												return 'O';
											}else{
												return 'o';
											}
										}else{
											if(pl4 == 'b'){
												return 'o';
											}else{
												return 'O';
											}
										}
									}
								}
							}
						}
					}
				}
			}else{
				if(pl1 == 'o'){
					if(isVowel(nl2)){
						return 'o';
					}else{
						if(pl2 == 'z'){
							return 'o';
						}else{
							if(nl1 == 't'){
								return 'o';
							}else{
								return 'O';
							}
						}
					}
				}else{
					if(isVowel(nl2)){
						if(nl3 == '#'){
							if(nl2 == 'e'){
								return 'O';
							}else{
								return 'o';
							}
						}else{
							return 'o';
						}
					}else{
						if(nl2 == 'h'){
							if(isVowel(nl3)){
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
								return 'O';
							}
						}else{
							// 'l' and 'r' give 'O' whatever comes before them. The other nl1
							// values split on pl3 '#', and the same nl1 can have different rules
							// on the two sides: 'c' after pl1 'r' and pl2 't' is 'O' with pl3 '#'
							// but 'o' otherwise.
							if(nl2 == '#'){
								if(nl1 == 'l'){
									return 'O';
								}else{
									if(nl1 == 'r'){
										return 'O';
									}else{
										if(pl3 == '#'){
											if(nl1 == '#'){
												return 'o';
											}else{
												if(nl1 == 't'){
													if(pl1 == 'd'){
														return 'O';
													}else{
														return 'o';
													}
												}else{
													if(nl1 == 's'){
														if(pl2 == 'l'){
															return 'O';
														}else{
															if(pl1 == '#'){
																return 'O';
															}else{
																return 'o';
															}
														}
													}else{
														if(pl1 == 'r'){
															if(pl2 == 'b'){
																return 'o';
															}else{
																if(pl2 == 'c'){
																	return 'o';
																}else{
																	if(pl2 == 't'){
																		if(nl1 == 'c'){
																			return 'O';
																		}else{
																			return 'o';
																		}
																	}else{
																		return 'O';
																	}
																}
															}
														}else{
															return 'O';
														}
													}
												}
											}
										}else{
											// pl3 is not '#' in this chain. An nl1 that it does
											// not name, '#' and 't' included, drops through to the
											// 'o' at its end.
											if(nl1 == 'c'){
												if(pl1 == 'r'){
													return 'o';
												}else{
													return 'O';
												}
											}else{
												if(nl1 == 'f'){
													return 'O';
												}else{
													if(nl1 == 'd'){
														return 'O';
													}else{
														if(nl1 == 'k'){
															return 'O';
														}else{
															if(nl1 == 'x'){
																return 'O';
															}else{
																if(nl1 == 'p'){
																	if(pl3 == 'g'){
																		return 'o';
																	}else{
																		if(isSoftVowel(pl2)){
																			return 'o';
																		}else{
																			return 'O';
																		}
																	}
																}else{
																	// 'o' is the default for 's'. After pl1 'r', pl3 'a'
																	// gives 'O', and pl3 'c' gives 'O' unless pl4 is
																	// 'a'. Without that 'r', only pl4 'l' with pl3 'v'
																	// gives 'O'.
																	if(nl1 == 's'){
																		if(pl1 == 'r'){
																			if(pl3 == 'a'){
																				return 'O';
																			}else{
																				if(pl3 == 'c'){
																					if(pl4 == 'a'){
																						return 'o';
																					}else{
																						return 'O';
																					}
																				}else{
																					return 'o';
																				}
																			}
																		}else{
																			if(pl4 == 'l'){
																				if(pl3 == 'v'){
																					return 'O';
																				}else{
																					return 'o';
																				}
																			}else{
																				return 'o';
																			}
																		}
																	}else{
																		return 'o';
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
								if(nl2 == 'r'){
									if(nl1 == 'r'){
										return 'o';
									}else{
										if(nl1 == 't'){
											return 'o';
										}else{
											if(nl1 == 'd'){
												return 'o';
											}else{
												// pl4 'p' is tested before pl1 'i', so it keeps such
												// contexts away from the 'o' leaves for 'i'. Under
												// it 'o' needs both pl2 'o' and pl1 't'.
												if(pl4 == 'p'){
													if(pl2 == 'o'){
														if(pl1 == 't'){
															return 'o';
														}else{
															return 'O';
														}
													}else{
														return 'O';
													}
												}else{
													if(pl1 == 'i'){
														if(pl4 == 'r'){
															return 'o';
														}else{
															if(nl1 == 'p'){
																return 'o';
															}else{
																if(pl3 == 'u'){
																	return 'o';
																}else{
																	if(pl4 == 's'){
																		return 'o';
																	}else{
																		return 'O';
																	}
																}
															}
														}
													}else{
														if(pl4 == 'h'){
															if(pl2 == 'r'){
																return 'o';
															}else{
																return 'O';
															}
														}else{
															return 'O';
														}
													}
												}
											}
										}
									}
								}else{
									// For 'g' followed by 'n' the pl side is ignored: the result
									// is 'o' unless nl3 is 'e' and nl4 is '#'.
									if(nl1 == 'g'){
										if(nl2 == 'n'){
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
											if(pl4 == 'p'){
												return 'o';
											}else{
												return 'O';
											}
										}
									}else{
										if(pl2 == 'g'){
											if(pl1 == 'r'){
												if(nl2 == 's'){
													return 'o';
												}else{
													return 'O';
												}
											}else{
												if(nl3 == '#'){
													if(nl1 == 't'){
														return 'o';
													}else{
														return 'O';
													}
												}else{
													return 'O';
												}
											}
										}else{
											if(isVowel(nl3)){
												if(nl1 == 's'){
													if(pl1 == 'i'){
														if(pl4 == 'r'){
															return 'o';
														}else{
															return 'O';
														}
													}else{
														// With pl1 'p', 'o' needs pl2 '#', nl2 other than
														// 's' and no vowel in nl4. So pl2 '#', pl1 'p', nl2
														// 't', nl3 'i', nl4 'l' gives 'o', and nl2 's'
														// instead gives 'O'.
														if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
															if(pl1 == 'p'){
																if(pl2 == '#'){
																	if(nl2 == 's'){
																		return 'O';
																	}else{
																		if(isVowel(nl4)){
																			return 'O';
																		}else{
																			return 'o';
																		}
																	}
																}else{
																	return 'O';
																}
															}else{
																if(pl3 == 'h'){
																	if(isSoftVowel(pl2)){
																		return 'O';
																	}else{
																		return 'o';
																	}
																}else{
																	return 'O';
																}
															}
														}else{
															if(pl4 == 'h'){
																if(pl3 == 'e'){
																	return 'o';
																}else{
																	return 'O';
																}
															}else{
																if(pl4 == 'p'){
																	if(nl3 == 'a'){
																		return 'o';
																	}else{
																		return 'O';
																	}
																}else{
																	if(nl4 == 'n'){
																		if(pl1 == 'p'){
																			if(pl2 == '#'){
																				if(nl3 == 'o'){
																					return 'O';
																				}else{
																					return 'o';
																				}
																			}else{
																				return 'O';
																			}
																		}else{
																			return 'O';
																		}
																	}else{
																		return 'O';
																	}
																}
															}
														}
													}
												}else{
													if(pl4 == 'h'){
														if((pl1 == 'm' || pl1 == 'n')){
															return 'o';
														}else{
															return 'O';
														}
													}else{
														if(pl2 == 'h'){
															if(pl4 == 'r'){
																return 'o';
															}else{
																return 'O';
															}
														}else{
															return 'O';
														}
													}
												}
											}else{
												if(nl1 == 't'){
													if(nl3 == '#'){
														if(nl2 == 's'){
															if(pl1 == 'd'){
																return 'O';
															}else{
																return 'o';
															}
														}else{
															return 'O';
														}
													}else{
														return 'O';
													}
												}else{
													if(pl1 == 'p'){
														if(nl1 == 's'){
															if(pl2 == '#'){
																return 'o';
															}else{
																return 'O';
															}
														}else{
															return 'O';
														}
													}else{
														// pl4 is tested before pl3, and this matters when
														// both are vowels: the result is then 'o', although
														// a vowel in pl3 alone gives 'O'.
														if(pl2 == 'c'){
															if(isVowel(pl4)){
																return 'o';
															}else{
																if(isVowel(pl3)){
																	return 'O';
																}else{
																	if(pl1 == 'h'){
																		return 'O';
																	}else{
																		if(nl1 == 'c'){
																			return 'o';
																		}else{
																			return 'O';
																		}
																	}
																}
															}
														}else{
															// What is left defaults to 'O'. Exceptions are nl1
															// 'p' with pl4 '#' and pl3 other than 'c', and nl1
															// 's' with pl4 'p' or pl3 'e'.
															if(pl3 == '#'){
																return 'O';
															}else{
																if(nl1 == 'p'){
																	if(pl4 == '#'){
																		if(pl3 == 'c'){
																			return 'O';
																		}else{
																			return 'o';
																		}
																	}else{
																		return 'O';
																	}
																}else{
																	if(nl1 == 's'){
																		if(pl4 == 'p'){
																			return 'o';
																		}else{
																			if(pl3 == 'e'){
																				return 'o';
																			}else{
																				return 'O';
																			}
																		}
																	}else{
																		return 'O';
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
