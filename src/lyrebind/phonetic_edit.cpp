// Edits of the phonetic text flow back into the lyrics: changed lines are rewritten so that they
// read as the edited phonemes, keeping the user's words where they still fit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/string_utils.h"
#include "lyrebind/lyrebind_plugin.h"

namespace acme {

using zelvar::phoneme_t;
using zelvar::PhonemeSyllable;
using zelvar::Vimo::effect_plugin::Phoneme;

namespace {

bool samePhoneme(const phoneme_t& a, const phoneme_t& b) {
    return a.code == b.code && a.accent == b.accent && a.subtype == b.subtype;
}

bool sameSyllable(const PhonemeSyllable& a, const PhonemeSyllable& b) {
    if (a.size() != b.size())
        return false;
    for (size_t j = 0; j < a.size(); ++j) {
        if (!samePhoneme(a[j], b[j]))
            return false;
    }
    return true;
}

bool sameSyllables(const PhonemeSyllables& a, const PhonemeSyllables& b) {
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (!sameSyllable(a[k], b[k]))
            return false;
    }
    return true;
}

} // namespace

// Walks the flat records and the nested syllables side by side. The syllable number must match
// too, so two phonemes in one syllable differ from the same two split over two. Records left over
// at the end also count as a difference; no records and no syllables are equal.
bool LyrebindPlugin::compareXsampaLine(const Phoneme* records, int count,
                                       const PhonemeSyllables& syllables) {
    int r = 0;
    for (size_t k = 0; k < syllables.size(); ++k) {
        for (const phoneme_t& p : syllables[k]) {
            if (r >= count)
                return false;
            const Phoneme& rec = records[r++];
            if (rec.code != p.code || rec.accent != p.accent || rec.subtype != p.subtype ||
                rec.syllable != k) {
                return false;
            }
        }
    }
    return r == count;
}

// Counts the matching syllables from one end up to the first difference and leaves the count in
// equalCount. The result is true only if both lists match entirely: 5 syllables against their own
// first 4 give a count of 4 and false.
bool LyrebindPlugin::compareXsampaSyllables(const PhonemeSyllables& a, const PhonemeSyllables& b,
                                            int& equalCount, bool fromBack) {
    equalCount = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const PhonemeSyllable& x = fromBack ? a[a.size() - 1 - i] : a[i];
        const PhonemeSyllable& y = fromBack ? b[b.size() - 1 - i] : b[i];
        if (!sameSyllable(x, y))
            return false;
        ++equalCount;
    }
    return a.size() == b.size();
}

void LyrebindPlugin::appendSyllableToString(const PhonemeSyllable& syllable, std::string& out) {
    for (const phoneme_t& p : syllable) {
        // A code holds up to two characters; blanks and NULs are padding and must not reach the
        // text.
        for (int k = 0; k < 2; ++k) {
            const char c = zelvar::phonemeCodeChar(p.code, k);
            if (c != ' ' && c != '\0')
                out += c;
        }
        // Subtype 8 has a sign of its own, 1 to 9 otherwise become a star and a digit, and values
        // outside that range write nothing.
        if (p.subtype == 8) {
            out += '~';
        } else if (p.subtype >= 1 && p.subtype <= 9) {
            out += '*';
            out += static_cast<char>('0' + p.subtype);
        }
        // Scales the accent to one digit. Accent 0 gives 5, the default, which is left out; -128
        // gives 0, and 127 gives 10, which is capped at 9 to stay a single digit.
        const int d = ((p.accent + 128) * 10 + 128) / 256;
        if (d != 5) {
            out += '$';
            out += static_cast<char>('0' + std::min(d, 9));
        }
    }
}

