// The key-to-phoneme map file.
#include "compiler_test_support.h"
#include "singer/compiler/key_map.h"

#include <gtest/gtest.h>

#include <fstream>

namespace acme {
namespace {

using zelvar::makePhonemeCode;

TEST(KeyMap, NoteNames) {
    // A key is 12 times the octave plus the semitone: A4 is 4 * 12 + 9 = 57 and G10 is 127. The
    // accidental stands before the letter for flats, so bE4 is 51, while Eb4 gives 59, the key of
    // B4. An unreadable name gives 0, the same answer as c0.
    const std::pair<const char*, long> cases[] = {{"C4", 48},   {"C#4", 49}, {"bE4", 51},
                                                  {"Eb4", 59},  {"A4", 57},  {"c0", 0},
                                                  {"G10", 127}, {"x", 0}};
    for (const auto& [name, key] : cases)
        EXPECT_EQ(WhackAMoleKeyMap::keyOfName(name), key) << name;
}

TEST(KeyMap, PhonemeText) {
    // The accents expected here fit (digit - 5) * 25.5 rounded down: 7 gives 51, 8 gives 76 and 0
    // gives -128.
    const char* s = "e*2$7";
    const auto p = WhackAMoleKeyMap::parseTextPhoneme(s);
    EXPECT_EQ(p.code, makePhonemeCode("e"));
    EXPECT_EQ(p.subtype, 2);
    EXPECT_EQ(p.accent, 51);
    for (const auto& [digit, accent] :
         std::vector<std::pair<char, int>>{{'0', -128}, {'5', 0}, {'8', 76}}) {
        const std::string text = std::string("a$") + digit;
        const char* t = text.c_str();
        EXPECT_EQ(WhackAMoleKeyMap::parseTextPhoneme(t).accent, accent) << digit;
    }
    const char* r = "r\\`x";
    EXPECT_EQ(WhackAMoleKeyMap::parseTextPhoneme(r).code, makePhonemeCode("r\\`"));
    EXPECT_STREQ(r, "x");
    // Text that starts with no phoneme gives code 0 and leaves the pointer where it was, so a loop
    // over a text must stop on code 0.
    const char* u = "_a";
    EXPECT_EQ(WhackAMoleKeyMap::parseTextPhoneme(u).code, 0);
    EXPECT_STREQ(u, "_a");
}

TEST(KeyMap, LoadedGroupsAndDefaults) {
    testing::ScratchFolder dir("keymap");
    {
        // The inner scope closes the stream, which flushes the text before the map is loaded.
        std::ofstream f(dir / "map.txt");
        f << "C4=a\nC#4=tS\nbE4=r\\\nEb4=a_m\nD4=_m\nno equals\nF4=\nC99=a\n";
    }
    WhackAMoleKeyMap map;
    map.load(dir / "map.txt");
    // One override serves every lookup, so the zero checks below also prove that a lookup clears
    // what the last one left, such as the trailing m of key 59.
    WhackAMoleOverride o;
    map.getWhackPhoneme(48, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("a"));
    EXPECT_EQ(o.leading.code, 0);
    map.getWhackPhoneme(49, o);
    EXPECT_EQ(o.leading.code, makePhonemeCode("t"));
    EXPECT_EQ(o.main.code, makePhonemeCode("S"));
    map.getWhackPhoneme(51, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("r\\"));
    map.getWhackPhoneme(59, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("a"));
    EXPECT_EQ(o.trailing.code, makePhonemeCode("m"));
    // Only a trailing phoneme: answered as unmapped (key 50 is base phoneme 13, "D").
    map.getWhackPhoneme(50, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("D"));
    EXPECT_EQ(o.trailing.code, 0);
    map.getWhackPhoneme(60, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("A"));
    map.getWhackPhoneme(20, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("#"));
    map.getWhackPhoneme(-3, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("#"));
    // A missing file changes nothing.
    map.load(dir / "none.txt");
    map.getWhackPhoneme(48, o);
    EXPECT_EQ(o.main.code, makePhonemeCode("a"));
}

} // namespace
} // namespace acme
