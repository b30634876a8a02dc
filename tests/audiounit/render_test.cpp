// Rendering: the MIDI ring, sorting, Reset's controllers, the transport record, the two
// render opcodes, MIDI output and the channel table.
#include "au_fixture.h"

#include "audiounit/sync_info.h"

#include <atomic>
#include <limits>
#include <thread>

namespace au_test {
namespace {

using Calls = std::vector<std::string>;

// Both helpers read what the recording engine kept from its latest render, opcode 15 or 31 alike.
// The next render overwrites it, so a test has to read before it renders again.
class RenderTest : public BridgeTest {
protected:
    zelvar::SyncInfo lastSync() {
        zelvar::SyncInfo s;
        te<void (*)(zelvar::SyncInfo*)>("te_last_sync")(&s);
        return s;
    }
    std::vector<zelvar::MIDIEvent> lastInput() {
        std::vector<zelvar::MIDIEvent> e(2048);
        // The engine returns its full event count but copies no more than the room given. 2048 is
        // twice the largest block these tests expect, so the resize cuts the vector down and does
        // not pad it with blank events.
        const int n = te<int (*)(zelvar::MIDIEvent*, int)>("te_last_input")(e.data(), 2048);
        e.resize(static_cast<size_t>(n));
        return e;
    }
};

TEST_F(RenderTest, TheRingHolds1023EventsAndRefusesTheNextWithALine) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    // No render runs in between, so nothing drains the ring. The 1024th call still returns noErr;
    // the refusal shows up as a log line and not as a status.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(u->midi(0x90, 60, static_cast<uint8_t>(i % 128), 0), noErr);
    EXPECT_EQ(logLines("E:", "MIDI QUEUE ERROR").size(), 1u);
    ASSERT_EQ(u->render(64), noErr);
    const auto in = lastInput();
    ASSERT_EQ(in.size(), 1023u);
    // Nothing unread was overwritten: the first and the last accepted are both there.
    EXPECT_EQ(in.front().data2, 0);
    // The last accepted event is i = 1022, which gives 126. Had the refused one (i = 1023)
    // replaced it, this would read 127.
    EXPECT_EQ(in.back().data2, 1022 % 128);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_TRUE(lastInput().empty());
}

TEST_F(RenderTest, EventsAreSortedByFrameKeepingArrivalOrder) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    // Arrival order is frame 10, 5, 5. The two at frame 5 must stay 0x92 before 0x83, so a sort
    // that broke ties by status byte would fail here.
    u->midi(0x91, 1, 10, 10);
    u->midi(0x92, 2, 20, 5);
    u->midi(0x83, 3, 30, 5);
    ASSERT_EQ(u->render(64), noErr);
    const auto in = lastInput();
    ASSERT_EQ(in.size(), 3u);
    const uint8_t status[] = {0x92, 0x83, 0x91};
    const int32_t frames[] = {5, 5, 10};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in[i].status, status[i]);
        EXPECT_EQ(in[i].deltaFrames, frames[i]);
        EXPECT_EQ(in[i].zero3, 0);
    }
}

TEST_F(RenderTest, ResetSendsStopAndDeliversSixtyFourControllersNextBlock) {
    for (const char* version : {"1056", "1025"}) {
        // The unit asks for the version when it opens, so this has to come before openInitialized.
        // "1025" switches the compatibility mode on, "1056" leaves it off.
        te<void (*)(const char*)>("te_set_version")(version);
        installPreferences();
        auto u = openInitialized();
        ASSERT_TRUE(u);
        u->midi(0x90, 60, 100, 3); // queued before the reset: discarded
        clearCalls();
        ASSERT_EQ(u->reset(), noErr);
        // The engine hears the stop at once, inside reset. The controllers wait for the next
        // render, which is why no render call is logged yet.
        EXPECT_EQ(calls(), (Calls{"12", "13 0"}));
        u->midi(0x90, 62, 100, 7); // after the reset: delivered after the controllers
        ASSERT_EQ(u->render(64), noErr);
        const auto in = lastInput();
        ASSERT_EQ(in.size(), 65u) << version;
        const bool compat = std::string(version) == "1025";
        for (int i = 0; i < 64; ++i) {
            // Four controllers, 64 to 67, go to each of 16 channels in turn. For i = 37 that is
            // channel 9 and controller 65, so status 0xB9, or plain 0xB0 in compatibility mode.
            const int channel = i / 4;
            EXPECT_EQ(in[i].status, compat ? 0xB0 : 0xB0 + channel) << version << " " << i;
            EXPECT_EQ(in[i].data1, 64 + i % 4);
            EXPECT_EQ(in[i].data2, 0);
            EXPECT_EQ(in[i].deltaFrames, 0);
        }
        // Index 64 is the note queued after the reset. Note 60 is gone, which also explains the
        // total of 65.
        EXPECT_EQ(in[64].data1, 62);
        EXPECT_EQ(in[64].status, 0x90);
    }
}

