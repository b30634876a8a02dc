/*
 * Turns hiragana, one per call, into phonemes at the end of a growing list of syllables. The
 * kana's phonetic text is looked up and its z adjusted, then it either joins the last syllable,
 * reshapes it or is parsed into a new one; a pending small tsu is applied last. The only state is
 * the caller's list, and each call looks at its end, so kana must be passed in text order.
 */
#include "phonetics/kana_reading.h"

#include <string>

namespace zelvar {

namespace {

constexpr const char* kNames[] = {
    "*a", "a",   "*i", "i",   "*M", "M",   "*e",  "e",   "*o",   "o",   "ka",  "ga", "ki",
    "gi", "kM",  "gM", "ke",  "ge", "ko",  "go",  "sa",  "za",   "Si",  "dZi", "sM", "zM",
    "se", "ze",  "so", "zo",  "ta", "da",  "tSi", "dZi", "*tsM", "tsM", "dzM", "te", "de",
    "to", "do",  "na", "ni",  "nM", "ne",  "no",  "ha",  "ba",   "pa",  "hi",  "bi", "pi",
    "fM", "bM",  "pM", "he",  "be", "pe",  "ho",  "bo",  "po",   "ma",  "mi",  "mM", "me",
    "mo", "*ja", "ja", "*jM", "jM", "*jo", "jo",  "4a",  "4i",   "4M",  "4e",  "4o", "*wa",
    "wa", "wi",  "we", "wo",  "n",  "vM",  "ka",  "ke"};
// hiraganaText checks only the range of c before indexing, so the table needs one entry for each
// code point: 0x3096 - 0x3041 + 1 = 86.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kLastHiragana - kFirstHiragana + 1);

int32_t code(const char* s) {
    return makePhonemeCode(s);
}

bool is(const phoneme_t* p, const char* s) {
    return p != nullptr && p->code == code(s);
}

} // namespace

const char* hiraganaText(int c) {
    if (c < kFirstHiragana || c > kLastHiragana)
        return nullptr;
    return kNames[c - kFirstHiragana];
}

void readHiragana(int c, PhonemeSyllables& syllables, bool geminate, size_t lineStart) {
    const char* entry = hiraganaText(c);
    if (entry == nullptr)
        return;
    std::string text = entry;
    // When true, the last syllable belongs to an earlier line, so ん or a small kana opens a new
    // one instead of changing it.
    const bool lineHasNoSyllable = syllables.size() <= lineStart;

    if (text[0] == 'z') {
        const bool afterN =
            !syllables.empty() && !syllables.back().empty() && is(&syllables.back().back(), "n");
        if (geminate || afterN)
            text = "d" + text;
    }

    if (text == "n") {
        if (syllables.empty() || lineHasNoSyllable)
            syllables.emplace_back();
        syllables.back().emplace_back(code("n"));
    } else if (text[0] == '*') {
        if (syllables.empty() || lineHasNoSyllable)
            syllables.emplace_back();
        PhonemeSyllable& last = syllables.back();
        phoneme_t v;
        const bool hasV = !last.empty();
        if (hasV) {
            // Copied because the vowel is about to be removed and the glide rules still depend on
            // it.
            v = last.back();
            if (isAVowel(v))
                last.pop_back();
        }
        const phoneme_t* vp = hasV ? &v : nullptr;
        const phoneme_t* p = last.empty() ? nullptr : &last[last.size() - 1];
        const phoneme_t* q = last.size() < 2 ? nullptr : &last[last.size() - 2];
        PhonemeSyllables scratch;
        AppendPhonemeString(text.c_str() + 1, scratch);
        const PhonemeSyllable small = scratch.empty() ? PhonemeSyllable() : scratch.front();
        const phoneme_t* r = small.empty() ? nullptr : &small.back();
        const bool pIsSZ = is(p, "S") || is(p, "Z");
        // Gathered apart from last, because p and q point into last and growing it could
        // invalidate them while the rules still read them.
        PhonemeSyllable add;
        if (is(vp, "i") && is(r, "e") && !pIsSZ)
            add.emplace_back(code("j"));
        if (is(vp, "o") && (is(r, "a") || is(r, "e") || is(r, "i")) &&
            (is(p, "t") || is(p, "d") || is(p, "h")))
            add.emplace_back(code("w"));
        // く plus ぁ gives k w a, while ふぁ stays f a and つぁ stays t s a.
        if (is(vp, "M") && !is(p, "f") && !is(p, "v") && !(is(p, "s") && is(q, "t")))
            add.emplace_back(code("w"));
        // し is S i and ゃ is j a: the j is dropped after S or Z, leaving S a.
        if (is(vp, "i") && pIsSZ && !small.empty() && is(&small[0], "j")) {
            if (small.size() > 1)
                add.push_back(small[1]);
        } else {
            add.insert(add.end(), small.begin(), small.end());
        }
        last.insert(last.end(), add.begin(), add.end());
    } else {
        AppendPhonemeString(text.c_str(), syllables);
    }

    // A small tsu before this kana doubles its first consonant onto the end of the syllable before,
    // as long as that syllable belongs to this line.
    const char first = text[0];
    const bool startsWithVowel =
        first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'M';
    // With lineStart 3, five syllables put the receiving one at index 3, inside the line; with
    // four it would be index 2, so nothing is copied.
    if (geminate && syllables.size() >= lineStart + 2 && !startsWithVowel &&
        !syllables.back().empty()) {
        const phoneme_t copy = syllables.back().front();
        syllables[syllables.size() - 2].push_back(copy);
    }
}

} // namespace zelvar
