// Trees that frlts_train wrote at build time from the hand-made dictionary, compiled into this
// test: for every word of that dictionary the aligner accepts, the compiled trees give each
// letter the code the aligner gave it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_sync.h"

namespace {

using namespace zelvar;

std::wstring phonemes(const std::string& pron) {
    std::wstring out;
    for (unsigned char b : pron) {
        if (b == '*')
            break;
        if (b == '.')
            continue;
        // A nasal mark replaces the code before it, so "A~" becomes the single code AN. A vowel
        // other than A, E or O gives UN. A mark with nothing before it is kept as an ordinary
        // character.
        if (b == '~' && !out.empty()) {
            out.back() = out.back() == L'A'   ? AN
                         : out.back() == L'E' ? IN
                         : out.back() == L'O' ? ON
                                              : UN;
            continue;
        }
        out.push_back(b);
    }
    return out;
}

std::wstring treeCodes(const std::wstring& word) {
    FrLts w;
    // The four marks let the last letter reach the middle of the window and make the text long
    // enough for the four shifts below. For "chat" those bring in c, h, a and t, and the fifth
    // shift puts c in the middle; four codes follow, one per letter.
    std::wstring text = word + L"####";
    for (size_t i = 0; i < 4; ++i)
        w.shiftIn(static_cast<int>(text[i]));
    std::wstring codes;
    for (size_t i = 4; i < text.size(); ++i) {
        w.shiftIn(static_cast<int>(text[i]));
        codes.push_back(static_cast<wchar_t>(w.getLts()));
    }
    return codes;
}

TEST(SmallFrenchTrees, CompiledTreesAnswerAsTheyWereTrained) {
    std::ifstream in(ZV_DICTFR_FIXTURE_FILE, std::ios::binary);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // Without any comma c1 + 1 wraps to 0 and the second search fails too, so testing c2
        // covers both.
        const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
        if (c2 == std::string::npos || line.find('\'') != std::string::npos)
            continue;
        std::wstring word;
        for (unsigned char b : line.substr(0, c1))
            word.push_back(b);
        std::wstring pron = phonemes(line.substr(c2 + 1)), codes;
        // A word the aligner refuses has no expected codes to compare with.
        if (!getWordLtsOut(word, pron, codes, "", ""))
            continue;
        EXPECT_EQ(treeCodes(word), codes) << line;
        ++checked;
    }
    // Without this floor the test would pass with nothing compared, for example when the
    // dictionary cannot be opened.
    EXPECT_GE(checked, 70);
}

// 35 is the silence code '#'. A nasal pair puts its code on the vowel and silence on the n, so
// "enfants" still has seven codes for seven letters.
TEST(SmallFrenchTrees, NamedAnswers) {
    struct Row {
        const wchar_t* word;
        std::wstring codes;
    } rows[] = {
        {L"chat", {L'S', 35, L'a', 35}},
        {L"enfants", {AN, 35, L'f', AN, 35, 35, 35}},
        {L"oiseaux", {L'w', L'a', L'z', L'o', 35, 35, 35}},
        {L"trois", {L't', L'R', L'w', L'a', 35}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(treeCodes(r.word), r.codes) << static_cast<int>(r.word[0]);
    FrLts w;
    w.ltr = 0xE1; // á has no tree
    EXPECT_EQ(w.getLts(), 35);
}

} // namespace