TEST_F(RenderTest, ABlockKeepsTheFirst1024EventsAfterSortingAndSaysHowManyCame) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->reset(), noErr); // 64 controllers at frame 0 for the next block
    // Exactly as many notes as the ring holds, queued with frames falling from 1023 to 1, so the
    // block is in order only if it was sorted. The frames run far past the 64 rendered and are
    // delivered all the same.
    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ(u->midi(0x90, 60, 1, static_cast<uint32_t>(1023 - i)), noErr);
    ASSERT_EQ(u->render(64), noErr);
    // 64 controllers plus 1023 notes make 1087, counted before the block is cut to 1024.
    EXPECT_EQ(logLines("I:", "Large number of MIDI Events : 1087").size(), 1u);
    const auto in = lastInput();
    ASSERT_EQ(in.size(), 1024u);
    EXPECT_EQ(in[63].status, 0xBF); // the controllers sort first (frame 0)
    EXPECT_EQ(in[64].deltaFrames, 1);
    // The controllers leave room for 960 notes. Index i holds frame i - 63, so index 1023 holds
    // frame 960.
    EXPECT_EQ(in[1023].deltaFrames, 960); // frames 961 to 1023 did not fit
}

// A host may reset from its own thread while its render thread runs and its MIDI thread
// queues notes: no note may reach the engine twice.
TEST_F(RenderTest, ResetRacingRenderNeverDeliversANoteTwice) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    constexpr int kNotes = 16384; // numbered in the two data bytes
    // The window is narrow: a few rounds make a fault show nearly every run.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> done{false};
        std::thread midi([&] {
            for (int n = 0; n < kNotes; ++n) {
                // The low seven bits go in data1 and the high seven in data2. Note 300 is sent as
                // 44 and 2, and 44 | (2 << 7) gives 300 again below.
                u->midi(0x90, static_cast<uint8_t>(n & 0x7F), static_cast<uint8_t>(n >> 7), 0);
                if (n % 16 == 0)
                    std::this_thread::yield();
            }
            done = true;
        });
        std::thread resets([&] {
            while (!done) {
                u->reset();
                std::this_thread::yield();
            }
        });
        std::vector<int> seen(kNotes, 0);
        int renders = 0;
        // The MIDI thread may finish before this loop starts, so at least three renders are
        // forced.
        while (!done || renders < 3) {
            // This must stay an EXPECT. A failed ASSERT would return from the test while both
            // threads are still joinable, and destroying them would end the program.
            EXPECT_EQ(u->render(64), noErr);
            ++renders;
            // The status filter skips the controllers that the resets put into the block.
            for (const zelvar::MIDIEvent& e : lastInput())
                if (e.status == 0x90)
                    ++seen[static_cast<size_t>(e.data1 | (e.data2 << 7))];
        }
        midi.join();
        resets.join();
        // Notes still queued leave here uncounted. Carried into the next round, they would share
        // numbers with its notes and look like second deliveries.
        ASSERT_EQ(u->render(64), noErr); // the last reset's flush
        // At most one, not exactly one: a reset discards queued notes, so some numbers may not
        // arrive at all.
        for (int n = 0; n < kNotes; ++n)
            ASSERT_LE(seen[static_cast<size_t>(n)], 1) << "note " << n << " delivered twice";
    }
}

