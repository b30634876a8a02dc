// The rules by which the singing voice moves from phoneme to phoneme: the release of a quarter
// position, the stop after a final plosive, the hold before a pause and the length cap.
#include <gtest/gtest.h>

#include "phonetics/phoneme.h"
#include "singer/phoneme_timer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace acme {
namespace {

using zelvar::makePhonemeCode;
namespace blocks = zelvar::Vimo::effect_plugin;

// One line: its phonemes with their syllable numbers.
using Line = std::vector<std::pair<const char*, uint8_t>>;

std::unique_ptr<LyrebindPData> makeTable(const std::vector<Line>& lines) {
    auto t = std::make_unique<LyrebindPData>();
    std::memset(static_cast<void*>(t.get()), 0, sizeof(LyrebindPData));
    t->header.type = blocks::kPhonemeTableBlock;
    uint16_t n = 0;
    for (int line = 0; line < LyrebindPData::kMaxLines; ++line) {
        t->lineStarts[line] = n;
        if (static_cast<size_t>(line) < lines.size())
            for (const auto& [symbol, syllable] : lines[static_cast<size_t>(line)])
                t->records[n++] = TablePhoneme{makePhonemeCode(symbol), 0, 0, syllable, 0};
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

TEST(PhonemeStreaming, AQuarterPositionReleasesOnlyWhenTheKeyIsUp) {
    // "m A t", then line 1. The vowel holds; a quarter position releases it when the session's
    // key value is 2 or more (b false), and leaves it held while the key is down (b true).
    auto table = makeTable({{{"m", 0}, {"A", 0}, {"t", 0}}, {{"l", 0}, {"A", 0}}});
    struct Case {
        bool keyDown;
        bool changed;
        const char* after;
    } cases[] = {{false, true, "t"}, {true, false, "A"}};
    for (const Case& c : cases) {
        PhonemeTimer timer = timerOn(table.get());
        ASSERT_TRUE(timer.setSequenceIndex(0.0, true));
        timer.incrementTime(1.0);
        ASSERT_EQ(current(timer), "A");
        EXPECT_EQ(timer.setSequenceIndex(0.3, c.keyDown), c.changed) << c.keyDown;
        EXPECT_EQ(current(timer), c.after) << c.keyDown;
    }
}

TEST(PhonemeStreaming, AReleasedFinalPlosiveFallsSilent) {
    // After a quarter release the syllable's last phoneme meets the next syllable: a "k", "p"
    // or "t" stops the voice (no phoneme at all), anything else holds.
    struct Case {
        const char* last;
        const char* after;
    } cases[] = {{"t", ""}, {"k", ""}, {"p", ""}, {"l", "l"}, {"s", "s"}};
    for (const Case& c : cases) {
        auto table = makeTable({{{"m", 0}, {"A", 0}, {c.last, 0}}, {{"l", 0}, {"A", 0}}});
        PhonemeTimer timer = timerOn(table.get());
        timer.setSequenceIndex(0.0, true);
        timer.incrementTime(1.0);
        timer.setSequenceIndex(0.3, false);
        ASSERT_EQ(current(timer), c.last);
        timer.incrementTime(1.0);
        EXPECT_EQ(current(timer), c.after) << c.last;
        EXPECT_EQ(timer.streamer.stopped != 0, *c.after == '\0') << c.last;
    }
}

TEST(PhonemeStreaming, AConsonantHoldsBeforeAPauseUntilReleased) {
    // Unreleased, "s" waits before the "#" of its own line; before another consonant it goes
    // on at once (and then holds on the vowel).
    struct Case {
        const char* next;
        const char* after;
    } cases[] = {{"#", "s"}, {"l", "A"}};
    for (const Case& c : cases) {
        auto table = makeTable({{{"s", 0}, {c.next, 0}, {"A", 0}}});
        PhonemeTimer timer = timerOn(table.get());
        timer.setSequenceIndex(0.0, true);
        timer.incrementTime(1.0);
        EXPECT_EQ(current(timer), c.after) << c.next;
    }
    // Released, the pause is sung.
    auto table = makeTable({{{"s", 0}, {"#", 0}, {"A", 0}}});
    PhonemeTimer timer = timerOn(table.get());
    timer.setSequenceIndex(0.5, true);
    timer.incrementTime(0.05);
    EXPECT_EQ(current(timer), "#");
}

TEST(PhonemeStreaming, TheLengthCapTimesTheCappedPhoneme) {
    // With the cap mode on and the cap key naming the phoneme, its length is the cap, and the
    // cap becomes min(0.08, cap) times the accent factor; any other phoneme keeps its own.
    PhonemeTimer timer;
    timer.lastTimed = TablePhoneme{makePhonemeCode("A"), 0, 0, 0, 0};
    timer.capMode = 1;
    timer.capKey = PhonemeKey{makePhonemeCode("l"), 0};
    timer.cap = 0.03;
    const TablePhoneme l{makePhonemeCode("l"), 0, 64, 0, 0};
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(l), 0.03);
    EXPECT_DOUBLE_EQ(timer.cap, 0.045);
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(l), 0.045);
    timer.cap = 0.2;
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(l), 0.2);
    EXPECT_DOUBLE_EQ(timer.cap, 0.12) << "the cap is limited to 0.08 before the accent";
    const TablePhoneme other{makePhonemeCode("m"), 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(other), 0.05);
    const TablePhoneme otherSubtype{makePhonemeCode("l"), 1, 0, 0, 0};
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(otherSubtype), 0.05);
    timer.capMode = 0;
    EXPECT_DOUBLE_EQ(timer.getPhonemeLength(l), 0.05 * 1.5) << "cap mode off";
}

} // namespace
} // namespace acme
