#include "phonetics/kana_reading.h"

#include <gtest/gtest.h>

#include "phonetics/cmu_dict_reader.h"
#include "reader_fixture.h"

namespace zelvar {
namespace {

using testing::show;

TEST(KanaTable, EveryHiraganaHasItsText) {
    struct Row {
        int c;
        const char* text;
    } rows[] = {{0x3041, "*a"}, {0x3042, "a"}, {0x3063, "*tsM"}, {0x3064, "tsM"}, {0x3089, "4a"},
                {0x3092, "wo"}, {0x3093, "n"}, {0x3094, "vM"},   {0x3095, "ka"},  {0x3096, "ke"}};
    for (const Row& r : rows)
        EXPECT_STREQ(hiraganaText(r.c), r.text) << std::hex << r.c;
    EXPECT_EQ(hiraganaText(0x3040), nullptr);
    EXPECT_EQ(hiraganaText(0x3097), nullptr);
    for (int c = kFirstHiragana; c <= kLastHiragana; ++c) {
        PhonemeSyllables out;
        readHiragana(c, out, false, 0);
        ASSERT_EQ(out.size(), 1u) << std::hex << c;
        EXPECT_FALSE(out[0].empty()) << std::hex << c;
    }
}

TEST(KanaLines, SmallKanaGeminationAndDz) {
    CMUDictReader reader;
    reader.setLetterSounds(testing::stubLetterSounds);
    struct Row {
        const char* line;
        const char* syllables;
    } rows[] = {
        {"\xe3\x81\xa1\xe3\x81\x87", "t.S.e"},                     // chi + small e
        {"\xe3\x81\x8d\xe3\x81\x87", "k.j.e"},                     // ki + small e
        {"\xe3\x81\xa8\xe3\x81\x81", "t.w.a"},                     // to + small a
        {"\xe3\x81\xa8\xe3\x81\x85", "t.M"},                       // to + small u
        {"\xe3\x81\x8f\xe3\x81\x81", "k.w.a"},                     // ku + small a
        {"\xe3\x81\xb5\xe3\x81\x81", "f.a"},                       // fu + small a
        {"\xe3\x81\xa4\xe3\x81\x81", "t.s.a"},                     // tsu + small a
        {"\xe3\x81\x99\xe3\x81\x81", "s.w.a"},                     // su + small a
        {"\xe3\x81\x98\xe3\x82\x83", "d.Z.a"},                     // ji + small ya
        {"\xe3\x82\xad\xe3\x83\xa3", "k.j.a"},                     // katakana kya
        {"\xe3\x82\x93\xe3\x81\x96", "n | d.z.a"},                 // n + za
        {"\xe3\x81\x8b\xe3\x81\xa3\xe3\x81\x96", "k.a.d | d.z.a"}, // ka, small tsu, za
        {"\xe3\x81\x8b\xe3\x81\xa3\xe3\x81\x82", "k.a | a"},       // no doubling before a vowel
        {"\xe3\x81\x8b\xe3\x82\x93", "k.a.n"},                     // n closes the syllable
        {"\xe3\x81\x8b\xe3\x81\xa3 \xe3\x81\x9f", "k.a | t.a"},    // a blank ends the doubling
        {"\xe3\x81\x8b\xe3\x80\x82", "k.a.#"},                     // ideographic full stop
        {"\xe3\x80\x8c\xe3\x81\x8b\xe3\x80\x8d", "k.a"},           // brackets of the range: skipped
    };
    for (const Row& r : rows) {
        PhonemeSyllables out;
        reader.parseLine(r.line, out, nullptr, nullptr);
        EXPECT_EQ(show(out), r.syllables) << r.line;
    }
}

} // namespace
} // namespace zelvar
