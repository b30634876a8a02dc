// A voice follows the lyric position through the shared phoneme table.
#include <gtest/gtest.h>

#include "phonetics/phoneme.h"
#include "singer/phoneme_timer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace acme {
namespace {

using zelvar::makePhonemeCode;
namespace blocks = zelvar::Vimo::effect_plugin;

// A phoneme table block whose line L holds lines[L] (phonetic text, syllables blank-separated).
std::unique_ptr<LyrebindPData> makeTable(const std::vector<std::pair<int, std::string>>& lines) {
    auto t = std::make_unique<LyrebindPData>();
    std::memset(static_cast<void*>(t.get()), 0, sizeof(LyrebindPData));
    t->header.type = blocks::kPhonemeTableBlock;
    uint16_t n = 0;
    size_t next = 0;
    for (int line = 0; line < LyrebindPData::kMaxLines; ++line) {
        t->lineStarts[line] = n;
        if (next < lines.size() && lines[next].first == line) {
            zelvar::PhonemeSyllables syllables;
            zelvar::AppendPhonemeString(lines[next].second.c_str(), syllables);
            for (size_t s = 0; s < syllables.size(); ++s)
                for (const auto& p : syllables[s])
                    t->records[n++] = blocks::Phoneme::from(p, static_cast<uint8_t>(s));
            ++next;
        }
    }
    t->count = n;
    return t;
}

std::string current(const PhonemeTimer& timer) {
    return zelvar::phonemeCodeToString(timer.streamer.getPhoneme().code);
}

PhonemeTimer timerOn(const LyrebindPData* table) {
    PhonemeTimer t;
    t.streamer.table = table;
    t.rawCodes = 1;
    return t;
}

TEST(PhonemeTimer, FollowsPositionsThroughALine) {
    // Line 2 holds two syllables, "m A" (0) and "l i" (1).
    auto table = makeTable({{0, "hA"}, {2, "mA li"}});
    struct Step {
        enum { kPosition, kTime } kind;
        double value;
        bool changed;
        const char* phoneme;
    };
    const Step steps[] = {
        {Step::kPosition, 512.0, true, "m"}, // line 2, syllable 0: full reposition
        {Step::kTime, 1.0, true, "A"},       // consonant to vowel within the syllable
        {Step::kTime, 1.0, false, "A"},      // a vowel holds until its release
        {Step::kPosition, 512.5, true, "l"}, // released: into the next syllable's consonant
        {Step::kTime, 1.0, false, "l"},      // ...and it waits there for the next syllable
        {Step::kPosition, 513.0, true, "i"}, // the sequencer moves on: the vowel
        {Step::kTime, 1.0, false, "i"},
        {Step::kPosition, 0.0, true, "h"}, // any other position repositions
    };
    PhonemeTimer timer = timerOn(table.get());
    int i = 0;
    for (const Step& s : steps) {
        const bool changed = s.kind == Step::kPosition ? timer.setSequenceIndex(s.value, true)
                                                       : timer.incrementTime(s.value);
        EXPECT_EQ(changed, s.changed) << "step " << i;
        EXPECT_EQ(current(timer), s.phoneme) << "step " << i;
        ++i;
    }
}

// After the last syllable the table wraps to its first record. When that is the same syllable
// of the same line (a lyric of one syllable), the wrap still begins a new syllable: a released
// "six" ends on its s instead of saying itself again for as long as the release sounds. A lyric
// of two lines is the control: there the wrap always changed lines.
TEST(PhonemeTimer, AOneSyllableLyricEndsOnItsLastPhoneme) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> lines;
        double position;
        const char* last; // where the released voice comes to rest
    };
    const Case cases[] = {
        {"one syllable", {{0, "sIks"}}, 0.0, "s"},
        {"two lines, one syllable each", {{0, "sIks"}, {1, "faIv"}}, 256.0, "v"},
    };
    for (const Case& c : cases) {
        auto table = makeTable(c.lines);
        PhonemeTimer timer = timerOn(table.get());
        timer.setSequenceIndex(c.position, true);
        timer.incrementTime(1.0);                       // onto the vowel, which holds
        timer.setSequenceIndex(c.position + 0.5, true); // released
        int index = timer.streamer.index;
        for (int step = 0; step < 40; ++step) {
            timer.incrementTime(0.05);
            EXPECT_GE(timer.streamer.index, index) << c.what << ": back to the start at " << step;
            index = timer.streamer.index;
        }
        EXPECT_EQ(current(timer), c.last) << c.what;
    }
}

TEST(PhonemeTimer, ASyllableAheadIsCountedNotRepositioned) {
    auto table = makeTable({{2, "mA li"}});
    PhonemeTimer timer = timerOn(table.get());
    ASSERT_TRUE(timer.setSequenceIndex(512.0, true));
    EXPECT_FALSE(timer.setSequenceIndex(513.0, true)) << "no reposition";
    EXPECT_EQ(current(timer), "m");
    EXPECT_EQ(timer.streamer.ahead, 1);
    timer.incrementTime(1.0);
    EXPECT_EQ(current(timer), "i") << "the timer catches up and holds on the vowel";
}

