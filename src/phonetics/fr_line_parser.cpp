// One French lyric line to syllables: the tokenizer, the reading of each token by its kind, and
// the joining of words into the line with elision, liaison and each syllable's character range.
#include <algorithm>

#include "phonetics/fr_dict.h"
#include "phonetics/kana_reading.h"

namespace zelvar {

namespace {

// Limit of syllables kept per line, and the number of entries parseLine fills in the position
// arrays.
constexpr int kMaxLineSyllables = 127;

// The range runs well past the two kana blocks. The ideographic full stop, 0x3002, lies below it
// and stays a token of its own.
bool isKana(int c) {
    return c >= 0x3041 && c <= 0x3FFF;
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isLigature(int c) {
    return c == 0xC6 || c == 0xE6 || c == 0x152 || c == 0x153;
}
// Positions are stored in 16 bits, so a very long line saturates at 32767 instead of wrapping
// round.
int16_t clampPosition(int v) {
    return static_cast<int16_t>(std::clamp(v, 0, static_cast<int>(INT16_MAX)));
}

} // namespace

// Returns the next code point and moves the cursor past it; at the terminating zero it returns 0
// and stays there. A byte that starts no complete sequence is returned as its own value and the
// cursor moves by one, so decoding goes on after malformed text.
int FrDict::grabUtf8(const char*& cursor) {
    const auto* p = reinterpret_cast<const unsigned char*>(cursor);
    const unsigned char lead = p[0];
    if (lead == 0)
        return 0;
    int extra = 0;
    int value = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        extra = 3;
        value = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        extra = 4;
        value = lead & 0x03;
    } else if (lead == 0xFC || lead == 0xFD) {
        extra = 5;
        value = lead & 0x01;
    } else {
        ++cursor;
        return lead;
    }
    for (int i = 1; i <= extra; ++i) {
        // A missing continuation stops at the zero byte, so the read never passes the text's end.
        if (p[i] < 0x80 || p[i] > 0xBF) {
            ++cursor;
            return lead;
        }
    }
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and 3 * 64 + 41 gives
    // 233, which is é.
    for (int i = 1; i <= extra; ++i)
        value = (value << 6) | (p[i] & 0x3F);
    cursor += extra + 1;
    return value;
}

bool FrDict::isFrLetter(int c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return isAccentedLetter(c) || isLigature(c);
}

// Appends the tokens of a line. One code point of input gives one character in exactly one token,
// and parseLine depends on this when it adds up token lengths to get positions.
void FrDict::splitWordsFromUtf8(const char* text, std::vector<std::wstring>& tokens) {
    if (text == nullptr)
        return;
    std::vector<int> cps;
    for (const char* cur = text;;) {
        const int c = grabUtf8(cur);
        if (c == 0)
            break;
        cps.push_back(c);
    }
    const size_t n = cps.size();
    size_t i = 0;
    while (i < n) {
        const int c = cps[i];
        std::wstring t;
        // A bracketed passage is one token, spaces and nested brackets included. Without its
        // closing bracket it runs to the end of the line.
        if (c == '[') {
            int depth = 0;
            while (i < n) {
                const int d = cps[i++];
                t.push_back(static_cast<wchar_t>(d));
                if (d == '[')
                    ++depth;
                else if (d == ']' && --depth == 0)
                    break;
            }
        } else if (isKana(c)) {
            while (i < n && isKana(cps[i]))
                t.push_back(static_cast<wchar_t>(cps[i++]));
        } else if (isFrLetter(c)) {
            while (i < n) {
                const int d = cps[i];
                if (isFrLetter(d)) {
                    t.push_back(static_cast<wchar_t>(d));
                    ++i;
                } else if (d == '-' && i + 1 < n && !t.empty() &&
                           cps[i + 1] == static_cast<int>(t.back()) && !isLigature(cps[i + 1])) {
                    // A hyphen stays inside the word when the same letter stands on both sides, as
                    // in a drawn-out "la-a". In "la-le" the letters differ, so the word ends
                    // before the hyphen.
                    t.push_back(L'-');
                    t.push_back(static_cast<wchar_t>(cps[i + 1]));
                    i += 2;
                } else {
                    break;
                }
            }
            // The apostrophe closes the word it follows: "l'ami" becomes "l'" and "ami".
            if (i < n && (cps[i] == '\'' || cps[i] == 0x2019)) { // the typographic one too
                t.push_back(L'\'');
                ++i;
            }
        } else if (isDigit(c)) {
            while (i < n && isDigit(cps[i]))
                t.push_back(static_cast<wchar_t>(cps[i++]));
        } else if (c == '\'' || c == 0x2019) {
            t.push_back(L'\'');
            ++i;
        } else if (c > 0xFFFF) {
            while (i < n && cps[i] > 0xFFFF) {
                // One placeholder per code point keeps the character count right even where
                // wchar_t has 16 bits and could not hold the value.
                t.push_back(static_cast<wchar_t>(0xFFFF));
                ++i;
            }
        } else {
            // Spaces, hyphens and punctuation become tokens of one character, so two spaces are
            // two tokens.
            t.push_back(static_cast<wchar_t>(c));
            ++i;
        }
        tokens.push_back(std::move(t));
    }
}

// Reads the characters from index from up to, but not including, to. Brackets and characters that
// do not fit in a byte are dropped.
void FrDict::procXSampa(const std::wstring& token, uint64_t from, uint64_t to,
                        PhonemeSyllables& syllables) {
    std::string text;
    for (uint64_t k = from; k < to && k < token.size(); ++k) {
        const wchar_t c = token[k];
        if (c < 256 && c != L'[' && c != L']')
            text.push_back(static_cast<char>(c));
    }
    AppendPhonemeString(text.c_str(), syllables);
}

bool FrDict::getHiragana(int c, PhonemeSyllables& syllables, bool geminate) {
    // The token's own list: a new syllable opens for "n" or a small kana only when it is empty.
    readHiragana(c, syllables, geminate, 0);
    return true;
}

// Fills boundaries with the token index at which each syllable after the first begins, so n
// syllables give n - 1 entries, the form the merge expects.
void FrDict::procKana(const std::wstring& token, PhonemeSyllables& syllables,
                      std::vector<int>& boundaries) {
    boundaries.clear();
    bool geminate = false;
    for (size_t k = 0; k < token.size(); ++k) {
        int c = static_cast<int>(token[k]);
        // Katakana lie 0x60 above the matching hiragana: 0x30AB becomes 0x304B, and one table
        // serves both.
        if (c >= 0x30A1 && c <= 0x30F6)
            c -= 0x60;
        // The small tsu makes no syllable itself; it marks the next kana as geminate.
        if (c == 0x3063) {
            geminate = true;
        } else if (c >= kFirstHiragana && c <= kLastHiragana) {
            getHiragana(c, syllables, geminate);
            geminate = false;
        } else if (c == 0x30FC) {
            // The long-vowel mark repeats the last phoneme as a new syllable. At the start of a
            // token there is nothing to repeat and it is ignored.
            if (!syllables.empty() && !syllables.back().empty())
                syllables.push_back({syllables.back().back()});
            geminate = false;
        }
        // Runs after every character and catches up with the syllables added. With two kana of one
        // syllable each, nothing is added at k = 0 and 1 is added at k = 1.
        while (syllables.size() > boundaries.size() + 1)
            boundaries.push_back(static_cast<int>(k));
    }
}

// Appends a token's syllables to the line, records a character range for each, and moves the
// position on by length even when the token is silent. Without flags, the liaison and word types
// of the previous word stay in the state.
void FrDict::mergeWordSyllablesFlagsSeparators(const PhonemeSyllables& word, PhonemeSyllables& line,
                                               int length, FrDictMergeState& state,
                                               const FrDictMergeFlags* flags,
                                               const std::vector<int>* boundaries, bool adjacent) {
    // Boundaries count only if they fit the number of syllables; otherwise every syllable of the
    // token gets the token's whole range.
    const bool usable = boundaries && !word.empty() && boundaries->size() + 1 == word.size();
    const int nb = usable ? static_cast<int>(boundaries->size()) : 0;
    auto bound = [&](int i) { return (*boundaries)[static_cast<size_t>(i)]; };
    bool appendedNew = false;
    for (size_t si = 0; si < word.size(); ++si) {
        const int i = static_cast<int>(si);
        // The previous token asked to be joined to what follows, so this syllable extends the
        // line's last one and its range. If "l'" covers 0 to 2 and asks for this, "ami" with the
        // boundary 1 extends it to 3, and its second syllable covers 3 to 5.
        if (state.mergePending && !line.empty()) {
            state.mergePending = false;
            line.back().insert(line.back().end(), word[si].begin(), word[si].end());
            if (!state.highlights.empty())
                state.highlights.back().end =
                    state.position + (usable ? (i < nb ? bound(i) : length) : length);
            continue;
        }
        PhonemeSyllable syl = word[si];
        // Liaison can affect the first newly opened syllable only, and needs another word directly
        // before it.
        if (!appendedNew && adjacent && flags) {
            // neuf gives a v to ans and heures only (neuf amis keeps its f).
            const bool voicedF =
                state.liaisonReplacesLast && state.liaisonPhoneme == makePhonemeCode("v");
            if (state.liaisonPhoneme != 0 && flags->startsWithVowel &&
                getPossibleLiaison(state.prevType.c_str(), flags->type.c_str()) &&
                (!voicedF || flags->hourOrYear)) {
                // When the liaison sound replaces the final consonant, that consonant leaves the
                // previous syllable first: "neuf ans" loses its f and the next syllable starts
                // with v.
                if (state.liaisonReplacesLast && !line.empty() && !line.back().empty())
                    line.back().pop_back();
                syl.insert(syl.begin(), phoneme_t(state.liaisonPhoneme));
            }
        }
        appendedNew = true;
        line.push_back(std::move(syl));
        FrDictSylHighlight h;
        if (usable) {
            h.start = state.position + (i > 0 ? bound(i - 1) : 0);
            h.end = state.position + (i < nb ? bound(i) : length);
        } else {
            h.start = state.position;
            h.end = state.position + length;
        }
        state.highlights.push_back(h);
    }
    state.position += length;
    if (flags) {
        // The older type has to be saved before prevType is overwritten, since parseLine passes
        // both to procFrench.
        state.prevPrevType = state.prevType;
        state.liaisonPhoneme = flags->liaisonPhoneme;
        state.liaisonReplacesLast = flags->liaisonReplacesLast;
        state.prevType = flags->type;
        state.mergePending = flags->mergeNext;
    }
}

void FrDict::mergeWordSyllables(const PhonemeSyllables& word, PhonemeSyllables& line, int length,
                                FrDictMergeState& state) {
    mergeWordSyllablesFlagsSeparators(word, line, length, state, nullptr, nullptr, false);
}

// Cuts the counts so that their running total stops at 127: 100, 50, 10 becomes 100, 27, 0.
// Entries are kept even at zero, so the words stay aligned with the list.
void FrDict::trimWordNbSyllables(std::vector<int>* counts) {
    if (counts == nullptr)
        return;
    int total = 0;
    for (int& n : *counts) {
        if (total + n > kMaxLineSyllables)
            n = kMaxLineSyllables - total;
        total += n;
    }
}

// Appends to syllables and to the word counts instead of clearing them, and measures from start so
// that earlier content is left alone. Positions count code points of this line. The result is true
// for any input, an empty or null line included.
bool FrDict::parseLine(const char* line, PhonemeSyllables& syllables,
                       std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) {
    std::vector<std::wstring> tokens;
    splitWordsFromUtf8(line, tokens);
    const size_t start = syllables.size();
    size_t wordMark = start;
    FrDictMergeState state;
    PhonemeSyllables scratch;
    std::vector<int> boundaries;
    FrDictMergeFlags flags;
    auto produced = [&] { return syllables.size() - start; };
    // Adds the number of syllables since the last word end, zero included, so consecutive spaces
    // give words without syllables.
    auto closeWord = [&] {
        if (wordSyllableCounts)
            wordSyllableCounts->push_back(static_cast<int>(syllables.size() - wordMark));
        wordMark = syllables.size();
    };
    auto len = [](const std::wstring& t) { return static_cast<int>(t.size()); };

    for (size_t ti = 0; ti < tokens.size(); ++ti) {
        const std::wstring& t = tokens[ti];
        if (t.empty())
            continue;
        // Past 128 syllables nothing further reaches the 127 the line keeps: only counting goes on.
        const bool full = produced() > static_cast<size_t>(kMaxLineSyllables);
        const int c = static_cast<int>(t[0]);
        const bool nextIsDigit = ti + 1 < tokens.size() && !tokens[ti + 1].empty() &&
                                 isDigit(static_cast<int>(tokens[ti + 1][0]));
        scratch.clear();
        // Tested before the syllable limit, so that words past the limit still get their count
        // entry.
        if (c == ' ') {
            closeWord();
            state.position += 1;
        } else if (full) {
            // The position still advances, which lets the last kept syllable reach the end of the
            // line.
            state.position += len(t);
        } else if (c == '[') {
            size_t j = 0;
            // Spaces inside the brackets separate words as they do outside: "[a b]" is read as
            // "[a" and "b]" with a word end between them. The last piece is closed by whatever
            // follows the token.
            while (j < t.size()) {
                size_t k = j;
                while (k < t.size() && t[k] != L' ')
                    ++k;
                scratch.clear();
                procXSampa(t, j, k, scratch);
                mergeWordSyllables(scratch, syllables, static_cast<int>(k - j), state);
                if (k < t.size()) {
                    closeWord();
                    state.position += 1;
                    ++k;
                }
                j = k;
            }
        } else if (isKana(c)) {
            procKana(t, scratch, boundaries);
            // Default flags are passed instead of none, so that a liaison left over from an
            // earlier French word is replaced and cannot carry past the kana.
            const FrDictMergeFlags fresh;
            mergeWordSyllablesFlagsSeparators(scratch, syllables, len(t), state, &fresh,
                                              &boundaries, false);
        } else if (isFrLetter(c)) {
            bool adjacent = false;
            // Looks back over spaces, hyphens and apostrophes to the nearest other token. In "les
            // amis" that is a word, so liaison is possible; in "les, amis" it is the comma, so it
            // is not.
            for (size_t k = ti; k-- > 0;) {
                const std::wstring& e = tokens[k];
                if (e.empty() || e[0] == L' ' || e[0] == L'-' || e[0] == L'\'')
                    continue;
                adjacent = isFrLetter(static_cast<int>(e[0]));
                break;
            }
            // Must come before the merge, which replaces the previous word types that are read
            // here.
            procFrench(t, scratch, flags, boundaries, state.prevType.c_str(),
                       state.prevPrevType.c_str());
            mergeWordSyllablesFlagsSeparators(scratch, syllables, len(t), state, &flags,
                                              &boundaries, adjacent);
        } else if (c == '-') {
            // A hyphen directly before a digit is read out; elsewhere it just takes up its place.
            if (nextIsDigit) {
                procPunctuation(t, scratch);
                mergeWordSyllables(scratch, syllables, len(t), state);
            } else {
                state.position += len(t);
            }
        } else if (c == '\'') {
            state.position += len(t);
        } else if (isDigit(c)) {
            // Digits after a point take a different reader from a whole number: in "3.14" the 3
            // goes to procNumber and the 14 to procDigits.
            const bool afterPoint = ti > 0 && !tokens[ti - 1].empty() &&
                                    (tokens[ti - 1][0] == L'.' || tokens[ti - 1][0] == 0x3002);
            if (afterPoint)
                procDigits(t, scratch);
            else
                procNumber(t, scratch);
            mergeWordSyllables(scratch, syllables, len(t), state);
        } else if (c == '+' || c == '=' || c == '%' || c == '$' || c == 0x20AC) {
            procPunctuation(t, scratch);
            mergeWordSyllables(scratch, syllables, len(t), state);
        } else if (c == '.' || c == 0x3002) {
            if (nextIsDigit) {
                procPunctuation(t, scratch);
                mergeWordSyllables(scratch, syllables, len(t), state);
            } else if (produced() > 0) {
                // A full stop after sung text adds a pause to the last syllable and widens its
                // range, without a new syllable that would need a note.
                syllables.back().emplace_back(makePhonemeCode("#"));
                state.position += len(t);
                if (!state.highlights.empty())
                    state.highlights.back().end += len(t);
            } else {
                // With no syllable yet to attach to, the pause opens one and asks for a merge, so
                // the first syllable of the next word joins it.
                scratch.push_back({phoneme_t(makePhonemeCode("#"))});
                FrDictMergeFlags pause;
                pause.mergeNext = true;
                mergeWordSyllablesFlagsSeparators(scratch, syllables, len(t), state, &pause,
                                                  nullptr, false);
            }
        } else {
            state.position += len(t);
        }
    }
    // A final space has already closed the last word; closing again would add an empty one.
    if (wordSyllableCounts && !tokens.empty() && tokens.back() != L" ")
        closeWord();

    // Runs before the positions are filled, because the last index below must refer to the
    // shortened list.
    if (produced() > static_cast<size_t>(kMaxLineSyllables)) {
        syllables.resize(start + kMaxLineSyllables);
        trimWordNbSyllables(wordSyllableCounts);
    }
    if (positions) {
        // Without syllables this is -1 and matches no entry.
        const int last = static_cast<int>(produced()) - 1;
        for (int q = 0; q < kMaxLineSyllables; ++q) {
            // Entries beyond the syllables keep this default range, the whole line.
            int s = 0, e = state.position;
            if (static_cast<size_t>(q) < state.highlights.size()) {
                s = state.highlights[static_cast<size_t>(q)].start;
                e = state.highlights[static_cast<size_t>(q)].end;
            }
            // The last syllable is stretched to the end of the line, so that trailing silent
            // characters belong to it.
            if (q == last)
                e = state.position;
            positions->start[q] = clampPosition(s);
            positions->end[q] = clampPosition(e);
        }
    }
    return true;
}

} // namespace zelvar
