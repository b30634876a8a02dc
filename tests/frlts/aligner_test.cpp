// The trainer's alignment of a word with its pronunciation.
#include <gtest/gtest.h>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_sync.h"

namespace {

using namespace zelvar;

// Tests getWordLtsOut, which spreads a word's phonemes over its letters, and the letter and
// phoneme classes. When the alignment succeeds, the result holds one code per letter, with 35, the
// character '#', for a letter that adds no sound.
struct Row {
    const wchar_t* word;
    std::wstring pron;
    bool aligned;
    std::wstring out;
};

// One letter may take two phonemes through a joint code: the x of "taxi" takes k and s as KS.
// Several letters may share one phoneme: "eau" gives o, 35, 35.
TEST(FrAligner, WordsAndTheirCodes) {
    const Row rows[] = {
        {L"chat", L"Sa", true, {L'S', 35, L'a', 35}},
        {L"eau", L"o", true, {L'o', 35, 35}},
        {L"taxi", L"taksi", true, {L't', L'a', KS, L'i'}},
        {L"examen", {L'E', L'g', L'z', L'a', L'm', IN}, true, {L'E', GZ, L'a', L'm', IN, 35}},
        {L"tchad", L"tSad", true, {L't', L'S', 35, L'a', L'd'}},
        {L"match", L"matS", true, {L'm', L'a', L't', L'S', 35}},
        {L"nation", {L'n', L'a', L's', L'j', ON}, true, {L'n', L'a', L's', L'j', ON, 35}},
        {L"fille", L"fij", true, {L'f', L'i', 35, L'j', 35}},
        {L"agneau", L"aJo", true, {L'a', L'J', 35, L'o', 35, 35}},
        {L"les", L"le", true, {L'l', L'e', 35}},
        {L"moi", L"mwa", true, {L'm', L'w', L'a'}},
        {L"roi", L"Rwa", true, {L'R', L'w', L'a'}},
        {L"huit", L"Hit", true, {35, L'H', L'i', L't'}},
        {L"\u00e9t\u00e9", L"ete", true, {L'e', L't', L'e'}},
        {L"ch\u00e2teau", L"SAto", true, {L'S', 35, L'A', L't', L'o', 35, 35}},
        {L"chats", L"Sa", true, {L'S', 35, L'a', 35, 35}},
        {L"\u00e1", L"a", false, {35}},                    // no rules for á
        {L"chat", L"Sats", false, {L'S', 35, L'a', L't'}}, // phonemes left over
    };
    for (const Row& r : rows) {
        std::wstring word = r.word, pron = r.pron, out;
        // The label is the first letter's number, so "chat", "chats" and "château" all show 99.
        EXPECT_EQ(getWordLtsOut(word, pron, out, "", ""), r.aligned) << static_cast<int>(r.word[0]);
        // The codes are compared after a failed alignment as well: "chat" with "Sats" still fills
        // four letters and leaves the last s over.
        EXPECT_EQ(out, r.out) << static_cast<int>(r.word[0]);
    }
}

TEST(FrAligner, LetterAndPhonemeClasses) {
    // The element type is spelled out because a braced list mixing char and int literals cannot
    // have it deduced.
    for (int c : std::initializer_list<int>{'e', 0xE8, 0xE9, 0xEA, 0xEB, 'i', 0xEE, 0xEF, 'y'})
        EXPECT_TRUE(isSofteningLetter(c)) << c;
    for (int c : std::initializer_list<int>{'a', 'o', 'u', 0xE0, 0xE7, '#'})
        EXPECT_FALSE(isSofteningLetter(c)) << c;
    for (int c :
         std::initializer_list<int>{'a', 'e', 'i', 'o', 'u', 'y', 0xE0, 0xE2, 0xE4, 0xF6, 0xFC})
        EXPECT_TRUE(isVowelLetter(c)) << c;
    EXPECT_FALSE(isVowelLetter(0xE7));
    for (int c : std::initializer_list<int>{'2', '9', '@', 'A', 'E', 'O', 'a', 'e', 'i', 'o', 'u',
                                            'y', AN, UN})
        EXPECT_TRUE(isVowelPhoneme(c)) << c;
    // Glides are not vowels here, although the letters i and u that often spell them are.
    for (int c : std::initializer_list<int>{'j', 'w', 'H', 'R', KS})
        EXPECT_FALSE(isVowelPhoneme(c)) << c;
}

} // namespace