// Keeps the words at both ends of the lyric line whose syllables did not change and writes the
// edited syllables between them in brackets. The result is then read again with the reader to
// prove that it gives the edited phonemes, and that reading also fills positions for the final
// text. Without a reader, out is left empty and positions untouched.
void LyrebindPlugin::splicePhoneticChanges(const char* lyricLine, const char* phoneticLine,
                                           std::string& out, LineSyllableInfo* positions) {
    out.clear();
    if (!reader)
        return;

    // Words, and which of them lie inside brackets (a bracket may span several words). Empty
    // words, between two blanks, read as nothing and are left out.
    struct Word {
        std::string text;
        bool bracketed;
    };
    std::vector<std::string> tokens;
    zelvar::PSimpleStringTokenizer(lyricLine, " ", tokens);
    std::vector<Word> words;
    int depth = 0;
    for (const std::string& t : tokens) {
        bool bracketed = false;
        for (char c : t) {
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (depth > 0) {
                // Depth carries over from word to word, so in "[a b]" both words count as
                // bracketed although each holds just one bracket.
                bracketed = true;
            }
        }
        if (!t.empty())
            words.push_back({t, bracketed});
    }

    PhonemeSyllables a, b;
    std::vector<int> counts;
    reader->parseLine(lyricLine, a, &counts, positions);
    zelvar::AppendPhonemeString(phoneticLine, b);
    const int numA = static_cast<int>(a.size());
    const int numB = static_cast<int>(b.size());
    // Words beyond the reader's counts, or with a negative count, stand for no syllables, so they
    // never use up any of the match.
    auto wordSyllables = [&](size_t w) { return w < counts.size() ? std::max(counts[w], 0) : 0; };

    int equalFront = 0, equalBack = 0;
    compareXsampaSyllables(a, b, equalFront, false);
    // If the front match already covers the whole old line, the edit only added syllables at the
    // end, and no match from the back is needed.
    if (equalFront < numA)
        compareXsampaSyllables(a, b, equalBack, true);

    size_t leading = 0;
    int fromFront = 0;
    // A word is kept only if all its syllables lie in the matching stretch: when just the first of
    // two syllables matches, the whole word is replaced by phonemes.
    while (leading < words.size() && fromFront + wordSyllables(leading) <= equalFront) {
        fromFront += wordSyllables(leading++);
    }
    size_t trailing = 0;
    int fromBack = 0;
    // The limit keeps a word from being counted at both ends. The syllable matches may still
    // overlap: three equal one-syllable words cut to two match 2 from either side, so all three
    // words are kept and the loop over b adds nothing. The check at the end catches this and
    // writes the line out whole.
    while (trailing < words.size() - leading &&
           fromBack + wordSyllables(words.size() - 1 - trailing) <= equalBack) {
        fromBack += wordSyllables(words.size() - 1 - trailing++);
    }

    struct Item {
        std::string text;
        bool bracketed;
    };
    std::vector<Item> items;
    // Adds a kept word and moves the syllable index past it. A bracketed word is written anew from
    // its syllables in a, since its brackets may have stood on a neighbour that is now gone; the
    // joining loop sets new ones.
    auto addWord = [&](size_t w, int& syllable) {
        const int n = wordSyllables(w);
        if (!words[w].bracketed) {
            items.push_back({words[w].text, false});
        } else {
            for (int k = syllable; k < syllable + n && k < numA; ++k) {
                if (k < 0)
                    continue;
                std::string s;
                appendSyllableToString(a[k], s);
                if (!s.empty())
                    items.push_back({s, true});
            }
        }
        syllable += n;
    };
    int syllable = 0;
    for (size_t w = 0; w < leading; ++w)
        addWord(w, syllable);
    for (int k = fromFront; k < numB - fromBack; ++k) {
        std::string s;
        appendSyllableToString(b[k], s);
        if (!s.empty())
            items.push_back({s, true});
    }
    // The kept words at the end take their syllables from the end of the old line, so the index
    // jumps over the replaced part.
    syllable = numA - fromBack;
    for (size_t w = words.size() - trailing; w < words.size(); ++w)
        addWord(w, syllable);

    // Neighbouring bracketed items share one pair of brackets: bracketed a and b followed by the
    // plain word c give "[a b] c".
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            if (items[i - 1].bracketed && !items[i].bracketed)
                out += ']';
            out += ' ';
        }
        if (items[i].bracketed && (i == 0 || !items[i - 1].bracketed))
            out += '[';
        out += items[i].text;
    }
    if (!items.empty() && items.back().bracketed)
        out += ']';

    // The spliced line must read as the edited phonemes; otherwise the whole line is written out.
    PhonemeSyllables check;
    reader->parseLine(out.c_str(), check, nullptr, positions);
    if (!sameSyllables(check, b)) {
        out = std::string("[") + phoneticLine + "]";
        check.clear();
        // The positions must be filled again, as those from the first reading belong to the
        // rejected text.
        reader->parseLine(out.c_str(), check, nullptr, positions);
    }
}

