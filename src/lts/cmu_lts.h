// English letter-to-sound rules: a seven-letter window slid over a word, and one decision tree
// per letter that gives the middle letter's phoneme class.
//
// The reader frames a word as "#" + word + "#00", presets the window to '0', shifts in the first
// four framed characters, then for every further one calls shiftIn and getPhonemes once: the k-th
// call answers for the word's k-th character.
#pragma once

#include <cstdint>

namespace acme {

class cmuLts {
public:
    // Number of rows in the class tables; the trees return 0 to 75, rows 76 to 79 are silent.
    static constexpr int kClassCount = 80;

    cmuLts() = default;

    // Slides the window one place toward pl3 and stores c, lower-cased, in nl3; returns the stored
    // value. Only 'A' to 'Z' change: bytes above 127 arrive as negative values from a signed char
    // and are kept as they are.
    int shiftIn(int c) {
        pl3 = pl2;
        pl2 = pl1;
        pl1 = ltr;
        ltr = nl1;
        nl1 = nl2;
        nl2 = nl3;
        nl3 = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        return nl3;
    }

    // The phoneme class (0 to 75) of ltr; 0 (silent) unless ltr is 'a' to 'z'.
    int getLtsPhonemes() const;

    // Writes the first, second and third phoneme codes of ltr's class; 0 where there is none.
    void getPhonemes(int& p1, int& p2, int& p3) const;

    // The phoneme codes of one class; a class outside the table gives three zeros.
    static void classPhonemes(int cls, int& p1, int& p2, int& p3);

    // The window, oldest character first. '#' marks a word edge, '0' lies beyond it.
    int32_t pl3 = '0';
    int32_t pl2 = '0';
    int32_t pl1 = '0';
    int32_t ltr = '0';
    int32_t nl1 = '0';
    int32_t nl2 = '0';
    int32_t nl3 = '0';

private:
    // One generated tree per letter, each in its own source file so that they compile apart.
    int treeA() const;
    int treeB() const;
    int treeC() const;
    int treeD() const;
    int treeE() const;
    int treeF() const;
    int treeG() const;
    int treeH() const;
    int treeI() const;
    int treeJ() const;
    int treeK() const;
    int treeL() const;
    int treeM() const;
    int treeN() const;
    int treeO() const;
    int treeP() const;
    int treeQ() const;
    int treeR() const;
    int treeS() const;
    int treeT() const;
    int treeU() const;
    int treeV() const;
    int treeW() const;
    int treeX() const;
    int treeY() const;
    int treeZ() const;
};

} // namespace acme
