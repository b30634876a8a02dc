/*
 * Chooses between 'd' and '#' by walking a fixed tree of tests over pl1 to pl4, nl1 and nl2.
 * Nothing is written and nothing is kept between calls, so those fields must already hold the
 * current context. The first test that matches on a path ends the walk, which makes the order of
 * the tests part of the rule. The tests on nl1 and nl2 settle the plain cases first, and the pl
 * fields decide the rest.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsD() const {
	// A vowel in nl1 ends the search before any pl field is read; each path that can give '#' lies
	// under the else.
	if(isVowel(nl1)){
		return 'd';
	}else{
		if(isVowel(nl2)){
			// With a vowel in nl2 one letter matters: nl1 = 'd' gives '#', while nl1 = 'r' gives
			// 'd'.
			if(nl1 == 'd'){
				return '#';
			}else{
				return 'd';
			}
		}else{
			if(isVowel(pl2)){
				if(pl4 == '#'){
					// For 'o' in pl2 with '#' in pl4, pl3 alone decides: a vowel, '#' or 'l' gives
					// 'd', the rest '#'. So pl3 = 'l' ends in 'd' and pl3 = 'b' in '#'.
					if(pl2 == 'o'){
						if(isVowel(pl3)){
							return 'd';
						}else{
							if(pl3 == '#'){
								return 'd';
							}else{
								if(pl3 == 'l'){
									return 'd';
								}else{
									return '#';
								}
							}
						}
					}else{
						if(pl3 == 'p'){
							return '#';
						}else{
							if(pl3 == 't'){
								return '#';
							}else{
								// The long chain below applies just when nl2 is '#'; another nl2
								// gives 'd' at once, apart from the 'p' and 't' cases of pl3
								// settled above.
								if(nl2 == '#'){
									if(pl3 == 'f'){
										return '#';
									}else{
										if(pl3 == '#'){
											return 'd';
										}else{
											if(pl3 == 'v'){
												return '#';
											}else{
												if(pl3 == 'h'){
													return 'd';
												}else{
													if(isVowel(pl3)){
														return 'd';
													}else{
														if(pl1 == 'a'){
															return 'd';
														}else{
															if(pl1 == ITR){
																return 'd';
															}else{
																if(pl3 == 'd'){
																	return '#';
																}else{
																	if(pl3 == 'm'){
																		return '#';
																	}else{
																		if(pl1 == 'r'){
																			if(isSoftVowel(pl2)){
																				return 'd';
																			}else{
																				return '#';
																			}
																		}else{
																			// The same pl3 has opposite effects here: pl3 = 'r'
																			// gives '#' when pl2 is 'e', but 'd' for the other
																			// vowels. An 'r' in pl1 was settled earlier and
																			// never gets this far.
																			if(pl2 == 'e'){
																				if(pl3 == 'r'){
																					return '#';
																				}else{
																					return 'd';
																				}
																			}else{
																				if(pl3 == 'r'){
																					return 'd';
																				}else{
																					if((pl1 == 'i' || pl1 == 'y' || pl1 == ICI || pl1 == ITR)){
																						return '#';
																					}else{
																						if(nl1 == '#'){
																							if(pl3 == 'l'){
																								if(pl1 == 'u'){
																									return '#';
																								}else{
																									return 'd';
																								}
																							}else{
																								return '#';
																							}
																						}else{
																							return 'd';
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
									return 'd';
								}
							}
						}
					}
				}else{
					if(pl1 == ITR){
						return 'd';
					}else{
						if(pl3 == 'o'){
							if((pl1 == 'm' || pl1 == 'n')){
								return 'd';
							}else{
								if(pl4 == 'b'){
									return 'd';
								}else{
									return '#';
								}
							}
						}else{
							// Since 'o' in pl3 is already handled, an 'r' in pl1 gives 'd' in two
							// contexts, pl2 = 'o' with pl4 = 'f' or pl4 = 'p'.
							if(pl1 == 'r'){
								if(pl2 == 'o'){
									if(pl4 == 'f'){
										return 'd';
									}else{
										if(pl4 == 'p'){
											return 'd';
										}else{
											return '#';
										}
									}
								}else{
									return '#';
								}
							}else{
								if(pl3 == 'k'){
									return 'd';
								}else{
									if(pl1 == 'l'){
										return 'd';
									}else{
										if(pl1 == 'o'){
											return 'd';
										}else{
											// For a soft vowel in pl1 the default is 'd'. It turns
											// to '#' when pl2 is 'i', 'y', ICI or ITR, when pl2 is
											// 'o' without 'a' in pl4, or when pl4 is 'p' and nl1
											// is '#'.
											if(isSoftVowel(pl1)){
												if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
													return '#';
												}else{
													if(pl2 == 'o'){
														if(pl4 == 'a'){
															return 'd';
														}else{
															return '#';
														}
													}else{
														if(pl4 == 'p'){
															if(nl1 == '#'){
																return '#';
															}else{
																return 'd';
															}
														}else{
															return 'd';
														}
													}
												}
											}else{
												if(pl3 == 'l'){
													if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
														return 'd';
													}else{
														if(pl4 == 't'){
															return 'd';
														}else{
															if(pl4 == 'r'){
																if(isVowel(pl1)){
																	return '#';
																}else{
																	return 'd';
																}
															}else{
																return '#';
															}
														}
													}
												}else{
													if(pl3 == 'q'){
														return 'd';
													}else{
														if(pl3 == 'z'){
															return 'd';
														}else{
															// From here the default is '#', and each test picks
															// out a narrow exception, such as pl4 = 'o' with pl3
															// = 'b', which gives 'd'.
															if(pl4 == 'o'){
																if(pl3 == 'b'){
																	return 'd';
																}else{
																	return '#';
																}
															}else{
																if(pl4 == 'a'){
																	if(pl3 == 'r'){
																		if(pl2 == 'a'){
																			return '#';
																		}else{
																			return 'd';
																		}
																	}else{
																		return '#';
																	}
																}else{
																	if(pl4 == 's'){
																		if(pl2 == 'a'){
																			if(isVowel(pl1)){
																				return '#';
																			}else{
																				return 'd';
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
			}else{
				// Without a vowel in pl2 the default is 'd' instead: a context that passes these
				// tests without a match returns 'd' at the end.
				if(nl1 == 'd'){
					return '#';
				}else{
					if(pl2 == 'n'){
						return '#';
					}else{
						if(pl3 == 'c'){
							if(isSoftVowel(pl1)){
								return 'd';
							}else{
								return '#';
							}
						}else{
							if(pl4 == 'r'){
								if(isVowel(pl3)){
									return 'd';
								}else{
									return '#';
								}
							}else{
								return 'd';
							}
						}
					}
				}
			}
		}
	}
}
