// French letter-to-sound rules: a nine-letter window slid over a word, and one generated decision
// tree per letter and accented letter that gives the middle letter's result code.
//
// Letters are Latin-1 byte values; 35 ("#") marks the word's edges and everything beyond them.
// The trees are written by the French tree trainer as functions getLts<NAME> of this class.
#pragma once

namespace zelvar {

// Result codes of the trees besides 35 (silent) and single phoneme bytes.
enum FrLtsCode : int {
    AN = 200, // A, nasal
    IN = 201, // E, nasal
    ON = 202, // O, nasal
    UN = 203, // 9, nasal
    KS = 204,
    GZ = 205,
    TCH = 206,
    TS = 207,
    IY = 208,
    WA = 209,
    WA2 = 210, // w A
};

inline constexpr int kFrLtsSilent = 35;

// The accented letters the trees compare window letters with (Latin-1 values).
namespace accentLetters {
inline constexpr int AGR = 0xE0; // à
inline constexpr int ACI = 0xE2; // â
inline constexpr int ATR = 0xE4; // ä
inline constexpr int CCE = 0xE7; // ç
inline constexpr int EGR = 0xE8; // è
inline constexpr int EAG = 0xE9; // é
inline constexpr int ECI = 0xEA; // ê
inline constexpr int ETR = 0xEB; // ë
inline constexpr int ICI = 0xEE; // î
inline constexpr int ITR = 0xEF; // ï
inline constexpr int OCI = 0xF4; // ô
inline constexpr int OTR = 0xF6; // ö
inline constexpr int UGR = 0xF9; // ù
inline constexpr int UCI = 0xFB; // û
inline constexpr int UTR = 0xFC; // ü
} // namespace accentLetters

class FrLts {
public:
    FrLts() = default;

    // Moves every slot one place toward pl4 and stores the letter, unchanged, in nl4.
    void shiftIn(int letter) {
        pl4 = pl3;
        pl3 = pl2;
        pl2 = pl1;
        pl1 = ltr;
        ltr = nl1;
        nl1 = nl2;
        nl2 = nl3;
        nl3 = nl4;
        nl4 = letter;
    }

    // The result code of the letter in ltr: 35 silent, a phoneme byte, or 200 to 210. Any letter
    // without a tree gives 35. Reads the window only.
    int getLts() const;

    static bool isVowel(int c);
    static bool isSoftVowel(int c);

    int pl4 = kFrLtsSilent, pl3 = kFrLtsSilent, pl2 = kFrLtsSilent, pl1 = kFrLtsSilent;
    int ltr = kFrLtsSilent;
    int nl1 = kFrLtsSilent, nl2 = kFrLtsSilent, nl3 = kFrLtsSilent, nl4 = kFrLtsSilent;

    // The generated trees, one per letter.
    int getLtsA() const;
    int getLtsB() const;
    int getLtsC() const;
    int getLtsD() const;
    int getLtsE() const;
    int getLtsF() const;
    int getLtsG() const;
    int getLtsH() const;
    int getLtsI() const;
    int getLtsJ() const;
    int getLtsK() const;
    int getLtsL() const;
    int getLtsM() const;
    int getLtsN() const;
    int getLtsO() const;
    int getLtsP() const;
    int getLtsQ() const;
    int getLtsR() const;
    int getLtsS() const;
    int getLtsT() const;
    int getLtsU() const;
    int getLtsV() const;
    int getLtsW() const;
    int getLtsX() const;
    int getLtsY() const;
    int getLtsZ() const;
    int getLtsAGR() const;
    int getLtsACI() const;
    int getLtsATR() const;
    int getLtsCCE() const;
    int getLtsEGR() const;
    int getLtsEAG() const;
    int getLtsECI() const;
    int getLtsETR() const;
    int getLtsICI() const;
    int getLtsITR() const;
    int getLtsOCI() const;
    int getLtsOTR() const;
    int getLtsUGR() const;
    int getLtsUCI() const;
    int getLtsUTR() const;
};

} // namespace zelvar
