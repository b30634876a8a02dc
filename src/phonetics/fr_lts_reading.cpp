// Letter-to-sound reading of French words through the nine-letter window, and the sonority
// syllabifier that cuts the resulting phonemes into syllables.
#include "lts/fr_lts.h"
#include "phonetics/fr_dict.h"

namespace zelvar {

namespace {

int runTrees(const FrLts& window) {
    return window.getLts();
}

phoneme_t ph(const char* symbol, uint8_t subtype = 0) {
    phoneme_t p(makePhonemeCode(symbol));
    p.subtype = subtype;
    return p;
}

} // namespace

// Silent codes add nothing and a two-sound code pushes both in spoken order, so one letter can add
// zero, one or two phonemes.
void appendFrLtsCode(int code, PhonemeSyllable& out) {
    switch (code) {
    case kFrLtsSilent:
        return;
    case AN:
        out.push_back(ph("A", 8));
        return;
    case IN:
        out.push_back(ph("E", 8));
        return;
    case ON:
        out.push_back(ph("O", 8));
        return;
    case UN:
        out.push_back(ph("9", 8));
        return;
    case KS:
        out.push_back(ph("k"));
        out.push_back(ph("s"));
        return;
    case GZ:
        out.push_back(ph("g"));
        out.push_back(ph("z"));
        return;
    case TCH:
        out.push_back(ph("t"));
        out.push_back(ph("S"));
        return;
    case TS:
        out.push_back(ph("t"));
        out.push_back(ph("s"));
        return;
    case IY:
        out.push_back(ph("i"));
        out.push_back(ph("j"));
        return;
    case WA:
        out.push_back(ph("w"));
        out.push_back(ph("a"));
        return;
    case WA2:
        out.push_back(ph("w"));
        out.push_back(ph("A"));
        return;
    default: {
        // The remaining codes are themselves the phoneme's character, passed as a view of length
        // 1.
        const char symbol[2] = {static_cast<char>(static_cast<unsigned char>(code)), 0};
        out.emplace_back(makePhonemeCode(std::string_view(symbol, 1)));
        return;
    }
    }
}

// Ranks a phoneme by openness, from 1 for stops and '#' to 6 for whatever is not listed, such as
// the plain vowels.
int frenchSonorityClass(int32_t code) {
    if (phonemeCodeChar(code, 1) != ' ')
        return 6;
    switch (phonemeCodeChar(code, 0)) {
    case 'j':
    case 'w':
    case 'H':
        return 5;
    case 'l':
    case 'R':
        return 4;
    case 'm':
    case 'n':
    case 'J':
    case 'N':
        return 3;
    case 'f':
    case 's':
    case 'S':
    case 'v':
    case 'z':
    case 'Z':
        return 2;
    case '#':
    case 'p':
    case 't':
    case 'k':
    case 'b':
    case 'd':
    case 'g':
        return 1;
    default:
        return 6;
    }
}

// Cuts when a further vowel arrives, walking back from it to find where its syllable begins. In p
// a R t i the walk passes t (1), then finds R (4) before it and cuts paR|ti; in p a t R i nothing
// splits until a (6), which gives pa|tRi.
void syllabifyFrench(const PhonemeSyllable& phonemes, PhonemeSyllables& syllables) {
    PhonemeSyllable cur;
    bool seen = false;
    for (const phoneme_t& x : phonemes) {
        cur.push_back(x);
        const bool vowel = isAVowel(x);
        if (!vowel || !seen) {
            seen = seen || vowel;
            continue;
        }
        // next is the class of the phoneme to the right of j. It starts at 6 for the vowel just
        // added, so a lone consonant of class 1 to 5 stays with that vowel.
        int next = 6;
        for (long j = static_cast<long>(cur.size()) - 2; j >= 0; --j) {
            const int c = frenchSonorityClass(cur[static_cast<size_t>(j)].code);
            const bool split = c == 6 || (c == 5 && next != 6) ||
                               ((c == 4 || c == 3 || c == 2) && next != 5 && next != 6) ||
                               (c == 1 && (next == 1 || next == 3));
            if (split) {
                // What remains still holds the vowel just added, which is why seen stays true.
                const auto cut = cur.begin() + j + 1;
                syllables.emplace_back(cur.begin(), cut);
                cur.erase(cur.begin(), cut);
                break;
            }
            next = c;
        }
    }
    // Closing consonants stay with the last vowel. An empty phoneme list yields one empty syllable
    // here.
    syllables.push_back(cur);
}

bool FrDict::getEntryLts(const std::string& word, PhonemeSyllables& syllables) const {
    if (word.empty())
        return true;
    std::string text = word;
    if (text.back() == '\'')
        text.pop_back();
    text += "####";
    const FrLtsFn trees = letterSounds_ ? letterSounds_ : runTrees;
    FrLts window;
    for (size_t i = 0; i < 4; ++i)
        window.shiftIn(static_cast<unsigned char>(text[i]));
    PhonemeSyllable flat;
    // Four letters are already in, so each shift centres the next letter with four on its right.
    // The added '#' let the last letter reach the centre: "chat" makes 8 characters, 4 primed and
    // 4 read, one code per letter.
    for (size_t i = 4; i < text.size(); ++i) {
        window.shiftIn(static_cast<unsigned char>(text[i]));
        appendFrLtsCode(trees(window), flat);
    }
    syllabifyFrench(flat, syllables);
    return true;
}

} // namespace zelvar