// Compares the edited phonetic lines with the phoneme table, which still holds the state before
// the edit, to find the changed stretch. Only that stretch of the lyrics is rewritten, then the
// table is rebuilt from the edited syllables.
void LyrebindPlugin::convertPhoneticEdit() {
    std::vector<std::string> phoneticLines;
    zelvar::UTF8ToStringVec(std::string(phoneticBlock->textView()).c_str(), phoneticLines);
    // The position arrays have kLines entries, so further lines must go before the loops below
    // index them.
    if (phoneticLines.size() > kLines)
        phoneticLines.resize(kLines);
    const int n = static_cast<int>(phoneticLines.size());

    std::vector<PhonemeSyllables> edited(n);
    for (int i = 0; i < n; ++i) {
        zelvar::AppendPhonemeString(phoneticLines[i].c_str(), edited[i]);
        zelvar::getXsampaSyllableSeparations(phoneticLines[i].c_str(), &phoneticPositions[i]);
    }

    auto tableLineEquals = [&](int i) {
        uint16_t first, end;
        tableBlock->lineRange(i, first, end);
        return compareXsampaLine(tableBlock->records + first, end - first, edited[i]);
    };
    // f is the first changed line, or n if none differs.
    int f = n;
    for (int i = 0; i < n; ++i) {
        if (!tableLineEquals(i)) {
            f = i;
            break;
        }
    }

    std::vector<std::string> lyricLines;
    zelvar::UTF8ToStringVec(std::string(lyricBlock->textView()).c_str(), lyricLines);
    // Lyric lines after the last one with phonemes never showed in the phonetic text, so no edit
    // there can have removed them: they are set aside and kept at the end.
    std::vector<std::string> tail;
    const size_t shown = static_cast<size_t>(tableLineCount());
    if (lyricLines.size() > shown) {
        tail.assign(lyricLines.begin() + static_cast<long>(shown), lyricLines.end());
        lyricLines.resize(shown);
    }
    const int numL = static_cast<int>(lyricLines.size());

    // Nothing is rewritten if each line matches and the lyrics have no more lines than the
    // phonetic text. More lyric lines mean that lines were deleted there.
    if (!(f == n && numL <= n)) {
        int u = 0;
        if (numL <= n) {
            for (int i = n - 1; i >= 0 && u < n - f && tableLineEquals(i); --i)
                ++u;
        }
        static const std::string kEmpty;
        // An index outside the lyrics gives an empty line. The result is a reference, so the empty
        // string has to outlive the call.
        auto lyricAt = [&](long i) -> const std::string& {
            return i >= 0 && i < numL ? lyricLines[static_cast<size_t>(i)] : kEmpty;
        };

        std::string text;
        for (int i = 0; i < f; ++i)
            text += lyricAt(i) + '\n';
        for (int i = f; i < n - u; ++i) {
            if (edited[i].empty()) {
                text += '\n';
            } else if (i == f || i == n - u - 1) {
                std::string spliced;
                splicePhoneticChanges(lyricAt(i).c_str(), phoneticLines[i].c_str(), spliced,
                                      &lyricPositions[i]);
                text += spliced + '\n';
            } else {
                text += '[' + phoneticLines[i] + "]\n";
            }
        }
        for (int i = n - u; i < n; ++i)
            text += lyricAt(static_cast<long>(i) + numL - n) + '\n';
        for (const std::string& t : tail)
            text += t + '\n';

        // At most 32,255 bytes and a NUL; nothing of the old text remains behind it. A text cut
        // short ends before the character the cut would split.
        size_t len = std::min(text.size(), LyrebindTData::kTextSize - 1);
        if (len < text.size()) {
            while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
                --len;
        }
        std::memcpy(lyricBlock->text, text.data(), len);
        std::memset(lyricBlock->text + len, 0, LyrebindTData::kTextSize - len);
        // This has to come after the comparisons above, because they need the old table.
        regenPhonemeDB(edited);
    }

    // Runs even when the lyrics stayed the same, since the phonetic positions were worked out anew
    // above.
    takeSnapshot(true);
    publish();
}

} // namespace acme
