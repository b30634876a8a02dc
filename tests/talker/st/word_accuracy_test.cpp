// Word accuracy of the letter-to-sound rules on the 5,000 most frequent English words, against
// the CMU pronouncing dictionary (stress ignored).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "talker/st/cspeech2.h"
#include "talker/st/ctextin.h"
#include "word_ranking.h"

namespace {

const char* const kModelDir = "/usr/share/pocketsphinx/model/en-us/";

// ARPAbet for a phoneme table entry ("" for pauses and the glottal stop).
std::string arpabet(int entry) {
    // The code is cut to exactly two characters, so one-letter codes keep their space: the map
    // below must spell them that way, as in "J ".
    const char* code = acme::tos::PhonemeTable[entry].code;
    const std::string c = std::string(code, 2);
    struct M {
        const char* st;
        const char* arpa;
    };
    // Entries with two symbols, such as "UL" giving "AH L", carry the same single space that
    // to_arpabet puts between phonemes, so the joined text compares directly with a dictionary
    // string.
    static const M kMap[] = {
        {"AR", "AA R"}, {"WX", "W"},    {"YX", "Y"},    {"UX", "UH"},   {"UH", "AH"},
        {"AX", "AH"},   {"IX", "IH"},   {"OH", "AO"},   {"LX", "L"},    {"RX", "R"},
        {"NX", "NG"},   {"/H", "HH"},   {"J ", "JH"},   {"Q ", ""},     {"- ", ""},
        {". ", ""},     {", ", ""},     {"? ", ""},     {"  ", ""},     {"UL", "AH L"},
        {"UM", "AH M"}, {"UN", "AH N"}, {"IL", "IH L"}, {"IM", "IH M"}, {"IN", "IH N"},
    };
    for (const auto& m : kMap)
        if (c == m.st)
            return m.arpa;
    return c[1] == ' ' ? c.substr(0, 1) : c;
}

// The record list is static and overwritten by each call, so calls must not overlap. It ends at
// the first negative phoneme; silent entries map to "" and are dropped before a separator is
// added.
std::string to_arpabet(const char* phonemes) {
    static acme::tos::PPL list[acme::tos::kRecordRoom];
    acme::tos::convert(phonemes, list);
    std::string out;
    for (const auto* r = list; r->phoneme >= 0; ++r) {
        const std::string a = arpabet(r->phoneme);
        if (!a.empty())
            out += (out.empty() ? "" : " ") + a;
    }
    return out;
}

} // namespace

TEST(WordAccuracy, FrequentWordsAgainstTheCmuDictionary) {
    std::string error;
    const auto ranked =
        zv_test::rank_words_by_probability(std::string(kModelDir) + "en-us.lm.bin", &error);
    // A missing model leaves the error empty and leads to the skip below; a model that is there
    // but cannot be read fails the test here.
    ASSERT_TRUE(error.empty()) << error;
    const auto dict = zv_test::read_cmu_dictionary(std::string(kModelDir) + "cmudict-en-us.dict");
    if (ranked.empty() || dict.empty())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";

    int tried = 0, right = 0;
    for (const auto& w : ranked) {
        if (tried == 5000)
            break;
        // Words with other characters than a to z, or without a dictionary entry, are passed over
        // before the count, so 5,000 is the number of words really judged.
        bool letters = !w.empty();
        for (char c : w)
            letters = letters && c >= 'a' && c <= 'z';
        const auto it = dict.find(w);
        if (!letters || it == dict.end())
            continue;
        ++tried;
        char out[512];
        acme::tos::convstring(w.c_str(), out, sizeof(out));
        const std::string got = to_arpabet(out);
        // Matching one variant is enough, and the break keeps a word from counting twice when
        // variants are equal once their stress is gone.
        for (const auto& p : it->second)
            if (p == got) {
                ++right;
                break;
            }
    }
    ASSERT_EQ(tried, 5000);
    const double accuracy = static_cast<double>(right) / tried;
    std::printf("letter-to-sound word accuracy: %.4f (%d of %d)\n", accuracy, right, tried);
    RecordProperty("accuracy", std::to_string(accuracy));
    // The floor asks for 2,950 of 5,000 words; the measured value is about 3,075, which leaves
    // room for roughly 125 words to change.
    EXPECT_GE(accuracy, 0.59); // measured 0.615
}

TEST(WordAccuracy, RankingStartsWithTheCommonestWords) {
    std::string error;
    const auto ranked =
        zv_test::rank_words_by_probability(std::string(kModelDir) + "en-us.lm.bin", &error);
    if (ranked.empty())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    std::vector<std::string> top(ranked.begin(), ranked.begin() + 40);
    for (const char* w : {"the", "to", "and", "of", "a", "you"})
        EXPECT_NE(std::find(top.begin(), top.end(), w), top.end()) << w;
}

TEST(WordAccuracy, DamagedModelIsRefused) {
    const std::string path = std::string(ZV_BUILD_DIR) + "/talker_st_bad_model.bin";
    // Each body stops at a different check: the bare header is shorter than the 36 bytes required,
    // the second has exactly 36 and order 3 but quantisation kind 0, and the last has the wrong
    // header.
    for (const std::string& body :
         {std::string("Trie Language Model"),
          std::string("Trie Language Model\x03") + std::string(16, '\0'), std::string(100, 'x')}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        std::string error;
        EXPECT_TRUE(zv_test::rank_words_by_probability(path, &error).empty());
        EXPECT_FALSE(error.empty());
    }
    std::remove(path.c_str());
}
