// Digit runs as French number words and a few symbols as words, written as phonetic text.
#include "phonetics/fr_dict.h"

namespace zelvar {

namespace {

void say(const char* text, PhonemeSyllables& syllables) {
    AppendPhonemeString(text, syllables);
}

// Groups of three digits are numbered from the right. Group 1 has no scale word, and groups from 9
// up share the last one.
const char* scaleWord(size_t group) {
    switch (group) {
    case 1:
        return nullptr;
    case 2:
        return "mil";
    case 3:
        return "mi ljO~";
    case 4:
        return "mi ljAR";
    case 5:
        return "bi ljO~";
    case 6:
        return "bi ljAR";
    case 7:
        return "tRi ljO~";
    case 8:
        return "tRi ljAR";
    default:
        return "ga zi ljO~";
    }
}

} // namespace

// Says 0 to 19 from the table and the round tens 20 to 60. Another value adds nothing and still
// returns true, so procNumber builds the other numbers from these parts.
bool FrDict::getDigit(int value, bool shortForm, PhonemeSyllables& syllables) {
    static const char* const kUnits[20] = {
        "ze Ro", "9~",  "d2",  "tRwA", "katR",    "sE~k", "sis", "sEt",     "Hit",     "n9f",
        "dis",   "O~z", "duz", "tREz", "ka tORz", "kE~z", "sEz", "dis sEt", "diz Hit", "diz n9f"};
    const char* text = nullptr;
    if (value >= 0 && value < 20) {
        text = kUnits[value];
        // The short form, used before "sA~" and "mil", drops a final consonant: 6 gives "si"
        // instead of "sis". Values without a case keep their full text.
        if (shortForm) {
            switch (value) {
            case 6:
                text = "si";
                break;
            case 8:
                text = "Hi";
                break;
            case 10:
                text = "di";
                break;
            case 18:
                text = "diz Hi";
                break;
            default:
                break;
            }
        }
    } else {
        switch (value) {
        case 20:
            text = "vE~t";
            break;
        case 30:
            text = "tRA~t";
            break;
        case 40:
            text = "ka RA~t";
            break;
        case 50:
            text = "sE~ kA~t";
            break;
        case 60:
            text = "swa sA~t";
            break;
        default:
            break;
        }
    }
    if (text)
        say(text, syllables);
    return true;
}

// Takes groups of three from the left, saying hundreds, tens and units and then the scale word. In
// 1971 the first group is 1, heard as "mil" alone; the second gives "n9f", "sA~", "swa sA~t", "e",
// "O~z".
void FrDict::procNumber(const std::wstring& digits, PhonemeSyllables& syllables) {
    const size_t n = digits.size();
    if (n == 0)
        return;
    // The leftmost group may be short: 4 digits give 2 groups with len 1, 5 give len 2 and 6 give
    // len 3.
    const size_t groups = (n + 2) / 3;
    size_t len = (n + 2) % 3 + 1;
    size_t at = 0;
    // Set once a nonzero digit has been met, so that zero is spoken only when the whole run is
    // zeros.
    bool any = false;
    // A line keeps 127 syllables, so a line-long digit run stops once it has given more.
    const size_t first = syllables.size();
    auto digit = [&](size_t i) { return i < n ? static_cast<int>(digits[i] - L'0') : 0; };
    // The limit is tested between groups, so a group that has begun is said in full.
    for (size_t group = groups; group >= 1 && syllables.size() - first <= 128; --group) {
        const bool shortForm = group == 2;
        bool spoken = false;
        int spokenDigits = 0;
        bool lastWasOne = false;
        if (len >= 3) {
            const int d = digit(at);
            if (d != 0) {
                // A single hundred has no digit before it: 100 is "sA~", 200 is "d2" and "sA~".
                if (d != 1)
                    getDigit(d, true, syllables);
                say("sA~", syllables);
                spoken = any = true;
                ++spokenDigits;
            }
            ++at;
            --len;
        }
        bool unitsDone = false;
        if (len > 1) {
            const int tens = digit(at);
            const int u = digit(at + 1);
            switch (tens) {
            // Nineties and seventies borrow 10 to 19: 95 is 80 followed by 15, 72 is 60 followed
            // by 12. The "e" is said in 71 but not in 81 or 91.
            case 9:
                say("ka tR@ vE~", syllables);
                getDigit(10 + u, shortForm, syllables);
                break;
            case 8:
                say("ka tR@ vE~", syllables);
                if (u != 0)
                    getDigit(u, shortForm, syllables);
                break;
            case 7:
                say("swa sA~t", syllables);
                if (u == 1)
                    say("e", syllables);
                getDigit(10 + u, shortForm, syllables);
                break;
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                // Exactly 20 has its own text without the final t; 21 to 29 take "vE~t" from
                // getDigit.
                if (tens == 2 && u == 0)
                    say("vE~", syllables);
                else
                    getDigit(10 * tens, shortForm, syllables);
                if (u == 1)
                    say("e", syllables);
                if (u != 0)
                    getDigit(u, shortForm, syllables);
                break;
            case 1:
                getDigit(10 + u, shortForm, syllables);
                break;
            default:
                break;
            }
            if (tens != 0) {
                at += 2;
                len -= 2;
                unitsDone = true;
                spoken = any = true;
                ++spokenDigits;
            } else {
                // A zero in the tens is stepped over, leaving the units digit to the block below.
                ++at;
                --len;
            }
        }
        if (len > 0 && !unitsDone) {
            const int d = digit(at);
            if (d != 0) {
                // "mille", not "un mille": a lone 1 in the thousands is not said.
                lastWasOne = d == 1 && group == 2 && spokenDigits == 0;
                if (!lastWasOne)
                    getDigit(d, shortForm, syllables);
                // spoken is set even when the 1 was left out, since "mil" still has to follow.
                spoken = any = true;
            } else if (group == 1 && !any) {
                getDigit(0, false, syllables);
            }
            ++at;
        }
        // A group of zeros gets no scale word, so 1000000 ends after "mi ljO~".
        if (spoken && scaleWord(group))
            say(scaleWord(group), syllables);
        len = 3;
    }
}

// Spells a run digit by digit, so leading zeros are heard: 007 gives "ze Ro" twice and then "sEt".
// Other characters are skipped.
void FrDict::procDigits(const std::wstring& digits, PhonemeSyllables& syllables) {
    const size_t first = syllables.size();
    for (wchar_t c : digits)
        if (c >= L'0' && c <= L'9' && syllables.size() - first <= 128)
            getDigit(static_cast<int>(c - L'0'), false, syllables);
}

// Characters without a word here are passed over in silence, and a repeated symbol is said once
// per occurrence.
void FrDict::procPunctuation(const std::wstring& token, PhonemeSyllables& syllables) {
    for (wchar_t c : token) {
        switch (c) {
        case L'$':
            say("dO lAr", syllables);
            break;
        case L'%':
            say("puR sA~", syllables);
            break;
        case L'+':
            say("plys", syllables);
            break;
        case L'-':
            say("mwE~", syllables);
            break;
        case L'.':
            say("pwE~", syllables);
            break;
        case 0x20AC:
            say("2 Ro", syllables);
            break;
        default:
            break;
        }
    }
}

} // namespace zelvar
