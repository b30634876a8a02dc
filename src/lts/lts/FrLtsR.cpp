/*
 * Returns one of two values, 'R' or '#', from the characters around the current letter. A vowel in
 * nl1 gives 'R' at once; an 'r' in nl1 and a '#' in nl2 each open a subtree, and what remains is
 * 'R'. Most of the tree serves pl1 'e' with nl2 '#', where nl1 and the pl side decide together. It
 * reads the context members and changes none.
 */
#include "../fr_lts.h"

using namespace zelvar;
using namespace accentLetters;

int FrLts::getLtsR() const {
	if(isVowel(nl1)){
		return 'R';
	}else{
		// Before another 'r' the default is '#'. 'R' needs a matching pl side, which exists for
		// pl1 'u' and for soft vowels only.
		if(nl1 == 'r'){
			if(pl1 == 'u'){
				if(pl3 == '#'){
					if(pl2 == 's'){
						return 'R';
					}else{
						return '#';
					}
				}else{
					// Either nl2 'a' or nl3 '#' is enough for 'R' here: nl2 'e', nl3 '#' gives
					// 'R', but nl2 'e', nl3 'n' gives '#'.
					if(pl3 == 'c'){
						if(nl2 == 'a'){
							return 'R';
						}else{
							if(nl3 == '#'){
								return 'R';
							}else{
								return '#';
							}
						}
					}else{
						if(pl3 == 'm'){
							if(pl2 == 'a'){
								return '#';
							}else{
								return 'R';
							}
						}else{
							return '#';
						}
					}
				}
			}else{
				if(isSoftVowel(pl1)){
					if(pl4 == 'h'){
						return 'R';
					}else{
						if(nl4 == 'c'){
							if(pl4 == '#'){
								return '#';
							}else{
								return 'R';
							}
						}else{
							return '#';
						}
					}
				}else{
					return '#';
				}
			}
		}else{
			if(nl2 == '#'){
				// Any pl1 other than 'e' gives 'R' here. For 'e', nl1 't' is taken out first, so
				// the tests below never meet a 't' in nl1.
				if(pl1 == 'e'){
					if(nl1 == 't'){
						return 'R';
					}else{
						if(pl4 == '#'){
							if(nl1 == '#'){
								if(pl3 == '#'){
									if(pl2 == '#'){
										return '#';
									}else{
										return 'R';
									}
								}else{
									if(pl3 == 'c'){
										return 'R';
									}else{
										// pl2 from this group gives 'R' unless pl3 is 'm', 'n' or
										// 'l'. With pl4 '#', pl2 'i', a pl3 of 'f' gives 'R' and a
										// pl3 of 'l' gives '#'.
										if((pl2 == 'i' || pl2 == 'y' || pl2 == ICI || pl2 == ITR)){
											if((pl3 == 'm' || pl3 == 'n')){
												return '#';
											}else{
												if(pl3 == 'l'){
													return '#';
												}else{
													return 'R';
												}
											}
										}else{
											return '#';
										}
									}
								}
							}else{
								if(pl2 == '#'){
									if(nl1 == 'g'){
										return 'R';
									}else{
										return '#';
									}
								}else{
									return 'R';
								}
							}
						}else{
							// pl2 'k' is handled before the nl1 '#' test, so pl4 decides it in the
							// same way whether or not nl1 is '#'.
							if(pl2 == 'k'){
								if(isSoftVowel(pl4)){
									return '#';
								}else{
									return 'R';
								}
							}else{
								if(nl1 == '#'){
									if(pl2 == 'z'){
										if(isVowel(pl3)){
											return '#';
										}else{
											return 'R';
										}
									}else{
										// For 't', 'R' needs pl3 's' with a non-vowel in pl4, or
										// another non-vowel in pl3 with pl4 'n'. So pl4 'n', pl3
										// 'r', pl2 't' gives 'R', and pl4 'p' instead gives '#'.
										if(pl2 == 't'){
											if(pl3 == 's'){
												if(isVowel(pl4)){
													return '#';
												}else{
													return 'R';
												}
											}else{
												if(isVowel(pl3)){
													return '#';
												}else{
													if(pl4 == 'n'){
														return 'R';
													}else{
														return '#';
													}
												}
											}
										}else{
											if(pl2 == 'h'){
												if(pl4 == 't'){
													return 'R';
												}else{
													if(pl3 == 'p'){
														if(pl4 == 'a'){
															return 'R';
														}else{
															return '#';
														}
													}else{
														return '#';
													}
												}
											}else{
												if(pl4 == 'z'){
													if((pl2 == 'm' || pl2 == 'n')){
														return 'R';
													}else{
														return '#';
													}
												}else{
													if(pl2 == 'v'){
														if(pl3 == 'l'){
															return 'R';
														}else{
															return '#';
														}
													}else{
														if(pl2 == 'f'){
															if((pl3 == 'm' || pl3 == 'n')){
																if(isSoftVowel(pl4)){
																	return 'R';
																}else{
																	return '#';
																}
															}else{
																return '#';
															}
														}else{
															// This test and the next three on pl2 all give '#'
															// and guard the 'R' leaves below. pl4 'o', pl3 'l'
															// therefore gives 'R' only if pl2 is not a vowel,
															// 's' or 'l'.
															if(pl3 == 'a'){
																return '#';
															}else{
																if(isVowel(pl2)){
																	return '#';
																}else{
																	if(pl2 == 's'){
																		return '#';
																	}else{
																		if(pl2 == 'l'){
																			return '#';
																		}else{
																			if(pl3 == 'l'){
																				if(pl4 == 'o'){
																					return 'R';
																				}else{
																					return '#';
																				}
																			}else{
																				if(pl4 == 'a'){
																					return '#';
																				}else{
																					if(pl4 == 'c'){
																						if(pl2 == 'n'){
																							if(isSoftVowel(pl3)){
																								return '#';
																							}else{
																								return 'R';
																							}
																						}else{
																							return '#';
																						}
																					}else{
																						if(pl2 == 'p'){
																							if(pl4 == 's'){
																								if(isSoftVowel(pl3)){
																									return '#';
																								}else{
																									return 'R';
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
									// nl1 is neither a vowel, 'r', 't' nor '#' here. Only 's'
									// needs the long analysis; other values give 'R' once a vowel
									// in pl2 has been ruled out.
									if(isVowel(pl2)){
										return '#';
									}else{
										if(pl2 == 'v'){
											return 'R';
										}else{
											if(nl1 == 's'){
												if(pl3 == 'n'){
													if(pl2 == 'g'){
														return '#';
													}else{
														if(pl2 == 'd'){
															return '#';
														}else{
															if(pl2 == 't'){
																if(isSoftVowel(pl4)){
																	return 'R';
																}else{
																	return '#';
																}
															}else{
																return 'R';
															}
														}
													}
												}else{
													// pl4 'g' gives 'R' before the tests that return
													// '#'. Soft vowels in pl4, and 'h' or 'g' in pl2,
													// must then be rejected before pl4 'n' or pl3 'l'
													// can give 'R'.
													if(pl4 == 'g'){
														return 'R';
													}else{
														if(isSoftVowel(pl4)){
															return '#';
														}else{
															if(pl2 == 'h'){
																return '#';
															}else{
																if(pl2 == 'g'){
																	return '#';
																}else{
																	if(pl4 == 'n'){
																		return 'R';
																	}else{
																		if(pl3 == 'l'){
																			if(pl4 == 'a'){
																				return '#';
																			}else{
																				return 'R';
																			}
																		}else{
																			if(pl4 == 'a'){
																				if(pl2 == 'n'){
																					return 'R';
																				}else{
																					return '#';
																				}
																			}else{
																				if(pl2 == 's'){
																					if((pl4 == 'm' || pl4 == 'n')){
																						return '#';
																					}else{
																						return 'R';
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
												return 'R';
											}
										}
									}
								}
							}
						}
					}
				}else{
					return 'R';
				}
			}else{
				if(pl4 == 'u'){
					return 'R';
				}else{
					return 'R';
				}
			}
		}
	}
}
