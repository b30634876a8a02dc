/*
 * Picks the decision tree for the middle letter of the window and supplies the two letter classes
 * the trees test on its neighbours. getLts passes the chosen tree's code back unchanged. Nothing
 * here alters the window, so the caller must shift first: a letter stored in nl4 reaches ltr, and
 * can be asked for, four shifts later.
 */
#include "lts/fr_lts.h"

namespace zelvar {

using namespace accentLetters;

// The match is exact and shiftIn does not fold case, so a capital, or an accented letter stored as
// a negative char value, ends in the default branch as silent.
int FrLts::getLts() const {
    switch (ltr) {
    case 'a':
        return getLtsA();
    case 'b':
        return getLtsB();
    case 'c':
        return getLtsC();
    case 'd':
        return getLtsD();
    case 'e':
        return getLtsE();
    case 'f':
        return getLtsF();
    case 'g':
        return getLtsG();
    case 'h':
        return getLtsH();
    case 'i':
        return getLtsI();
    case 'j':
        return getLtsJ();
    case 'k':
        return getLtsK();
    case 'l':
        return getLtsL();
    case 'm':
        return getLtsM();
    case 'n':
        return getLtsN();
    case 'o':
        return getLtsO();
    case 'p':
        return getLtsP();
    case 'q':
        return getLtsQ();
    case 'r':
        return getLtsR();
    case 's':
        return getLtsS();
    case 't':
        return getLtsT();
    case 'u':
        return getLtsU();
    case 'v':
        return getLtsV();
    case 'w':
        return getLtsW();
    case 'x':
        return getLtsX();
    case 'y':
        return getLtsY();
    case 'z':
        return getLtsZ();
    case AGR:
        return getLtsAGR();
    case ACI:
        return getLtsACI();
    case ATR:
        return getLtsATR();
    case CCE:
        return getLtsCCE();
    case EGR:
        return getLtsEGR();
    case EAG:
        return getLtsEAG();
    case ECI:
        return getLtsECI();
    case ETR:
        return getLtsETR();
    case ICI:
        return getLtsICI();
    case ITR:
        return getLtsITR();
    case OCI:
        return getLtsOCI();
    case OTR:
        return getLtsOTR();
    case UGR:
        return getLtsUGR();
    case UCI:
        return getLtsUCI();
    case UTR:
        return getLtsUTR();
    default:
        return kFrLtsSilent;
    }
}

// The edge mark '#' is not a vowel, so a failed test in a tree means a consonant or the word's
// end.
bool FrLts::isVowel(int c) {
    switch (c) {
    case 'a':
    case AGR:
    case ACI:
    case 'e':
    case EGR:
    case EAG:
    case ECI:
    case ETR:
    case 'i':
    case ICI:
    case ITR:
    case 'o':
    case OCI:
    case 'u':
    case UGR:
    case UCI:
    case UTR:
    case 'y':
    case ATR:
    case OTR:
        return true;
    default:
        return false;
    }
}

// A subset of isVowel: e, i and y with their accented forms. The tree for 'c' gives 's' or silence
// before them.
bool FrLts::isSoftVowel(int c) {
    switch (c) {
    case 'e':
    case EGR:
    case EAG:
    case ECI:
    case ETR:
    case 'i':
    case ICI:
    case ITR:
    case 'y':
        return true;
    default:
        return false;
    }
}

} // namespace zelvar
