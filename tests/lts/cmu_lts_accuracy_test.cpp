// How well the trees spell words they were not trained on: the words of the installed
// dictionary that training holds out, compared phoneme by phoneme. That dictionary marks no
// stress, so 'V' (stressed AH) and '@' count as one phoneme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lts/cmu_lts.h"
#include "tests/lts/lts_test_words.h"
#include "tests/lts/real_words.h"
#include "tools/lts/holdout.h"

namespace {

// Packs a symbol into four bytes, first character highest, padded with spaces: "e" becomes
// 0x65202020. This must match the codes getPhonemes returns, as the two are compared as plain
// integers. Characters past the fourth are ignored.
int pack(const std::string& s) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(i < s.size() ? s[i] : ' ');
    return static_cast<int>(v);
}

// ARPAbet to the reader's X-SAMPA phonemes.
const std::map<std::string, std::vector<std::string>> kArpabet = {
    {"AO", {"O"}},      {"AA", {"A"}},      {"IY", {"i"}},      {"UW", {"u"}},
    {"EH", {"E"}},      {"IH", {"I"}},      {"UH", {"U"}},      {"AH", {"@"}},
    {"AE", {"{"}},      {"EY", {"e", "I"}}, {"AY", {"A", "I"}}, {"OW", {"o", "U"}},
    {"AW", {"{", "U"}}, {"OY", {"O", "I"}}, {"ER", {"@`"}},     {"P", {"p"}},
    {"B", {"b"}},       {"T", {"t"}},       {"D", {"d"}},       {"K", {"k"}},
    {"G", {"g"}},       {"CH", {"t", "S"}}, {"JH", {"d", "Z"}}, {"F", {"f"}},
    {"V", {"v"}},       {"TH", {"T"}},      {"DH", {"D"}},      {"S", {"s"}},
    {"Z", {"z"}},       {"SH", {"S"}},      {"ZH", {"Z"}},      {"HH", {"h"}},
    {"M", {"m"}},       {"N", {"n"}},       {"NG", {"N"}},      {"L", {"l"}},
    {"R", {"r\\"}},     {"Y", {"j"}},       {"W", {"w"}},
};

TEST(CmuLtsAccuracy, HeldOutDictionaryWords) {
    const auto words = ltstest::realWords();
    // A fatal check, since an empty list would leave both rates below dividing by zero.
    ASSERT_GT(words.size(), 100000u) << "cannot read " << ltstest::kRealDictPath;
    const int stressedAh = pack("V");
    const int schwa = pack("@");
    size_t tested = 0, exact = 0, phonemes = 0, errors = 0;
    for (const auto& e : words) {
        if (!ltstool::isHeldOut(e.word))
            continue;
        std::vector<int> want;
        // One ARPAbet name may expand to two phonemes, EY to "e" and "I", so the totals count the
        // reader's phonemes and not the dictionary's. A name absent from the table makes at()
        // throw.
        for (const auto& p : e.phones)
            for (const auto& s : kArpabet.at(ltstool::arpabetName(p.base)))
                want.push_back(pack(s));
        std::vector<int> got;
        ltstest::forEachWindow(e.word, [&](const acme::cmuLts& w) {
            int p[3];
            w.getPhonemes(p[0], p[1], p[2]);
            // A zero code marks an unused slot, so silent letters add nothing to the sequence.
            // Only this side needs 'V' folded into '@', because the table already maps AH to '@'.
            for (int code : p)
                if (code != 0)
                    got.push_back(code == stressedAh ? schwa : code);
        });
        const size_t d = ltstool::editDistance(got, want);
        ++tested;
        exact += d == 0;
        phonemes += want.size();
        // Distances are summed over all words before dividing, so long words weigh more than short
        // ones. One error in a four-phoneme word adds 1 to errors and 4 to phonemes, and costs the
        // whole word in the word rate.
        errors += d;
    }
    const double phonemeRate = 1.0 - static_cast<double>(errors) / static_cast<double>(phonemes);
    const double wordRate = static_cast<double>(exact) / static_cast<double>(tested);
    std::printf("held-out words: %zu, phonemes correct %.2f%%, words correct %.2f%%\n", tested,
                100 * phonemeRate, 100 * wordRate);
    // The rates are printed before these checks, so the figures are visible even when a threshold
    // fails. The floor on tested words keeps the rates from resting on a small sample.
    EXPECT_GT(tested, 5000u);
    EXPECT_GT(phonemeRate, 0.88);
    EXPECT_GT(wordRate, 0.57);
}

} // namespace
