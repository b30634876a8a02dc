// One word's reading: vowel start and h aspiré, liaison consonants and permissions, elision.
#include <gtest/gtest.h>

#include "fr_test_support.h"

namespace zelvar {
namespace {

// Tests the word rules of FrDict alone and then together: the static functions for vowel start,
// liaison consonant and liaison permission first, then procFrench, which gives a token's syllables
// and what it hands to the next word. Each test walks a table of rows and compares the answers.
// The vowel check takes a single syllable, so the helper here parses a phoneme string and keeps
// its front syllable, or an empty one when the string gives none.
PhonemeSyllable first(const char* text) {
    PhonemeSyllables s;
    AppendPhonemeString(text, s);
    return s.empty() ? PhonemeSyllable() : s.front();
}

// Spelling and sound decide together. "hiver" and "hibou" both come with the syllable "i", yet
// just the first is a vowel start, and "oui" and "oiseau" both open with w but differ too. An
// empty spelling or an empty syllable gives false.
TEST(FrWord, VowelStartAndHAspire) {
    struct Row {
        const char* text;
        const char* firstSyllable;
        bool vowel;
    } rows[] = {
        {"oui", "wi", false},
        {"oiseau", "wa", true},
        {"ami", "a", true},
        {"yeux", "j2", false},
        {"ypr\xE9rite", "i", true},
        {"chat", "Sa", false},
        {"\xE7"
         "a",
         "sa", false},
        {"homme", "Om", true},
        {"hiver", "i", true},
        {"heure", "9R", true},
        {"hache", "aS", false},
        {"haricots", "a", false},
        {"h\xE9ros", "e", false},
        {"hibou", "i", false},
        {"hachis", "a", false},
        {"hi", "i", false},
        {"hun", "9~", false},
        {"hu", "y", true},
        {"\xE9t\xE9", "e", true},
        {"ami", "", false},
        {"", "a", false},
        {"huit", "Hit", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrDict::getStartsWithVowel(r.text, first(r.firstSyllable)), r.vowel) << r.text;
}

TEST(FrWord, LiaisonConsonantsAndPermissions) {
    struct Ph {
        int letter;
        const char* phoneme;
    } consonants[] = {{'d', "t"}, {'t', "t"},     {'f', "v"},     {'g', "g"},     {'l', "j"},
                      {'n', "n"}, {'p', "p"},     {'r', "R"},     {'s', "z"},     {'x', "z"},
                      {'z', "z"}, {'e', nullptr}, {'c', nullptr}, {'\'', nullptr}};
    // Zero is the answer for a letter that makes no liaison, so a null phoneme in the table is
    // compared as 0.
    for (const Ph& p : consonants)
        EXPECT_EQ(FrDict::getLiaisonPh(p.letter), p.phoneme ? makePhonemeCode(p.phoneme) : 0)
            << static_cast<char>(p.letter);

    // The order of the two types matters, and a word may carry several types joined by semicolons:
    // "Ncms;Da-ms" before a noun is allowed through its second type, as a noun before a noun is
    // refused.
    struct Row {
        const char* prev;
        const char* type;
        bool allowed;
    } rows[] = {
        {"Da-cp", "Ncmp", true},      {"Da-cp", "Afpmp", true},   {"Da-cp", "Vmip3s", true},
        {"Ncmp", "Ncmp", false},      {"Sp", "Da-ms", true},      {"Sp", "Pp3mp", false},
        {"Afpms", "Ncms", true},      {"Afpms", "Vmip3s", false}, {"Pp3mpn", "Vmip3p", true},
        {"Pp1mpn", "Pp3-", true},     {"Vmip3p", "Pp3mpn", true}, {"Rgp", "Afpms", true},
        {"Rgp", "Ncms", false},       {"Cc", "Pp3fsn", false},    {"", "Ncms", false},
        {"Ncms;Da-ms", "Ncms", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrDict::getPossibleLiaison(r.prev, r.type), r.allowed) << r.prev << " " << r.type;
}

TEST(FrWord, WhatAWordGivesTheNext) {
    FrDict d;
    frtest::openFixture(d);
    struct Row {
        const wchar_t* token;
        const char* syllables;
        bool mergeNext;
        const char* liaison; // null for none
        bool startsWithVowel;
        const char* type;
    } rows[] = {
        {L"L'", "l", true, nullptr, false, "Da-cs;Pp3-sa"},
        {L"qu'", "k", true, nullptr, false, "Cs"},
        {L"t", "t", true, nullptr, false, "Pp3"},
        {L"les", "l e", false, "z", false, "Da-cp"},
        {L"grand", "g R A~", false, "t", false, "Afpms"},
        {L"ils", "i l", false, "z", true, "Pp3mpn"}, // its silent s after a sounded l
        {L"hommes", "O m", false, nullptr, true, "Ncmp"},
        {L"c\u0153ur", "k o|e|y R", false, nullptr, false, "Ncms"},
        {L"AMI", "a|m i", false, nullptr, true, "Ncms"},
    };
    for (const Row& r : rows) {
        PhonemeSyllables s;
        FrDict::FrDictMergeFlags f;
        // The 99 is a leftover that procFrench has to clear: for the one syllable of "L'" the list
        // must end up empty, and a kept 99 would break the size check below.
        std::vector<int> b{99};
        d.procFrench(r.token, s, f, b, "", "");
        EXPECT_EQ(frtest::show(s), r.syllables);
        EXPECT_EQ(f.mergeNext, r.mergeNext);
        EXPECT_EQ(f.liaisonPhoneme, r.liaison ? makePhonemeCode(r.liaison) : 0);
        EXPECT_EQ(f.startsWithVowel, r.startsWithVowel);
        EXPECT_EQ(f.type, r.type);
        EXPECT_EQ(b.size() + 1, s.size()); // one boundary between each two syllables
    }
}

} // namespace
} // namespace zelvar
