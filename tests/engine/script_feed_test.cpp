// A script played into blocks: events at their offsets, and what a full block cannot take in
// the blocks after it, in order, with nothing overtaking it.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/engine/script_feed.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
namespace blocks = Vimo::effect_plugin;

std::vector<TimedEntry> script(const std::string& text) {
    std::istringstream in(text);
    std::vector<TimedEntry> entries;
    std::string error;
    EXPECT_TRUE(parseNoteScript(in, 1000.0, entries, error)) << error;
    return entries;
}

TEST(ScriptFeed, EventsGoToTheirBlockAtTheirOffset) {
    BlockStore store;
    const std::vector<TimedEntry> s = script("0.010 on 60\n0.070 cc 7 0.5\n0.090 off 60\n");
    ScriptFeed feed(s, store);
    std::vector<HDMIDIEvent> events;
    std::string error;
    ASSERT_TRUE(feed.take(0, 64, events, error));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].offset, 10);
    events.clear();
    ASSERT_TRUE(feed.take(64, 64, events, error));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].offset, 6);
    EXPECT_EQ(events[1].offset, 26);
    EXPECT_TRUE(feed.done());
    EXPECT_EQ(feed.carried(), 0u);
    EXPECT_EQ(carriedEventsReport(feed, 1000.0), "");
}

// 2,100 controllers and a note at one moment, after the three events a block already holds: the
// block takes what fits, the next one the rest and the note, at its start and in order; a lyric
// change behind them waits for them too.
TEST(ScriptFeed, WhatAFullBlockCannotTakeGoesFirstIntoTheNext) {
    std::string text;
    for (int i = 0; i < 2100; ++i)
        text += "0 cc " + std::to_string(i) + " 0.5\n"; // numbered, to follow them
    text += "0 on 60\n0 lyric [lA]\n0.070 off 60\n";
    BlockStore store;
    std::string error;
    ASSERT_TRUE(store.editText(blocks::kLyricTextBlock, "before", error));
    const std::vector<TimedEntry> s = script(text);
    ScriptFeed feed(s, store);
    std::vector<HDMIDIEvent> events(3, HDMIDIEvent(kController, 11, 1.0f, 0));

    ASSERT_TRUE(feed.take(0, 64, events, error));
    ASSERT_EQ(events.size(), HDMIDIEvents::kCapacity);
    EXPECT_EQ(events.back().number, 2044);
    EXPECT_EQ(store.text(blocks::kLyricTextBlock)->textView(), "before");
    EXPECT_FALSE(feed.done());

    events.clear();
    ASSERT_TRUE(feed.take(64, 64, events, error));
    ASSERT_EQ(events.size(), 2100u - 2045u + 2u);
    for (size_t i = 0; i < 55; ++i) {
        EXPECT_EQ(events[i].number, static_cast<int>(2045 + i));
        EXPECT_EQ(events[i].offset, 0);
    }
    EXPECT_EQ(events[55].status, kNoteOn);
    EXPECT_EQ(events[55].offset, 0);
    EXPECT_EQ(events[56].status, kNoteOff);
    EXPECT_EQ(events[56].offset, 6) << "the block's own events keep their offsets";
    EXPECT_EQ(store.text(blocks::kLyricTextBlock)->textView(), "[lA]");
    EXPECT_TRUE(feed.done());
    EXPECT_EQ(feed.carried(), 56u);
    EXPECT_EQ(carriedEventsReport(feed, 1000.0),
              "56 events did not fit their block (it holds 2048) and were played at the start of "
              "a later one, in order, at most 64 ms late");
}

// More than two blocks' worth: each block is filled in turn, and the delay named is the longest.
TEST(ScriptFeed, ACrowdSpreadsOverAsManyBlocksAsItNeeds) {
    const std::vector<TimedEntry> s(5000, TimedEntry{});
    BlockStore store;
    ScriptFeed feed(s, store);
    std::vector<HDMIDIEvent> events;
    std::string error;
    std::vector<size_t> sizes;
    for (long start = 0; !feed.done(); start += 100) {
        events.clear();
        ASSERT_TRUE(feed.take(start, 100, events, error));
        sizes.push_back(events.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{2048, 2048, 904}));
    EXPECT_EQ(feed.carried(), 5000u - 2048u);
    EXPECT_EQ(feed.longestDelayFrames(), 200);
}

// A text change the store refuses stops the feed with the store's reason.
TEST(ScriptFeed, ARefusedLineRequestIsAnError) {
    std::vector<TimedEntry> s(1);
    s[0].kind = TimedEntry::kLine;
    s[0].line = 300;
    BlockStore store;
    ScriptFeed feed(s, store);
    std::vector<HDMIDIEvent> events;
    std::string error;
    EXPECT_FALSE(feed.take(0, 64, events, error));
    EXPECT_EQ(error, "line 300 is outside 0 to 127");
}

} // namespace
} // namespace zelvar::engine
