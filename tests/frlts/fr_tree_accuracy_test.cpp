// The committed French trees on dictionary words the trainer set aside (one aligned word in
// twenty, in dictionary order, as frlts_train holds them out): the code of every letter against
// the aligner's, the phonemes the codes make against the dictionary's, and whole words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fr_words.h"
#include "phonetics/fr_dict_lts_sync.h"
#include "tools/dictfr/dictfr_text.h"
#include "tools/frlts/fr_rows.h"

namespace {

using namespace zelvar;

// A dictfr pronunciation's default reading, one element per phoneme, nasal vowels as 200 to 203.
std::wstring phonemes(const std::string& pron) {
    std::wstring out;
    for (unsigned char b : pron) {
        // Whatever follows the star is dropped, so "a*b" gives just "a".
        if (b == '*')
            break;
        // Dots part the syllables and are no phonemes: "a.mi" becomes "ami", the undivided form
        // the aligner is given.
        if (b == '.')
            continue;
        // The mark changes the phoneme already stored instead of adding one: "SA~" becomes S and
        // AN, two elements. After a phoneme with no nasal form the mark is dropped.
        if (b == '~' && !out.empty()) {
            const wchar_t nasal = out.back() == L'A'   ? AN
                                  : out.back() == L'E' ? IN
                                  : out.back() == L'O' ? ON
                                  : out.back() == L'9' ? UN
                                                       : 0;
            if (nasal)
                out.back() = nasal;
            continue;
        }
        out.push_back(static_cast<wchar_t>(b));
    }
    return out;
}

// The phonemes a code stands for, as the reader speaks it.
void spell(int code, std::wstring& out) {
    // The entries must stay in the order of the codes from KS to WA2, because the code minus KS is
    // the index.
    static const wchar_t* const kPairs[] = {L"ks", L"gz", L"tS", L"ts", L"ij", L"wa", L"wA"};
    if (code == kFrLtsSilent)
        return;
    if (code >= KS && code <= WA2)
        out += kPairs[code - KS];
    else
        out.push_back(static_cast<wchar_t>(code));
}

// Counts the fewest insertions, deletions and replacements that turn one string into the other,
// keeping a single row of the table: "Sa" against "Sat" gives 1, and an empty string gives the
// other's length.
size_t editDistance(const std::wstring& a, const std::wstring& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal neighbour.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

TEST(FrTreeAccuracy, HeldOutDictionaryWords) {
    // The dictionary may not have been made in this build, so its absence skips the test instead
    // of failing it.
    if (!std::filesystem::exists(ZV_DICTFR))
        GTEST_SKIP() << "no French dictionary was made: " << ZV_DICTFR;
    std::ifstream in(ZV_DICTFR, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<dictfr::Entry> entries;
    std::string error;
    ASSERT_TRUE(dictfr::parseDictfr(bytes, entries, error)) << error;
    std::map<std::string, std::vector<frlts::GivenCode>> given;
    ASSERT_TRUE(frlts::loadGivenCodes(ZV_FRLTS_GIVEN_FILE, given, error)) << error;

    size_t tried = 0, words = 0, wordsRight = 0, letters = 0, lettersRight = 0;
    size_t refPhonemes = 0, phonemeErrors = 0, spokenRight = 0;
    for (const dictfr::Entry& e : entries) {
        if (!e.hasPron || e.word.find('\'') != std::string::npos)
            continue;
        std::wstring word(e.word.begin(), e.word.end());
        // Where char is signed, widening the byte 0xE9 gives a negative number; the cast brings it
        // back to 233, the letter é.
        for (wchar_t& c : word)
            c = static_cast<unsigned char>(c);
        std::wstring pron = phonemes(e.pron), codes;
        // Counted before the alignment is tried, so words that fail to align or have given codes
        // still use up a place. Moving this line would pick other words than the 20th, 40th and so
        // on, and could bring in words the trees were trained on.
        ++tried;
        if (!getWordLtsOut(word, pron, codes, "", "") || given.count(e.word) || tried % 20 != 0)
            continue;
        ++words;
        bool all = true;
        std::wstring spoken;
        for (size_t i = 0; i < e.word.size(); ++i) {
            // Words are in Latin-1, one byte per letter, so i points at the same letter in the
            // word and in the aligner's codes.
            const int got = frtreetest::window(e.word, i).getLts();
            spell(got, spoken);
            const bool right = got == static_cast<int>(codes[i]);
            lettersRight += right;
            all = all && right;
            ++letters;
        }
        wordsRight += all;
        // Read again from the entry, because pron has been passed through the aligner as a
        // variable.
        const std::wstring reference = phonemes(e.pron);
        refPhonemes += reference.size();
        const size_t d = editDistance(spoken, reference);
        phonemeErrors += d;
        // A word can be spoken exactly with some letter codes wrong: o then silent and silent then
        // o both spell "o". This count is therefore kept apart from wordsRight.
        spokenRight += d == 0;
    }
    // Stops the test here when too few words were held out, so the divisions by words below cannot
    // meet a zero.
    ASSERT_GT(words, 5000u);
    const double letterRate = static_cast<double>(lettersRight) / static_cast<double>(letters);
    const double wordRate = static_cast<double>(wordsRight) / static_cast<double>(words);
    // Errors are weighed against the reference length: 3 errors in 1000 phonemes give 0.997. Extra
    // phonemes count too, so the rate could even fall below zero.
    const double phonemeRate =
        1.0 - static_cast<double>(phonemeErrors) / static_cast<double>(refPhonemes);
    const double spokenRate = static_cast<double>(spokenRight) / static_cast<double>(words);
    std::printf("%zu held-out words: letters %.2f%%, words %.2f%%; phonemes %.2f%%, words "
                "spoken exactly %.2f%%\n",
                words, 100 * letterRate, 100 * wordRate, 100 * phonemeRate, 100 * spokenRate);
    // Measured on the Debian 12 dictionary: letters 99.92%, words 99.34%, phonemes 99.89%, words
    // spoken exactly 99.34%; the floors leave a margin below each.
    EXPECT_GT(letterRate, 0.995);
    EXPECT_GT(wordRate, 0.98);
    EXPECT_GT(phonemeRate, 0.995);
    EXPECT_GT(spokenRate, 0.98);
}

} // namespace
