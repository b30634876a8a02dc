// The held-note monitor and the SDK mutex.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "talker/plugin/note_monitor.h"
#include "talker/plugin/sdk_mutex.h"

namespace {

using zelvar::LDMIDIEvent;
using zelvar::MIDINoteMonitor;

// Drains the monitor and returns the releases as key and identifier pairs, in the order they came
// out. A release is expected as status 144 with value 0, not as 128, and stamped with the position
// asked for.
std::vector<std::pair<int, float>> drain(MIDINoteMonitor& m, unsigned position = 7) {
    std::vector<LDMIDIEvent> out;
    m.getNotesOff(out, position);
    std::vector<std::pair<int, float>> keys;
    for (const auto& e : out) {
        EXPECT_EQ(e.status, 144);
        EXPECT_EQ(e.value, 0.0f);
        EXPECT_EQ(e.position, position);
        keys.emplace_back(e.key, e.id);
    }
    return keys;
}

TEST(NoteMonitor, TracksNotesByKeyAndIdentifier) {
    MIDINoteMonitor m;
    m.processMIDIEvent(144, 60, 100.0f, 1.0f);
    m.processMIDIEvent(144, 60, 90.0f, 2.0f);
    EXPECT_EQ(m.held(), 2u);
    // Key and identifier must both match, so of the two notes on key 60 only the one with
    // identifier 1 goes.
    m.processMIDIEvent(128, 60, 0.0f, 1.0f);
    m.processMIDIEvent(128, 61, 0.0f, 2.0f); // not held: nothing
    m.processMIDIEvent(176, 60, 0.0f, 2.0f); // not a note: nothing
    m.processMIDIEvent(144, 60, NAN, 2.0f);  // no number: nothing
    EXPECT_EQ(drain(m), (std::vector<std::pair<int, float>>{{60, 2.0f}}));
    EXPECT_TRUE(drain(m).empty()); // the second call has nothing left
}

TEST(NoteMonitor, ReleasesInKeyOrderAndMasksRecordKeys) {
    MIDINoteMonitor m;
    LDMIDIEvent a{144, 62, 1.0f, 1.0f, 0};
    // 188 is 128 + 60, so keeping the low seven bits leaves 60. It is sent after key 62 yet
    // expected first, which shows that releases follow the key and not the order of arrival.
    LDMIDIEvent b{144, 188, 1.0f, 5.0f, 0}; // key 188 is key 60
    m.processMIDIEvent(a);
    m.processMIDIEvent(b);
    EXPECT_EQ(drain(m), (std::vector<std::pair<int, float>>{{60, 5.0f}, {62, 1.0f}}));
}

TEST(NoteMonitor, NegativeValueReleasesOnlyThroughTheVector) {
    struct Row {
        int form; // 0 parts, 1 record, 2 vector
        size_t held;
    };
    // Each row starts with a fresh monitor holding one note, then sends the same negative value by
    // another route: 1 means the note is still held, 0 that it was released.
    for (const Row r : {Row{0, 1}, Row{1, 1}, Row{2, 0}}) {
        MIDINoteMonitor m;
        m.processMIDIEvent(144, 64, 1.0f, 3.0f);
        LDMIDIEvent e{144, 64, -1.0f, 3.0f, 0};
        std::vector<LDMIDIEvent> v{e};
        if (r.form == 0)
            m.processMIDIEvent(144, 64, -1.0f, 3.0f);
        else if (r.form == 1)
            m.processMIDIEvent(e);
        else
            m.processMIDIEvents(v);
        EXPECT_EQ(m.held(), r.held) << r.form;
    }
}

TEST(SdkMutex, LockExcludesOtherThreads) {
    zelvar::VIMOPluginSDK::Mutex mutex("talker");
    ASSERT_TRUE(mutex.isOk());
    EXPECT_EQ(mutex.name(), "talker");
    ASSERT_TRUE(mutex.lock());
    bool other = true;
    // Starts from true, so only a refused tryLock can make it false; the join comes before the
    // read, so the two threads never touch it at once.
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_FALSE(other);
    ASSERT_TRUE(mutex.unlock());
    std::thread([&] {
        other = mutex.tryLock();
        // The thread that took the lock gives it back before it ends, so the mutex is not
        // destroyed while held.
        if (other)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(other);
}

} // namespace