TEST_F(RenderTest, ChannelPointersAreFilledByTheEngine) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->render(128), noErr);
    EXPECT_EQ(te<int (*)()>("te_last_channels")(), 2);
    // The engine fills channel c with c + 1, so swapped or shared buffers would show.
    EXPECT_EQ(u->output()[0], std::vector<float>(128, 1.0f));
    EXPECT_EQ(u->output()[1], std::vector<float>(128, 2.0f));
}

TEST_F(RenderTest, MidiOutputGoesOutOnePacketPerEventWithItsLength) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->listenToMidiOutput(), noErr);
    // MIDI 1.0: 0xF2 song position 3 bytes, 0xF8 clock 1, 0xC5 program change 2, 0x93 note 3;
    // a data byte first is sent as 3.
    struct Case {
        uint8_t status;
        size_t length;
    };
    const Case cases[] = {{0xF2, 3}, {0xF8, 1}, {0xC5, 2}, {0x93, 3}, {0xF1, 2},
                          {0xE0, 3}, {0xD1, 2}, {0xFF, 1}, {0x45, 3}};
    std::vector<zelvar::MIDIEvent> out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        zelvar::MIDIEvent e{};
        e.status = cases[i].status;
        e.data1 = 11;
        e.data2 = 22;
        e.deltaFrames = static_cast<int32_t>(i);
        out.push_back(e);
    }
    // From here opcode 31 answers with these events instead of echoing its input. Their frames 0
    // to 8 come back as the packets' time stamps.
    te<void (*)(const zelvar::MIDIEvent*, int)>("te_set_output")(out.data(),
                                                                 static_cast<int>(out.size()));
    ASSERT_EQ(u->render(64), noErr);
    ASSERT_EQ(u->midiOut.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(u->midiOut[i].bytes.size(), cases[i].length) << std::hex << int(cases[i].status);
        EXPECT_EQ(u->midiOut[i].bytes[0], cases[i].status);
        EXPECT_EQ(u->midiOut[i].timeStamp, i);
        EXPECT_EQ(u->midiOut[i].packetsInList, 1u);
    }
    // The block is emptied after every render.
    u->midiOut.clear();
    // A count of 0 keeps the override on with an empty list, so the engine reports no output.
    te<void (*)(const zelvar::MIDIEvent*, int)>("te_set_output")(nullptr, 0);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_TRUE(u->midiOut.empty());
}

TEST_F(RenderTest, EngineBefore1056GetsNoOutputBlock) {
    te<void (*)(const char*)>("te_set_version")("1055");
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->listenToMidiOutput(), noErr);
    // Opcode 31 would echo this note as MIDI output. Opcode 15 has no output block, so the
    // listener must get nothing.
    u->midi(0x90, 60, 100, 0);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_EQ(callsOf({15, 31}), Calls{"15 frames=64"});
    EXPECT_TRUE(u->midiOut.empty());
}

TEST_F(RenderTest, BarStartIsCorrectedOnceWithTwoWarnings) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    aukit::HostTransport t;
    t.beat = 8;
    t.downBeat = 0; // the host claims bar 0 while 8 quarters in
    t.playing = true;
    ASSERT_EQ(u->setTransport(&t), noErr);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_EQ(lastSync().barStartPos, 8.0);
    EXPECT_EQ(lastSync().playing, 1);
    EXPECT_EQ(lastSync().tempo, 120.0);
    // The same wrong bar start is sent again, yet each message below may appear just once.
    ASSERT_EQ(u->render(64), noErr);
    const auto first = logLines("E:", "barStartPos is set but is NOT RIGHT!");
    ASSERT_EQ(first.size(), 1u);
    const auto second = logLines("E:", "in more details, sync.ppqPos:");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], "in more details, sync.ppqPos:8 and sync.barStartPos:0");
    // The unit was given a pointer to t, so these changes reach the next render without another
    // setTransport; t must outlive the renders that use it. Bars round down, not towards zero:
    // beat -3 lies in the bar that starts at -4.
    t.beat = -3;
    t.downBeat = 0;
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_EQ(lastSync().barStartPos, -4.0);
    EXPECT_TRUE(logLines("E:", "negative barStartPos").empty()) << "warned once per unit";
}

