// The keyword literals of the analyser's settings language (a Japanese and an English form of
// each) and the conversions between Shift-JIS bytes and code points that need the reverse table.
#pragma once

#include <string>
#include <vector>

#include "phonetics/ja/sjis.h"

namespace zelvar {

struct chaLiteralLine {
    const char* japanese = nullptr; // EUC-JP
    const char* english = nullptr;
    std::string converted; // the Japanese keyword as jlit_init left it
};

class chaLiterals {
public:
    static constexpr int kSlots = 512;
    static constexpr int kFilled = 43;

    // Indices the dictionary readers consult.
    enum { BASEFORM_1 = 3, BASEFORM_2 = 4, BASEFORM_3 = 5, BASEFORM_4 = 6 };

    // Fills the slots; kind 1 or 3 converts the Japanese keywords to Shift-JIS, others copy the
    // EUC-JP text.
    void jlit_init(int kind);
    // True when text is the English or converted keyword of literal i or of literal j.
    bool cha_litmatch(const char* text, int i, int j) const;

    // Shift-JIS code of a code point; the code point itself when it has no pair.
    int convert_unicode_to_sjis_char(int codePoint) const;
    // Appends the code points of Shift-JIS bytes.
    void convert_sjis_to_unicode(const std::string& sjis, std::wstring& out) const;
    // Appends the Shift-JIS bytes of code points (two bytes, high first, for codes above 255).
    void convert_unicode_to_sjis(const std::wstring& text, std::string& out) const;

    const chaLiteralLine& literal(int i) const { return slots[i]; }

private:
    chaLiteralLine slots[kSlots];
};

} // namespace zelvar
