// One lyric line to syllables: words, numbers, punctuation, kana and bracketed X-SAMPA, with the
// character range each syllable came from.
#include <cstring>
#include <string>
#include <vector>

#include "base/string_utils.h"
#include "phonetics/cmu_dict_reader.h"
#include "phonetics/kana_reading.h"
#include "phonetics/utf8_token_decoder.h"

namespace zelvar {

namespace {

constexpr int kMaxLineSyllables = 127;
constexpr int kPositionSlots = LineSyllableInfo::kMaxSyllables;

// Phrase codes are multiples of 8 from 8 to 56. Staying below 64, they leave the subtype's top two
// bits clear, where prosody mode keeps the stress.
constexpr uint8_t kPhraseFullStop = 8;
constexpr uint8_t kPhraseEndOfLine = 56;

bool isLetter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(uint32_t c) {
    return isLetter(c) || c == '\'';
}

bool isXsampaChar(uint32_t c) {
    if (isLetter(c) || isDigit(c))
        return true;
    // Zero must be refused here: strchr would find it as the terminator of the list, and the
    // parser relies on a zero next character to end an X-SAMPA run.
    if (c == 0 || c > 0x7F)
        return false;
    return std::strchr("\\`@$*#~{}?&|=^!<>:_.%\"'", static_cast<int>(c)) != nullptr;
}

// Phrase code of a pause mark, 0 for other characters.
uint8_t phraseCode(uint32_t c) {
    switch (c) {
    case ',':
        return 16;
    case ':':
        return 24;
    case ';':
        return 32;
    case '!':
        return 40;
    case '?':
        return 48;
    default:
        return 0;
    }
}

phoneme_t pausePhoneme(uint8_t phrase) {
    phoneme_t p(makePhonemeCode("#"));
    p.subtype = phrase;
    return p;
}

// Positions are stored in 16 bits: character 40000 is recorded as 32767 instead of wrapping to a
// negative number.
int16_t clampPosition(int v) {
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
}

} // namespace

std::string CMUDictReader::decidedPrefix(const std::string& word, size_t needed) const {
    // A letter's phonemes depend on the three letters either side of it, and a syllable is final
    // once the next one's vowel has been read: a prefix whose rules give a few syllables more than
    // are needed reads those needed exactly as the whole word does. Prefixes double from the
    // longest dictionary line until one does.
    for (size_t length = kMaxDictionaryLine; length < word.size(); length *= 2) {
        std::string lower;
        lowercase(word.substr(0, length), lower);
        // With 129 syllables needed, the first 4096 letters are taken if they give at least 132;
        // otherwise 8192 are tried, and so on while shorter than the word.
        if (static_cast<size_t>(ltsSyllableCount(lower)) >= needed + 3)
            return word.substr(0, length);
    }
    return word;
}

// Splits the line at blanks and walks each token character by character, gathering letters, digits
// or X-SAMPA in a buffer that is read as soon as the next character cannot continue it. After each
// character, the syllables it added get their range. Limits are applied last, and what syllables
// held before the call stays untouched.
bool CMUDictReader::parseLine(const char* line, PhonemeSyllables& syllables,
                              std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) {
    const std::string text = line ? line : "";
    const size_t start = syllables.size();
    auto produced = [&] { return static_cast<int>(syllables.size() - start); };

    int depth = 0;
    // pos counts characters passed, mark is where the next syllable's range begins, and before is
    // the number of syllables that already have their range.
    int pos = 0, mark = 0, before = 0;
    std::vector<int> S, E;

    if (wordSyllableCounts)
        wordSyllableCounts->clear();
    std::vector<std::string> tokens;
    PSimpleStringTokenizer(text, " ", tokens);

    // Once the line holds two syllables more than it keeps, nothing further can reach the kept
    // ones (a character appends syllables, changes the last one, or after a small tsu the one
    // before it; a word's doubling stays within its own), so reading stops there.
    const size_t stopAt = start + kMaxLineSyllables + 2;
    auto full = [&] { return syllables.size() >= stopAt; };

    for (const std::string& token : tokens) {
        // An empty token comes from an extra blank: it takes up one position but gets no entry in
        // the word counts.
        if (token.empty()) {
            ++pos;
            continue;
        }
        if (full()) {
            if (wordSyllableCounts)
                wordSyllableCounts->push_back(0);
            continue;
        }
        const int tokenFirst = produced();
        std::string word, xsampa;
        std::vector<int> repeats;
        bool inWord = false, decimal = false, geminate = false;
        uint32_t lastLetter = 0;

        const std::vector<TokenChar> chars = decodeTokenUtf8(token);
        for (const TokenChar& ch : chars) {
            if (full())
                break;
            const uint32_t c = ch.code;
            // This is the raw next byte, 0 at the token's end. The lead byte of a multi-byte
            // character is above 0x7F, so it matches none of the ASCII tests below and ends a run.
            const uint32_t next = ch.end < token.size() ? static_cast<uint8_t>(token[ch.end]) : 0;
            bool endedWord = false;
            const int countBefore = produced();

            auto endWord = [&] {
                const size_t m = syllables.size();
                // A word longer than any dictionary line can only be read by rule; past the
                // syllables the line can still keep, the rest of it changes nothing kept.
                auto written = [&] {
                    // Each repeat stands for two characters, a hyphen and a letter: "lo-o-ove" is
                    // kept as "love" with two repeats, so 4 + 2 * 2 = 8.
                    size_t n = word.size();
                    for (int r : repeats)
                        n += 2 * static_cast<size_t>(r);
                    return n;
                };
                size_t dropped = 0;
                if (word.size() > kMaxDictionaryLine) {
                    const size_t whole = written();
                    word = decidedPrefix(word, stopAt - syllables.size());
                    // Repeats are indexed by letter, so those beyond the shortened word must go
                    // with its letters.
                    if (repeats.size() > word.size())
                        repeats.resize(word.size());
                    dropped = whole - written();
                }
                getEntry(word, syllables);
                // Counted before the doubling step, so both calls below work on the syllables of
                // the reading alone.
                const int count = static_cast<int>(syllables.size() - m);
                applyAccent(count, syllables);
                applySyllableDoubling(word, count, repeats, syllables, S, E);
                // The last range still ends where the written word does.
                if (!E.empty())
                    E.back() += static_cast<int>(dropped);
                word.clear();
                repeats.clear();
                inWord = false;
                endedWord = true;
            };

            if (c < 0x3000 || c > 0x3FFF)
                geminate = false;
            // The depth outlives the token, so "[a b]" is X-SAMPA in both halves. A stray "]" is
            // ignored; a negative depth would send the text after it to the X-SAMPA branch.
            if (c == '[')
                ++depth;
            if (c == ']' && depth > 0)
                --depth;

            if (depth == 0) {
                if (c >= 0x3041 && c <= 0x3FFF) {
                    uint32_t k = c;
                    if (k >= 0x30A1 && k <= 0x30F6)
                        k -= 0x60; // katakana read as hiragana
                    if (k == 0x3063) {
                        geminate = true;
                    } else if (k >= kFirstHiragana && k <= kLastHiragana) {
                        readHiragana(static_cast<int>(k), syllables, geminate, start);
                        geminate = false;
                    } else if (k == 0x30FC) {
                        // The long-vowel mark repeats the last sound, within this line only.
                        if (produced() > 0 && !syllables.back().empty())
                            syllables.push_back({syllables.back().back()});
                        geminate = false;
                    }
                } else if (isWordChar(c)) {
                    word.push_back(static_cast<char>(c));
                    inWord = true;
                    lastLetter = c;
                    // A hyphen may announce a repeated letter, so the word stays open and the
                    // hyphen branch decides whether it ends.
                    if (!isWordChar(next) && next != '-')
                        endWord();
                } else if (isDigit(c)) {
                    word.push_back(static_cast<char>(c));
                    // Letters and digits share the buffer. This works because each run is read and
                    // cleared before the other kind begins.
                    if (!isDigit(next)) {
                        if (decimal)
                            readDecimals(word, syllables, stopAt);
                        else
                            readNumber(word, syllables, stopAt);
                        word.clear();
                        decimal = false;
                    }
                } else if (c == '.' || c == 0x3002) {
                    // "3.14" reads 3 as a number, then "point", then 14 digit by digit because
                    // decimal is set.
                    if (isDigit(next)) {
                        getEntry("point", syllables);
                        decimal = true;
                    } else if (keepStress) {
                        syllables.push_back({pausePhoneme(kPhraseFullStop)});
                    } else {
                        // Without a syllable of its own, the line would put this pause into the
                        // last syllable of an earlier line.
                        if (produced() == 0)
                            syllables.emplace_back();
                        syllables.back().push_back(pausePhoneme(0));
                    }
                } else if (phraseCode(c) != 0) {
                    if (keepStress)
                        syllables.push_back({pausePhoneme(phraseCode(c))});
                } else if (c == '-') {
                    if (isDigit(next)) {
                        // In "x-5" the pending word must be read first, or the 5 would be appended
                        // to its letters.
                        if (inWord)
                            endWord();
                        getEntry("minus", syllables);
                    } else if (inWord && isWordChar(next) && next == lastLetter) {
                        // The letter comes again after the hyphen, so this copy is removed and k
                        // is the index it will take. The comparison is by exact case: "o-O" ends
                        // the word instead.
                        word.pop_back();
                        const size_t k = word.size();
                        if (repeats.size() < k + 1)
                            repeats.resize(k + 1, 0);
                        ++repeats[k];
                    } else if (inWord) {
                        endWord();
                    }
                } else if (c == '+') {
                    getEntry("plus", syllables);
                } else if (c == '=') {
                    getEntry("equals", syllables);
                } else if (c == '$') {
                    getEntry("dollars", syllables);
                }
            } else if (isXsampaChar(c)) {
                xsampa.push_back(static_cast<char>(c));
                if (!isXsampaChar(next)) {
                    AppendPhonemeString(xsampa.c_str(), syllables);
                    xsampa.clear();
                }
            }

            ++pos;
            if (positions) {
                const int now = produced();
                const bool split = endedWord && now - before > 1;
                for (int k = before; k < now && k < kPositionSlots; ++k) {
                    const size_t j = static_cast<size_t>(k - before);
                    if (split && j < S.size() && j < E.size()) {
                        // W is the word's written length. In "go away", with "away" split into
                        // letters 0 to 1 and 1 to 4, pos is 7 and W is 4: the ranges are 2 to 4
                        // and 4 to 7, the first taking in the blank.
                        const int W = E.back();
                        positions->start[k] = clampPosition(j == 0 ? mark : pos - W + S[j]);
                        positions->end[k] = clampPosition(pos - W + E[j]);
                    } else {
                        positions->start[k] = clampPosition(mark);
                        positions->end[k] = clampPosition(pos);
                    }
                }
            }
            // Characters that add no syllable leave mark behind, so they fall into the range of
            // the next syllable.
            if (produced() > countBefore)
                mark = pos;
            before = produced();
        }
        ++pos;
        if (wordSyllableCounts)
            wordSyllableCounts->push_back(produced() - tokenFirst);
    }

    if (positions) {
        // The last syllable is stretched to the line's end, taking in trailing blanks and marks.
        // UTF-8 continuation bytes are not counted. This runs before the closing pause is added,
        // which therefore gets no range.
        const int last = produced() - 1;
        if (last >= 0 && last < kMaxLineSyllables) {
            int chars = 0;
            for (unsigned char b : text)
                if (b < 0x80 || b > 0xBF)
                    ++chars;
            positions->end[last] = clampPosition(chars);
        }
    }

    if (keepStress)
        syllables.push_back({pausePhoneme(kPhraseEndOfLine)});

    // In prosody mode a line that already has 127 syllables loses its closing pause here.
    if (produced() > kMaxLineSyllables) {
        syllables.resize(start + kMaxLineSyllables);
        if (wordSyllableCounts) {
            int total = 0;
            // The counts are cut to match: 120, 5 and 10 become 120, 5 and 2, and later words get
            // 0.
            for (int& n : *wordSyllableCounts) {
                if (total + n > kMaxLineSyllables)
                    n = kMaxLineSyllables - total;
                total += n;
            }
        }
    }
    return true;
}

} // namespace zelvar