TEST_F(RenderTest, WithoutMusicalTimeTheBarStartsOnWholeBarsOfFour) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    aukit::HostTransport t;
    t.hasMusicalTime = false;
    // With bars of four quarters, beat 9.5 lies in the bar that starts at 8.
    t.beat = 9.5;
    t.tempo = 90;
    ASSERT_EQ(u->setTransport(&t), noErr);
    ASSERT_EQ(u->render(64), noErr);
    const zelvar::SyncInfo s = lastSync();
    EXPECT_EQ(s.barStartPos, 8.0);
    EXPECT_EQ(s.ppqPos, 9.5);
    EXPECT_EQ(s.tempo, 90.0);
    EXPECT_EQ(s.blockFrames, 64);
    EXPECT_EQ(s.sampleRate, 44100.0);
}

TEST_F(RenderTest, TimeSignatureOfZeroIsHarmless) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    aukit::HostTransport t;
    t.beat = 9.5;
    t.downBeat = 0;
    t.playing = true;
    // With a usable 4/4 signature, beat 9.5 against a bar start of 0 would be corrected to 8. With
    // 0/0, 4/0 and then a NaN numerator there is no bar length to correct by, so neither a
    // correction nor a warning is expected.
    t.numerator = 0;
    t.denominator = 0;
    ASSERT_EQ(u->setTransport(&t), noErr);
    ASSERT_EQ(u->render(64), noErr);
    t.numerator = 4;
    ASSERT_EQ(u->render(64), noErr); // 4/0: an infinite bar
    t.numerator = std::numeric_limits<float>::quiet_NaN();
    t.denominator = 4;
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_TRUE(logLines("E:", "barStartPos").empty());
    EXPECT_EQ(lastSync().barStartPos, 0.0) << "the host's bar start is kept";
    // One engine call for each of the three renders: a bad signature does not make the unit skip a
    // block.
    EXPECT_EQ(callsOf({31}).size(), 3u);
}

TEST_F(RenderTest, WithoutEngineTheUnitRendersSilence) {
    writePreference(kProductDomain, "base_dir", dataDir); // no engine path
    auto u = openInitialized();
    ASSERT_TRUE(u);
    u->midi(0x90, 60, 100, 0);
    ASSERT_EQ(u->render(64), noErr);
    for (const auto& channel : u->output())
        EXPECT_EQ(channel, std::vector<float>(64, 0.0f));
}

TEST_F(RenderTest, ChannelCapabilitiesAndLayouts) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    AUChannelInfo info[4] = {};
    // The size goes in as the room available and comes back as the bytes written. Of the four
    // entries offered, one is filled.
    uint32_t size = sizeof info;
    ASSERT_EQ(u->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                             info, size),
              noErr);
    ASSERT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_EQ(info[0].inChannels, 0);
    EXPECT_EQ(info[0].outChannels, 2);
    // Stereo only in this build: no layout tags, no layout.
    uint32_t tagsSize = 0;
    bool writable = true;
    EXPECT_EQ(u->getPropertyInfo(kAudioUnitProperty_SupportedChannelLayoutTags,
                                 kAudioUnitScope_Output, 0, tagsSize, writable),
              kAudioUnitErr_InvalidProperty);
    // It starts at 1 so that the 0 checked below must have been written by the call.
    double latency = 1;
    size = sizeof latency;
    ASSERT_EQ(u->getProperty(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, size),
              noErr);
    EXPECT_EQ(latency, 0.0);
}

TEST_F(RenderTest, MidiFromAnotherThreadWhileRenderingLosesNothingSilently) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    // Far more events than the ring holds, so some may be refused if the renders fall behind.
    constexpr int kEvents = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents; ++i)
            u->midi(0x90, static_cast<uint8_t>(i % 128), 1, 0);
        done = true;
    });
    size_t delivered = 0;
    while (!done) {
        u->render(64);
        delivered += lastInput().size();
    }
    producer.join();
    // After the join no event can be added, so this render takes what the loop left in the ring.
    // That is at most 1023 events, which fit in one block.
    u->render(64);
    delivered += lastInput().size();
    const size_t refused = logLines("E:", "MIDI QUEUE ERROR").size();
    // Nothing resets the unit here, so an event is either delivered or refused with its own log
    // line: 19990 delivered would need 10 lines.
    EXPECT_EQ(delivered + refused, static_cast<size_t>(kEvents));
}

} // namespace
} // namespace au_test
