/*
 * Chooses between 'n' and '#', with 'N' for one narrow context. The tree splits on whether nl1 is
 * a vowel. Before a vowel, 'g' in pl1 has its own rules and nearly everything else gives 'n'.
 * Otherwise 'u' in pl1, 'h' in nl1 and 'i' in pl1 are taken out in that order, then '#' and 's' in
 * nl1 get separate sets of exceptions, and the last branches handle what is left. Later branches
 * rely on these removals, so their order is part of the rules.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsN() const {
	if(isVowel(nl1)){
		if(pl1 == 'g'){
			// 'i' in pl3 is checked before 'i' in pl2, so when both hold 'i' the result depends on
			// pl4: 'v' gives '#', other values give 'n'.
			if(pl3 == 'i'){
				if(pl4 == 'v'){
					return '#';
				}else{
					return 'n';
				}
			}else{
				if(pl2 == 'i'){
					return '#';
				}else{
					if(pl4 == 's'){
						if(pl3 == 'p'){
							return '#';
						}else{
							// The order matters for mixed contexts: the 'i' group in nl3 gives 'n'
							// even when nl2 is 't', whereas 't' in nl2 gives '#' even when nl4 is
							// 'e'.
							if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
								return 'n';
							}else{
								if(nl2 == 't'){
									return '#';
								}else{
									if(nl4 == 'e'){
										return 'n';
									}else{
										if(nl1 == 'o'){
											return '#';
										}else{
											if(nl2 == 'e'){
												if(nl3 == '#'){
													return 'n';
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
						if(nl1 == 'o'){
							if(pl3 == '#'){
								// With '#' in pl3 the usual result is 'n'. '#' appears only after
								// the tests on nl2, pl2 and nl3 have all failed.
								if(nl2 == 'm'){
									return 'n';
								}else{
									if(isVowel(pl2)){
										return 'n';
									}else{
										if(isVowel(nl2)){
											return 'n';
										}else{
											if((nl3 == 'i' || nl3 == 'y' || nl3 == ICI || nl3 == ITR)){
												return 'n';
											}else{
												return '#';
											}
										}
									}
								}
							}else{
								// When pl3 is not '#', 'n' needs 's' in nl2 and a pl3 other than
								// 'm' or 'n'.
								if(nl2 == 's'){
									if((pl3 == 'm' || pl3 == 'n')){
										return '#';
									}else{
										return 'n';
									}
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
		}else{
			// 'o' in pl3 is settled first, so pl2 'a' with pl1 'e', which gives '#' further down,
			// gives 'n' here.
			if(pl3 == 'o'){
				if(pl2 == 'r'){
					return 'n';
				}else{
					return 'n';
				}
			}else{
				if(nl3 == '#'){
					if(pl1 == 'e'){
						if(pl2 == 'a'){
							return '#';
						}else{
							return 'n';
						}
					}else{
						return 'n';
					}
				}else{
					if(pl1 == 'e'){
						if(pl2 == 'a'){
							return '#';
						}else{
							return 'n';
						}
					}else{
						return 'n';
					}
				}
			}
		}
	}else{
		if(pl1 == 'u'){
			if(nl1 == 'k'){
				if(nl4 == 'q'){
					return '#';
				}else{
					return '#';
				}
			}else{
				if(nl2 == 'h'){
					return '#';
				}else{
					// With a vowel in pl2, pl3 decides: pl3 't', pl2 'o', pl1 'u' gives 'n', while
					// a vowel in pl3 gives '#'. Without one, only 'q' in pl3 gives 'n'.
					if(isVowel(pl2)){
						if(isVowel(pl3)){
							return '#';
						}else{
							return 'n';
						}
					}else{
						if(pl3 == 'q'){
							return 'n';
						}else{
							return '#';
						}
					}
				}
			}
		}else{
			if(nl1 == 'h'){
				if(pl1 == 'e'){
					return '#';
				}else{
					return 'n';
				}
			}else{
				if(pl1 == 'i'){
					if(nl2 == 'h'){
						if(pl2 == 'd'){
							return 'n';
						}else{
							return '#';
						}
					}else{
						// 's' in pl4 closes off the 'h' rule for pl2 below. Here 'n' comes from
						// 's' in nl2, or from pl3 'p' with '#' in nl2 and a pl2 other than 'h'.
						if(pl4 == 's'){
							if(nl2 == 's'){
								return 'n';
							}else{
								if(pl3 == 'p'){
									if(nl2 == '#'){
										if(pl2 == 'h'){
											return '#';
										}else{
											return 'n';
										}
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}
						}else{
							if(pl2 == 'h'){
								// After 'h' in pl2, 'n' needs both the 'i' group in nl2 and '#' in
								// pl3.
								if((nl2 == 'i' || nl2 == 'y' || nl2 == ICI || nl2 == ITR)){
									if(pl3 == '#'){
										return 'n';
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
					if(nl1 == '#'){
						// 'm' in pl2 is handled apart from other values because it leans towards
						// 'n' and lists the contexts that give '#', with 'o' in pl1 excluded
						// first.
						if(pl2 == 'm'){
							if(pl1 == 'o'){
								return '#';
							}else{
								if(isSoftVowel(pl1)){
									if(pl4 == 'x'){
										return '#';
									}else{
										return 'n';
									}
								}else{
									if(pl4 == 'l'){
										return '#';
									}else{
										if(pl3 == 'l'){
											return '#';
										}else{
											if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
												return '#';
											}else{
												if(pl4 == 'a'){
													if(pl3 == 'g'){
														return 'n';
													}else{
														return '#';
													}
												}else{
													if((pl4 == 'm' || pl4 == 'n')){
														return '#';
													}else{
														// 's' in pl3 must be tested before 'd' in pl4: the
														// two together give 'n', while 'd' with another pl3
														// gives '#'.
														if(pl3 == 's'){
															if(pl4 == 'd'){
																return 'n';
															}else{
																return '#';
															}
														}else{
															if(pl4 == 'd'){
																return '#';
															}else{
																if(pl3 == 'i'){
																	return '#';
																}else{
																	if(pl4 == 'r'){
																		if(pl3 == 'o'){
																			return '#';
																		}else{
																			return 'n';
																		}
																	}else{
																		return 'n';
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
							// After 'o', 'n' survives in two contexts: pl2 'x' with pl4 'l', and
							// pl2 'y' with pl3 'm' or 'n'.
							if(pl1 == 'o'){
								if(pl2 == 'x'){
									if(pl4 == 'l'){
										return 'n';
									}else{
										return '#';
									}
								}else{
									if(pl2 == 'y'){
										if((pl3 == 'm' || pl3 == 'n')){
											return 'n';
										}else{
											return '#';
										}
									}else{
										return '#';
									}
								}
							}else{
								if(pl2 == 'i'){
									if(isVowel(pl1)){
										return '#';
									}else{
										return 'n';
									}
								}else{
									if(pl1 == 'a'){
										// With 'a' in pl1, 'n' needs '#' in pl3 and one of 'd',
										// 'f' or 'v' in pl2. So '#', 'v', 'a' gives 'n', but 't'
										// in place of that '#' gives '#'.
										if(pl3 == '#'){
											if(pl2 == 'd'){
												return 'n';
											}else{
												if(pl2 == 'f'){
													return 'n';
												}else{
													if(pl2 == 'v'){
														return 'n';
													}else{
														return '#';
													}
												}
											}
										}else{
											return '#';
										}
									}else{
										// A soft vowel in pl2 gives 'n' if it is 'e'; any other
										// needs '#' in pl4.
										if(isSoftVowel(pl2)){
											if(pl2 == 'e'){
												return 'n';
											}else{
												if(pl4 == '#'){
													return 'n';
												}else{
													return '#';
												}
											}
										}else{
											if(pl2 == '#'){
												return '#';
											}else{
												// The 'i' group in pl4 gives '#' only together with
												// 'm' or 'n' in pl3; everything else that gets this
												// far gives 'n'.
												if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
													if((pl3 == 'm' || pl3 == 'n')){
														return '#';
													}else{
														return 'n';
													}
												}else{
													return 'n';
												}
											}
										}
									}
								}
							}
						}
					}else{
						if(nl1 == 's'){
							if(pl1 == 'o'){
								return '#';
							}else{
								// Before 's', 'n' is possible only with '#' in nl3, so the long
								// set of tests below applies to that case alone.
								if(nl3 == '#'){
									if((pl2 == 'm' || pl2 == 'n')){
										if(isVowel(nl2)){
											return '#';
										}else{
											if(pl4 == 'a'){
												return '#';
											}else{
												if(pl4 == 'x'){
													return '#';
												}else{
													if((pl4 == 'm' || pl4 == 'n')){
														return '#';
													}else{
														if(pl3 == 's'){
															return '#';
														}else{
															if(pl3 == EAG){
																return '#';
															}else{
																// The earlier exclusions on pl4 and pl3 have failed
																// by now. With '#' in pl4 the kind of vowel in pl1
																// decides, and a soft one gives '#'.
																if(pl4 == '#'){
																	if(isSoftVowel(pl1)){
																		return '#';
																	}else{
																		return 'n';
																	}
																}else{
																	if(pl4 == 'r'){
																		if(pl3 == 'o'){
																			return '#';
																		}else{
																			return 'n';
																		}
																	}else{
																		return 'n';
																	}
																}
															}
														}
													}
												}
											}
										}
									}else{
										if(isSoftVowel(pl2)){
											// '#' in pl3 gives 'n' before pl1 is looked at;
											// otherwise a vowel in pl1 turns the result into '#'.
											if(pl3 == '#'){
												return 'n';
											}else{
												if(isVowel(pl1)){
													return '#';
												}else{
													return 'n';
												}
											}
										}else{
											if(isSoftVowel(pl1)){
												// For a soft vowel in pl1, a vowel in nl2 means '#'
												// unless pl4 is 'u'. Without that vowel, 'n' is the
												// fallback after the tests on pl4, pl3 and pl2.
												if(isVowel(nl2)){
													if(pl4 == 'u'){
														return 'n';
													}else{
														return '#';
													}
												}else{
													if(pl4 == 'd'){
														return '#';
													}else{
														if(pl4 == '#'){
															if(pl2 == 'c'){
																return 'n';
															}else{
																return '#';
															}
														}else{
															if((pl3 == 'm' || pl3 == 'n')){
																// After 'm' or 'n' in pl3, a soft vowel in pl4 gives
																// '#' unless pl2 is 'g'.
																if(isSoftVowel(pl4)){
																	if(pl2 == 'g'){
																		return 'n';
																	}else{
																		return '#';
																	}
																}else{
																	return 'n';
																}
															}else{
																return 'n';
															}
														}
													}
												}
											}else{
												if(pl2 == 'a'){
													return 'n';
												}else{
													if(pl2 == 'f'){
														return 'n';
													}else{
														// 'v' in pl2 depends on '#' in pl4, unlike 'a' and
														// 'f' just above, which give 'n' without a further
														// test.
														if(pl2 == 'v'){
															if(pl4 == '#'){
																return 'n';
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
									return '#';
								}
							}
						}else{
							// From here nl1 is not a vowel, 'h', '#' or 's'. With 'u' in pl2, 'n'
							// needs pl4 'a', pl3 'g' and a pl1 that is not a soft vowel.
							if(pl2 == 'u'){
								if(pl4 == 'a'){
									if(pl3 == 'g'){
										if(isSoftVowel(pl1)){
											return '#';
										}else{
											return 'n';
										}
									}else{
										return '#';
									}
								}else{
									return '#';
								}
							}else{
								if(nl2 == 'o'){
									// 'o' in nl2 gives 'n' only with nl1 't', nl4 '#' and a soft
									// vowel in pl1, plus either a vowel in pl3 or 'l' in pl2.
									if(nl4 == '#'){
										if(nl1 == 't'){
											if(isSoftVowel(pl1)){
												if(isVowel(pl3)){
													return 'n';
												}else{
													if(pl2 == 'l'){
														return 'n';
													}else{
														return '#';
													}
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
								}else{
									if(isVowel(pl1)){
										// 'o' in pl3 is decided before the 'g' test on nl1, so it
										// keeps 'N' from being returned. Its own 'n' needs pl2
										// 'n', a soft vowel in pl1 and 'c' or 'z' in pl4.
										if(pl3 == 'o'){
											if(pl2 == 'n'){
												if(isSoftVowel(pl1)){
													if(pl4 == 'c'){
														return 'n';
													}else{
														if(pl4 == 'z'){
															return 'n';
														}else{
															return '#';
														}
													}
												}else{
													return '#';
												}
											}else{
												return '#';
											}
										}else{
											if(nl1 == 'g'){
												// This is the one route to 'N': 'g' in nl1, the 'i'
												// group in pl4 and a soft vowel in pl1. If either of
												// the last two is absent, the result is '#'.
												if((pl4 == 'i' || pl4 == 'y' || pl4 == ICI || pl4 == ITR)){
													if(isSoftVowel(pl1)){
														return 'N';
													}else{
														return '#';
													}
												}else{
													return '#';
												}
											}else{
												// The last vowel case gives 'n' only when pl2 and
												// nl2 are both '#' and pl1 is a soft vowel.
												if(pl2 == '#'){
													if(nl2 == '#'){
														if(isSoftVowel(pl1)){
															return 'n';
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
										// Without a vowel in pl1, 'n' is kept.
										return 'n';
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
