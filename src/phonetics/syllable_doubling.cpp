// Hyphen doubling ("lo-o-ove" sings the o three times) and the letter ranges of a word's
// syllables, which place each syllable under the characters it came from.
#include <algorithm>
#include <string>
#include <vector>

#include "base/string_utils.h"
#include "phonetics/cmu_dict_reader.h"

namespace zelvar {

namespace {

bool isVowelLetter(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Ranges past this many are never shown, since a line keeps at most 127 syllables.
constexpr size_t kRangesKept = LineSyllableInfo::kMaxSyllables + 1;

} // namespace

bool CMUDictReader::applySyllableDoubling(const std::string& word, int count,
                                          const std::vector<int>& repeats,
                                          PhonemeSyllables& syllables, std::vector<int>& S,
                                          std::vector<int>& E) {
    std::string w;
    lowercase(word, w);
    const int len = static_cast<int>(w.size());
    // Syllables the rules give the word from letter i on; under the default rules all suffixes
    // are counted in one linear pass, so a very long word cannot stall the caller.
    std::vector<int> suffixCounts;
    if (!letterSounds_)
        suffixCounts = suffixSyllableCounts(w);
    auto suffixSyllables = [&](int from) {
        if (!letterSounds_)
            return suffixCounts[static_cast<size_t>(from)];
        return ltsSyllableCount(w.substr(static_cast<size_t>(from)));
    };
    auto repeatsAt = [&](int i) {
        return i < static_cast<int>(repeats.size()) ? repeats[static_cast<size_t>(i)] : 0;
    };

    // 1. Boundaries, in characters of the written word (each repeat adds a hyphen and a letter).
    S.clear();
    E.clear();
    S.push_back(0);
    int remaining = count, extra = 0;
    for (int i = 0; i < len; ++i) {
        // The rules give every suffix at least one syllable, so nothing moves once one remains.
        if (remaining > 1 && S.size() < kRangesKept) {
            const int m = suffixSyllables(i);
            if (m < remaining) {
                for (int k = 0; k < remaining - m; ++k) {
                    S.push_back(i + extra);
                    E.push_back(i + extra);
                }
                remaining = m;
            }
        }
        for (int r = 0; r < repeatsAt(i); ++r) {
            extra += 2;
            S.push_back(i + extra);
            E.push_back(i + extra);
        }
    }
    // The ranges count characters of the word as written, hyphen repeats included ("lo-o-ove"),
    // so the last one ends after them and the vowel test reads the written form.
    std::string written;
    for (int i = 0; i < len; ++i) {
        written.push_back(w[static_cast<size_t>(i)]);
        for (int r = 0; r < repeatsAt(i); ++r) {
            written.push_back('-');
            written.push_back(w[static_cast<size_t>(i)]);
        }
    }
    const int wordEnd = static_cast<int>(written.size());
    E.push_back(wordEnd);

    // 2. Every range takes in a vowel letter. Hyphen repeats can make thousands of ranges without
    // one, each widened across the word, so the nearest vowels are looked up in tables rather than
    // searched letter by letter.
    std::vector<int> vowelsBefore(static_cast<size_t>(wordEnd) + 1, 0);    // vowels in [0, t)
    std::vector<int> nextVowel(static_cast<size_t>(wordEnd) + 1, wordEnd); // first at or after t
    std::vector<int> lastVowel(static_cast<size_t>(wordEnd), -1);          // last at or before t
    for (int t = 0; t < wordEnd; ++t) {
        const bool v = isVowelLetter(written[static_cast<size_t>(t)]);
        vowelsBefore[static_cast<size_t>(t) + 1] =
            vowelsBefore[static_cast<size_t>(t)] + (v ? 1 : 0);
        lastVowel[static_cast<size_t>(t)] =
            v ? t : (t > 0 ? lastVowel[static_cast<size_t>(t) - 1] : -1);
    }
    for (int t = wordEnd - 1; t >= 0; --t)
        nextVowel[static_cast<size_t>(t)] = isVowelLetter(written[static_cast<size_t>(t)])
                                                ? t
                                                : nextVowel[static_cast<size_t>(t) + 1];
    auto clampToWord = [&](int t) { return static_cast<size_t>(std::clamp(t, 0, wordEnd)); };
    for (size_t k = 0; k < E.size(); ++k) {
        if (E[k] > S[k] && vowelsBefore[clampToWord(E[k])] > vowelsBefore[clampToWord(S[k])])
            continue;
        if (E[k] == wordEnd) {
            // Back to the nearest vowel at or before the start, or to the word's first letter.
            if (S[k] > 0)
                S[k] =
                    wordEnd > 0
                        ? std::max(lastVowel[static_cast<size_t>(std::min(S[k], wordEnd - 1))], 0)
                        : 0;
        } else if (E[k] < wordEnd) {
            // On to just past the nearest vowel at or after the end, or to the word's end.
            const int v = nextVowel[clampToWord(E[k])];
            E[k] = v < wordEnd ? v + 1 : wordEnd;
        }
    }

    // 3. Doubling: the syllable holding the repeated letter is split at its first vowel, which both
    // halves keep.
    if (count <= 0)
        return true; // nothing was read for the word, so there is nothing to double
    for (int i = 0; i < static_cast<int>(repeats.size()) && i < len; ++i) {
        for (int r = 0; r < repeats[static_cast<size_t>(i)]; ++r) {
            const int m = std::min(count, suffixSyllables(i));
            if (static_cast<size_t>(m) > syllables.size())
                return true;
            const size_t j = syllables.size() - static_cast<size_t>(m);
            PhonemeSyllable copy = syllables[j];
            syllables.insert(syllables.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                             std::move(copy));
            PhonemeSyllable& head = syllables[j];
            PhonemeSyllable& tail = syllables[j + 1];
            const int n = static_cast<int>(head.size());
            int f = n - 1;
            for (int t = 0; t < n - 1; ++t) {
                if (isAVowel(head[static_cast<size_t>(t)])) {
                    f = t;
                    break;
                }
            }
            if (f >= 0) {
                head.resize(static_cast<size_t>(f) + 1);
                tail.erase(tail.begin(), tail.begin() + f);
            }
        }
    }
    return true;
}

} // namespace zelvar