TEST(PhonemeTimer, ContextNamesNeighbours) {
    auto table = makeTable({{0, "mAl"}});
    PhonemeTimer timer = timerOn(table.get());
    timer.setSequenceIndex(0.5, true);
    timer.incrementTime(0.06);
    ASSERT_EQ(current(timer), "A");
    ContextKey c;
    timer.getContext(c);
    EXPECT_EQ(c.keys[ContextKey::kCurrent].id, makePhonemeCode("A"));
    EXPECT_EQ(c.keys[ContextKey::kPrevious].id, makePhonemeCode("m"));
    EXPECT_EQ(c.keys[ContextKey::kNext].id, makePhonemeCode("l"));
    EXPECT_EQ(c.keys[ContextKey::kAfterNext].id, 0) << "beyond the line";
}

TEST(PhonemeTimer, BasePositionsNameBasePhonemes) {
    struct Case {
        double position;
        const char* symbol;
    } cases[] = {
        {256.0 * (37 - 165), "#"},
        {256.0 * (72 - 165), "@`"},
        {256.0 * (60 - 165), "A"},
        {256.0 * (37 - 165) - 256.0 * 40, ""}, // below the 36 base phonemes: no phoneme
    };
    for (const Case& c : cases) {
        PhonemeTimer timer = timerOn(nullptr);
        timer.setSequenceIndex(c.position, true);
        EXPECT_EQ(current(timer), c.symbol) << c.position;
        EXPECT_TRUE(timer.streamer.incrementPhoneme()) << "base mode always moves on";
    }
}

TEST(PhonemeTimer, DurationsBySymbolContextAndAccent) {
    struct Case {
        const char* previous;
        const char* phoneme;
        int accent;
        double seconds;
    } cases[] = {
        {"#", "t", 0, 0.0},
        {"A", "t", 0, 0.035},
        {"A", "p", 0, 0.05},
        {"#", "p", 0, 0.0},
        {"A", "k", 0, 0.04},
        {"t", "S", 0, 0.035},
        {"A", "S", 0, 0.06},
        {"d", "Z", 0, 0.025},
        {"A", "m", 0, 0.05},
        {"A", "n", 0, 0.04},
        {"A", "A", 0, 0.08},
        {"A", "A", -128, 0.0},
        {"A", "A", 127, 0.08 * (1.0 + 127.0 / 128.0)},
        {"A", "r\\", 0, 0.045},
    };
    for (const Case& c : cases) {
        PhonemeTimer timer;
        timer.lastTimed = TablePhoneme{makePhonemeCode(c.previous), 0, 0, 0, 0};
        const TablePhoneme p{makePhonemeCode(c.phoneme), 0, static_cast<int8_t>(c.accent), 0, 0};
        EXPECT_NEAR(timer.getPhonemeLength(p), c.seconds, 1e-12)
            << c.previous << " " << c.phoneme << " " << c.accent;
    }
}

TEST(PhonemeTimer, LastLineEndsAtTheRecordCount) {
    auto table = makeTable({{127, "sA"}});
    PhonemeTimer timer = timerOn(table.get());
    EXPECT_TRUE(timer.setSequenceIndex(127 * 256.0 + 0.5, true));
    EXPECT_EQ(current(timer), "s");
    EXPECT_EQ(timer.snoopNextPhoneme(1).code, makePhonemeCode("A"));
    EXPECT_EQ(timer.snoopNextPhoneme(2).code, 0);
}

TEST(PhonemeTimer, NoTableOrAnEmptyOneNamesNothing) {
    auto empty = makeTable({});
    for (const LyrebindPData* t : {static_cast<const LyrebindPData*>(nullptr),
                                   static_cast<const LyrebindPData*>(empty.get())}) {
        PhonemeTimer timer = timerOn(t);
        EXPECT_FALSE(timer.setSequenceIndex(0.0, true));
        EXPECT_FALSE(timer.incrementTime(1.0));
        EXPECT_EQ(timer.streamer.getPhoneme().code, 0);
    }
}

TEST(PhonemeTimer, PositionsNoSequencerSendsChangeNothing) {
    auto table = makeTable({{0, "mA"}});
    PhonemeTimer timer = timerOn(table.get());
    ASSERT_TRUE(timer.setSequenceIndex(0.0, true));
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e300})
        EXPECT_FALSE(timer.setSequenceIndex(bad, true)) << bad;
    EXPECT_EQ(current(timer), "m");
    EXPECT_FALSE(timer.incrementTime(std::nan("")));
    EXPECT_EQ(current(timer), "m");
}

TEST(PhonemeTimer, ATableOfSilentPhonemesNeverHangsTheTimer) {
    // Every phoneme lasts 0 s (accent -128): one step of time must still come back.
    auto table = makeTable({{0, "A A"}});
    for (uint16_t i = 0; i < table->count; ++i)
        table->records[i].accent = -128;
    PhonemeTimer timer = timerOn(table.get());
    timer.setSequenceIndex(0.5, true);
    timer.incrementTime(1.0);
    SUCCEED();
}

} // namespace
} // namespace acme
