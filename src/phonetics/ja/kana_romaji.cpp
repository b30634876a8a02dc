// Kana and romaji to syllables of phonemes for the Japanese reader. Syllables follow the kana:
// each kana with its small kana is one syllable; ん and the first half of a doubled consonant
// join the syllable before; a long vowel (ー, えい, おう) stays in the syllable it lengthens.
#include <string>

#include "phonetics/ja/chasen_reader.h"

namespace zelvar {
namespace {

constexpr int32_t P(const char* s) {
    return makePhonemeCode(s);
}

// Phonetic text of each hiragana U+3041 to U+3096; "*" marks a small kana.
const char* const hiragana[86] = {
    "*a", "a",   "*i", "i",   "*M", "M",   "*e",  "e",   "*o",   "o",   "ka",  "ga", "ki",
    "gi", "kM",  "gM", "ke",  "ge", "ko",  "go",  "sa",  "za",   "Si",  "dZi", "sM", "zM",
    "se", "ze",  "so", "zo",  "ta", "da",  "tSi", "dZi", "*tsM", "tsM", "dzM", "te", "de",
    "to", "do",  "na", "ni",  "nM", "ne",  "no",  "ha",  "ba",   "pa",  "hi",  "bi", "pi",
    "fM", "bM",  "pM", "he",  "be", "pe",  "ho",  "bo",  "po",   "ma",  "mi",  "mM", "me",
    "mo", "*ja", "ja", "*jM", "jM", "*jo", "jo",  "4a",  "4i",   "4M",  "4e",  "4o", "*wa",
    "wa", "wi",  "we", "o",   "n",  "vM",  "ka",  "ke",
};

// Half-width katakana U+FF66 to U+FF9D as offsets of their hiragana from U+3040 (ｰ unused).
const unsigned char halfwidth_map[56] = {
    0x52, 0x01, 0x03, 0x05, 0x07, 0x09, 0x43, 0x45, 0x47, 0x23, 0x00, 0x02, 0x04, 0x06,
    0x08, 0x0A, 0x0B, 0x0D, 0x0F, 0x11, 0x13, 0x15, 0x17, 0x19, 0x1B, 0x1D, 0x1F, 0x21,
    0x24, 0x26, 0x28, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x32, 0x35, 0x38, 0x3B, 0x3E,
    0x3F, 0x40, 0x41, 0x42, 0x44, 0x46, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4F, 0x53,
};

// Romaji letters a to z.
const char* const directTransl[26] = {"a", "b", "k", "d", "e", "f", "g", "h", "i",
                                      "d", "k", "l", "m", "n", "o", "p", "k", "4",
                                      "s", "t", "M", "v", "w", "k", "j", "z"};

// Compares codes only, ignoring subtype and accent. A null p matches nothing, so callers can pass
// null for a neighbour that does not exist.
bool is(const phoneme_t* p, const char* symbol) {
    return p != nullptr && p->code == P(symbol);
}

PhonemeSyllable readText(const std::string& text) {
    PhonemeSyllables s;
    AppendPhonemeString(text.c_str(), s);
    PhonemeSyllable out;
    for (const PhonemeSyllable& one : s)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

// The phonemes of each table entry (without its "*"), read once.
const PhonemeSyllable& parsedHiragana(int index) {
    // Filled on the first call. The index is not checked here: getHiragana passes c - 0x3041 only
    // after its range test, which gives 0 to 85.
    static const std::vector<PhonemeSyllable> table = [] {
        std::vector<PhonemeSyllable> t;
        for (const char* text : hiragana)
            t.push_back(readText(text[0] == '*' ? text + 1 : text));
        return t;
    }();
    return table[static_cast<size_t>(index)];
}

} // namespace

// Gives 'a' to 'z' for ASCII and full-width letters of either case, and 0 for the rest. procRomaji
// skips on 0 and otherwise uses the result minus 'a' as an index into directTransl.
int chaSenCpp::normalizeRomaji(int c) {
    if (c >= 'a' && c <= 'z')
        return c;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c - 0xFF21 + 'a';
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0xFF41 + 'a';
    return 0;
}

// The result depends on the syllables already there, so kana must come in text order. ん and small
// kana change the last syllable, い and う may lengthen it, and other kana open a new one.
void chaSenCpp::getHiragana(int c, Syllables& syllables, bool geminate, bool longVowels) {
    if (c < 0x3041 || c > 0x3096)
        return;
    const int index = c - 0x3041;
    std::string text = hiragana[index];
    const phoneme_t* lastPhoneme =
        syllables.empty() || syllables.back().empty() ? nullptr : &syllables.back().back();

    // z becomes dz after っ or ん, so ざ reads dza there. The table holds only the plain form, so
    // such text is parsed afresh at the end.
    const bool asInTable = !(text[0] == 'z' && (geminate || is(lastPhoneme, "n")));
    if (!asInTable)
        text = "d" + text;

    if (text == "n") {
        if (syllables.empty())
            syllables.emplace_back();
        syllables.back().push_back(phoneme_t(P("n")));
        return;
    }

    // The small kana replaces the vowel before it: き is k i and ゃ is j a, which gives k j a. With
    // no syllable before it, it is read further down as a full-size kana.
    if (text[0] == '*' && !syllables.empty()) {
        PhonemeSyllable& last = syllables.back();
        phoneme_t v;
        bool haveV = false;
        if (!last.empty()) {
            v = last.back();
            haveV = true;
            if (isAVowel(v))
                last.pop_back();
        }
        const phoneme_t* p = last.empty() ? nullptr : &last.back();
        const phoneme_t* p2 = last.size() < 2 ? nullptr : &last[last.size() - 2];
        const PhonemeSyllable& s = parsedHiragana(index);
        const phoneme_t* sLast = s.empty() ? nullptr : &s.back();
        const phoneme_t* sFirst = s.empty() ? nullptr : &s.front();
        const bool vI = haveV && is(&v, "i"), vO = haveV && is(&v, "o"), vM = haveV && is(&v, "M");
        if (vI && is(sLast, "e") && !is(p, "S") && !is(p, "Z"))
            last.push_back(phoneme_t(P("j"))); // きぇ
        if (vO && (is(sLast, "a") || is(sLast, "e") || is(sLast, "i")) &&
            (is(p, "t") || is(p, "d") || is(p, "h")))
            last.push_back(phoneme_t(P("w"))); // とぁ
        // く plus ぁ gives k w a, and う plus ぃ gives w i, as p is null once the M is gone. After f,
        // v and ts there is no glide: ふぁ is f a.
        if (vM && !is(p, "f") && !is(p, "v") && !(is(p, "s") && is(p2, "t")))
            last.push_back(phoneme_t(P("w"))); // くぁ
        if (vI && (is(p, "S") || is(p, "Z")) && is(sFirst, "j")) {
            if (s.size() > 1)
                last.push_back(s[1]); // しゃ
        } else {
            last.insert(last.end(), s.begin(), s.end());
        }
        return;
    }

    // けい becomes k e e in one syllable, while かあ stays two. procKana turns this off at a word
    // start, so an い that begins a word does not lengthen the word before.
    if (longVowels && !syllables.empty() && !syllables.back().empty()) {
        if (c == 0x3044 && is(lastPhoneme, "e")) { // えい
            syllables.back().push_back(phoneme_t(P("e")));
            return;
        }
        if (c == 0x3046 && is(lastPhoneme, "o")) { // おう
            syllables.back().push_back(phoneme_t(P("o")));
            return;
        }
    }

    const std::string plain = text[0] == '*' ? text.substr(1) : text;
    syllables.push_back(asInTable ? parsedHiragana(index) : readText(plain));
    const char first = plain[0];
    const bool vowelFirst =
        first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'M';
    // かった goes from k a, t a to k a t, t a. A vowel has no consonant to double, and a っ at the
    // very start has no syllable to take the copy.
    if (geminate && syllables.size() >= 2 && !vowelFirst && !syllables.back().empty())
        syllables[syllables.size() - 2].push_back(syllables.back().front());
}

// separators[k] is the index of the character that opened syllable k + 1: かった gives the single
// entry 2, because っ opens nothing. This needs syllables to be empty on entry, as the two list
// sizes are compared.
int chaSenCpp::procKana(const std::wstring& text, Syllables& syllables,
                        std::vector<int>& separators, bool katakanaRules,
                        const std::vector<size_t>* wordStarts) {
    separators.clear();
    bool geminate = false;
    size_t nextStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = static_cast<int>(text[i]);
        bool wordStart = false;
        // Entries must ascend. Those at or before i are used up here, so duplicates change nothing
        // and one equal to i marks a word start.
        while (wordStarts != nullptr && nextStart < wordStarts->size() &&
               (*wordStarts)[nextStart] <= i)
            wordStart = (*wordStarts)[nextStart++] == i || wordStart;
        bool longVowels = !wordStart;
        // Katakana lies 0x60 above hiragana: カ at 0x30AB becomes か at 0x304B. えい and おう in
        // katakana merge only under katakanaRules, but ー lengthens either way.
        if (c >= 0x30A1 && c <= 0x30F6) {
            c -= 0x60;
            longVowels = longVowels && katakanaRules;
        } else if (c == 0xFF70) {
            c = 0x30FC;
        } else if (c >= 0xFF66 && c <= 0xFF9D) {
            c = 0x3040 + halfwidth_map[c - 0xFF66];
            longVowels = longVowels && katakanaRules;
        }

        if (c == 0x3063 || c == 0xFF6F) {
            geminate = true;
        } else if (c >= 0x3041 && c <= 0x3096) {
            getHiragana(c, syllables, geminate, longVowels);
            geminate = false;
        } else if (c == 0x30FC) {
            if (!syllables.empty() && !syllables.back().empty())
                syllables.back().push_back(syllables.back().back());
            geminate = false;
        } else if (c == 0xFF9E && !syllables.empty()) {
            // Half-width dakuten: voice the nearest consonant that has a voiced form.
            PhonemeSyllable& s = syllables.back();
            // Going from the end passes over the vowel and, in チ (t S i), meets S before t, so
            // both are voiced to d Z i. シ has no t and gets a d put in front. The loop stops after
            // one change, which also matters because an insertion invalidates before.
            for (size_t k = s.size(); k-- > 0;) {
                phoneme_t* before = k > 0 ? &s[k - 1] : nullptr;
                if (is(&s[k], "k")) {
                    s[k].code = P("g");
                } else if (is(&s[k], "s")) {
                    s[k].code = P("z");
                    if (is(before, "t"))
                        before->code = P("d");
                } else if (is(&s[k], "S")) {
                    s[k].code = P("Z");
                    if (is(before, "t"))
                        before->code = P("d");
                    else
                        s.insert(s.begin() + static_cast<long>(k), phoneme_t(P("d")));
                } else if (is(&s[k], "t")) {
                    s[k].code = P("d");
                } else if (is(&s[k], "h") || is(&s[k], "f")) {
                    s[k].code = P("b");
                } else if (is(&s[k], "M") && s.size() == 1) {
                    s.insert(s.begin(), phoneme_t(P("v")));
                } else {
                    continue;
                }
                break;
            }
        } else if (c == 0xFF9F && !syllables.empty()) {
            PhonemeSyllable& s = syllables.back();
            for (size_t k = s.size(); k-- > 0;)
                if (is(&s[k], "h") || is(&s[k], "f")) {
                    s[k].code = P("p");
                    break;
                }
        }
        if (syllables.size() > separators.size() + 1)
            separators.push_back(static_cast<int>(i));
    }
    return static_cast<int>(text.size());
}

// Makes the last syllable ready for procRomaji to push a vowel. Consonants pile up at the end of
// the last syllable; once that has a vowel, the final consonant moves to a new syllable and the
// others stay: k a n k in kanka becomes k a n and k.
void chaSenCpp::splitSyllableForVowel(Syllables& syllables) {
    if (syllables.empty()) {
        syllables.emplace_back();
        return;
    }
    PhonemeSyllable& last = syllables.back();
    bool hasVowel = false;
    for (const phoneme_t& p : last)
        hasVowel = hasVowel || isAVowel(p);
    if (!hasVowel)
        return;
    long k = static_cast<long>(last.size()) - 1;
    // k steps back over the onset: a glide, then ts, tS, dz or dZ taken as a pair, then one
    // consonant. For kaji, k a d Z splits before the d.
    if (is(&last[static_cast<size_t>(k)], "j") || is(&last[static_cast<size_t>(k)], "w"))
        --k;
    if (k >= 1) {
        const phoneme_t& a = last[static_cast<size_t>(k - 1)];
        const phoneme_t& b = last[static_cast<size_t>(k)];
        if ((is(&a, "t") && (is(&b, "S") || is(&b, "s"))) ||
            (is(&a, "d") && (is(&b, "Z") || is(&b, "z"))))
            --k;
    }
    if (k >= 0 && !isAVowel(last[static_cast<size_t>(k)]))
        --k;
    if (k + 1 < static_cast<long>(last.size())) {
        PhonemeSyllable onset(last.begin() + (k + 1), last.end());
        last.erase(last.begin() + (k + 1), last.end());
        syllables.push_back(std::move(onset));
    }
    // With no consonant to move, as in kai, the new vowel gets an empty syllable.
    if (!syllables.back().empty() && isAVowel(syllables.back().back()))
        syllables.emplace_back();
}

int chaSenCpp::procRomaji(const std::wstring& word, Syllables& syllables,
                          std::vector<int>& separators) {
    separators.clear();
    const size_t n = word.size();
    // Past the end this is 0, which equals no letter, so looking two ahead needs no further test.
    auto letter = [&](size_t i) { return i < n ? normalizeRomaji(static_cast<int>(word[i])) : 0; };
    for (size_t i = 0; i < n; ++i) {
        const int a = letter(i);
        if (a == 0)
            continue;
        const int next = letter(i + 1), after = letter(i + 2);
        if (a == 'a' || a == 'e' || a == 'i' || a == 'o' || a == 'u') {
            splitSyllableForVowel(syllables);
            const phoneme_t v(P(directTransl[a - 'a']));
            syllables.back().push_back(v);
            // The second letter is used up, so tou gives t o o. A third equal vowel opens a new
            // syllable.
            if (next == a || (a == 'e' && next == 'i') || (a == 'o' && next == 'u')) {
                syllables.back().push_back(v);
                ++i;
            }
            continue;
        }
        int32_t code = P(directTransl[a - 'a']);
        bool affricate = false;
        // next and after keep the letters read before i moves. For cch, i reaches the second c
        // here and the h at the doubling below, giving t t S.
        if (a == 'c' && (next == 'h' || (next == 'c' && after == 'h'))) {
            code = P("t");
            affricate = true;
            ++i;
        } else if (a == 's' && (next == 'h' || (next == 's' && after == 'h'))) {
            code = P("S");
            ++i;
        }
        if (syllables.empty())
            syllables.emplace_back();
        syllables.back().push_back(phoneme_t(code));
        if (next == a) { // cch and ssh double their consonant
            syllables.back().push_back(phoneme_t(code));
            ++i;
        }
        // ax becomes a and k M s: the split moves the k just pushed off a syllable that already
        // has a vowel, before the M follows it.
        if (a == 'x') {
            splitSyllableForVowel(syllables);
            syllables.back().push_back(phoneme_t(P("M")));
            syllables.back().push_back(phoneme_t(P("s")));
        }
        if (affricate)
            syllables.back().push_back(phoneme_t(P("S")));
        if (a == 'j')
            syllables.back().push_back(phoneme_t(P("Z")));
    }
    return static_cast<int>(n);
}

} // namespace zelvar
