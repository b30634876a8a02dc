// The Talker as a MIDI talker: a dictionary read by extension, the phoneme table it writes, and
// the note and controller stream it sends while lines are spoken, as the engine sees them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "talker/plugin/talker_plugin.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

std::string dictionary() {
    const std::string path = std::string(ZV_BUILD_DIR) + "/midi_talker_plugin_test." +
                             std::to_string(getpid()) + ".dict";
    std::ofstream(path) << ";;; words of the MIDI talker tests\nHELLO  HH AH0 - L OW1\n"
                           "LOVE  L AH1 V\nWORLD  W ER1 L D\n";
    return path;
}

// An event with its time in samples from the start of the run.
struct Timed {
    long at;
    sdk::HDMIDIEvent e;
};

struct Rig {
    explicit Rig(const std::string& init) {
        plugin = std::make_unique<acme::TalkerPlugin>(nullptr);
        ps = plugin->getPluginStruct();
        sdk::InitExRecord rec;
        rec.init = init.c_str();
        ps->dispatch(ps, sdk::kOpInitEx, &rec, nullptr);
        status = static_cast<int>(rec.result);
        sdk::DSPInfo dsp = sdk::DSPInfo::make(kRate, kBlock);
        ps->dispatch(ps, sdk::kOpSetDSPInfo, &dsp, nullptr);
        table = fresh(blocks::kPhonemeTableBlock);
        link(table.get());
        text = fresh(blocks::kLyricTextBlock);
        link(text.get());
    }
    static std::unique_ptr<RawBlock> fresh(int32_t type) {
        auto b = std::make_unique<RawBlock>();
        std::memset(b->bytes, 0, sizeof b->bytes);
        std::memcpy(b->bytes, &type, sizeof type);
        b->bytes[19] = 1;
        return b;
    }
    void link(RawBlock* b) {
        sdk::CustomDataLink l;
        l.setBlock(b);
        ps->dispatch(ps, sdk::kOpSetCustomDataLink, &l, nullptr);
    }
    void setText(const std::string& t) {
        auto* block = reinterpret_cast<blocks::LyrebindTData*>(text.get());
        block->setText(t);
        block->postRequest(blocks::kRequestTextEdited);
    }
    blocks::LyrebindPData* p() { return reinterpret_cast<blocks::LyrebindPData*>(table.get()); }
    // Plays `blocks` blocks, the events in the first; collects what the Talker sends.
    void play(int n, std::vector<sdk::HDMIDIEvent> events = {}) {
        for (int b = 0; b < n; ++b) {
            in->count = 0;
            if (b == 0)
                for (const auto& e : events)
                    in->push(e);
            float audio[kBlock];
            float* channels[1] = {audio};
            ps->process(ps, channels, kBlock, in.get(), out.get(), nullptr);
            for (uint64_t i = 0; i < out->size(); ++i)
                sent.push_back({now + out->events[i].offset, out->events[i]});
            now += kBlock;
        }
    }
    std::string dump(int line) {
        std::string s;
        const blocks::LyrebindPData* t = p();
        const int from = t->lineStarts[line];
        const int to = line + 1 < 128 ? t->lineStarts[line + 1] : t->count;
        for (int r = from; r < to; ++r)
            s += zelvar::phonemeCodeToString(t->records[r].code) +
                 std::to_string(t->records[r].syllable) + " ";
        return s;
    }

    std::unique_ptr<RawBlock> table, text;
    std::unique_ptr<acme::TalkerPlugin> plugin;
    sdk::PluginStruct* ps = nullptr;
    int status = 0;
    long now = 0;
    std::vector<Timed> sent;
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> out = std::make_unique<sdk::HDMIDIEvents>();
};

sdk::HDMIDIEvent key(int status, int note, float velocity, int offset = 0) {
    return {status, note, velocity, offset};
}

TEST(MidiTalkerPlugin, SpeaksALineAsPositionsAtItsSyllableTimes) {
    Rig rig("Midi|" + dictionary());
    ASSERT_EQ(rig.status, 1);
    rig.setText("hello world.\nlove");
    rig.play(1);
    // The table: every line's syllables and a closing pause numbered with its syllable count; the
    // reader's phrase ends (full stop, end of line) are syllables of their own.
    EXPECT_EQ(rig.dump(0), "h0 @0 l1 o1 U1 w2 @`2 l2 d2 #3 #4 #5 ");
    EXPECT_EQ(rig.dump(1), "l0 V0 v0 #1 #2 ");

    rig.sent.clear();
    const long start = rig.now + 10;
    rig.play(400, {key(sdk::kNoteOn, 48, 0.8f, 10), key(sdk::kController, 7, 0.25f, 20)});

    // Note 60 once, at the key's own sample; controller 7 passes on unchanged.
    int notes = 0, passed = 0;
    std::vector<std::pair<long, float>> positions; // each change of 1203
    float lowest = 1e9f, highest = -1e9f;
    for (const Timed& t : rig.sent) {
        // Before the key the Talker keeps the singer's controllers at rest: line 0, level 0.
        if (t.at < start) {
            EXPECT_EQ(t.e.status, sdk::kController);
            EXPECT_EQ(t.e.value, 0.0f);
            continue;
        }
        if (t.e.status == sdk::kNoteOn) {
            ++notes;
            EXPECT_EQ(t.e.number, 60);
            EXPECT_EQ(t.e.value, 0.5f);
            EXPECT_EQ(t.at, start);
        } else if (t.e.status == sdk::kController && t.e.number == 7) {
            ++passed;
            EXPECT_EQ(t.e.value, 0.25f);
        } else if (t.e.number == 1203 &&
                   (positions.empty() || positions.back().second != t.e.value)) {
            positions.push_back({t.at, t.e.value});
        } else if (t.e.number == 1201) {
            lowest = std::min(lowest, t.e.value);
            highest = std::max(highest, t.e.value);
        } else if (t.e.number == 1200) {
            EXPECT_EQ(t.e.value, 1.0f);
        }
    }
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(passed, 1);
    // Syllable times of "hello world." (worked by hand in the MIDI talker's own tests): each half
    // position starts at the first sample at or after its moment, give or take the one sample a
    // chunk's rounding adds.
    const double bounds[] = {0,        0.084375, 0.1125, 0.39885, 0.4943,
                             0.803225, 0.9062,   1.0625, 1.1146,  1.236475};
    ASSERT_EQ(positions.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(positions[i].second, 0.5f * static_cast<float>(i)) << i;
        const long due = start + static_cast<long>(std::ceil(bounds[i] * kRate - 1e-6));
        EXPECT_GE(positions[i].first, due) << i;
        EXPECT_LE(positions[i].first, due + 1) << i;
    }
    // Key 48 is 12 semitones under note 60; the intonation moves around it, by less than an octave.
    EXPECT_LT(lowest, highest - 1.0f);
    EXPECT_GT(lowest, -24.0f);
    EXPECT_LT(highest, 0.0f);

    // Released: the level falls to 0 within 5 ms, then note 60 ends; the next key speaks line 1.
    rig.sent.clear();
    const long released = rig.now;
    rig.play(2, {key(sdk::kNoteOff, 48, 0.0f)});
    long noteOff = -1;
    float lastLevel = 1.0f;
    for (const Timed& t : rig.sent) {
        if (t.e.status == sdk::kNoteOff && t.e.number == 60)
            noteOff = t.at;
        if (t.e.number == 1200) {
            EXPECT_LE(t.e.value, lastLevel);
            lastLevel = t.e.value;
        }
    }
    EXPECT_EQ(lastLevel, 0.0f);
    EXPECT_GT(noteOff, released);
    EXPECT_LE(noteOff, released + static_cast<long>(0.005 * kRate) + 64);

    rig.sent.clear();
    rig.play(1, {key(sdk::kNoteOn, 60, 0.8f)});
    ASSERT_FALSE(rig.sent.empty());
    EXPECT_EQ(rig.sent[0].e.status, sdk::kNoteOn);
    EXPECT_EQ(rig.sent[1].e.number, 1203);
    EXPECT_EQ(rig.sent[1].e.value, 256.0f);
    EXPECT_EQ(rig.sent[3].e.number, 1201);
}

TEST(MidiTalkerPlugin, LinesPastTheFourThousandRecordsAreLeftOutOfTheTableButStillSpoken) {
    Rig rig("Midi|" + dictionary());
    ASSERT_EQ(rig.status, 1);
    // 60 words of two syllables and five phonemes: 300 records, the end-of-line pause and the
    // closing pause, 302 a line. Thirteen lines fill 3,926 records; the fourteenth does not fit.
    std::string line;
    for (int w = 0; w < 60; ++w)
        line += "hello ";
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += line + "\n";
    std::memset(rig.p()->records, 0xEE, sizeof rig.p()->records);
    rig.setText(text);
    rig.play(1);
    const blocks::LyrebindPData* t = rig.p();
    EXPECT_EQ(t->count, 13 * 302);
    EXPECT_EQ(t->lineStarts[12], 12 * 302);
    for (int i = 13; i < 128; ++i)
        ASSERT_EQ(t->lineStarts[i], 13 * 302) << i;
    EXPECT_EQ(t->records[13 * 302 - 1].code, zelvar::makePhonemeCode("#"));
    for (int r = 13 * 302; r < blocks::LyrebindPData::kMaxRecords; ++r)
        ASSERT_EQ(t->records[r].code, static_cast<int32_t>(0xEEEEEEEE)) << r;

    // Line 14 still speaks: its positions name it.
    rig.setText("love\n" + text);
    rig.play(1, {key(sdk::kController, 2, 14.0f / 127.0f)});
    rig.sent.clear();
    rig.play(1, {key(sdk::kNoteOn, 60, 1.0f)});
    ASSERT_GE(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1].e.number, 1203);
    EXPECT_EQ(rig.sent[1].e.value, 14.0f * 256.0f);
}

TEST(MidiTalkerPlugin, ALineOfMoreSyllablesThanALineHoldsIsSpokenToItsLastPhraseEnd) {
    Rig rig("Midi|" + dictionary());
    ASSERT_EQ(rig.status, 1);
    // "hello," is three syllables (h@, loU and the comma's phrase end); the reader keeps 127 of
    // the 210: 42 whole words and the first syllable of the 43rd, so the end of the line is lost.
    std::string line;
    for (int w = 0; w < 70; ++w)
        line += "hello, ";
    rig.setText(line);
    rig.play(1);
    const blocks::LyrebindPData* t = rig.p();
    EXPECT_EQ(t->count, 42 * 6 + 2 + 1);
    EXPECT_EQ(t->records[t->count - 1].syllable, 127);
    EXPECT_EQ(t->records[t->count - 2].syllable, 126);

    // Timed up to the 42nd comma (syllable 125): the position ends on its release.
    rig.sent.clear();
    rig.play(8000, {key(sdk::kNoteOn, 60, 1.0f)}); // 42.7 s
    float last = -1;
    for (const Timed& e : rig.sent)
        if (e.e.number == 1203) {
            EXPECT_GE(e.e.value, last);
            last = e.e.value;
        }
    EXPECT_EQ(last, 125.5f);
}

TEST(MidiTalkerPlugin, ALineLongerThanTheWholeTableWritesNothingPastIt) {
    Rig rig("Midi|" + dictionary());
    ASSERT_EQ(rig.status, 1);
    std::memset(rig.p()->records, 0xEE, sizeof rig.p()->records);
    // One line of 4,000 phonemes: with its pause it needs 4,001 records.
    zelvar::PhonemeSyllables huge(
        40, zelvar::PhonemeSyllable(100, zelvar::phoneme_t(zelvar::makePhonemeCode("a"))));
    rig.plugin->regenPhonemeDB({huge, {{zelvar::phoneme_t(zelvar::makePhonemeCode("b"))}}});
    EXPECT_EQ(rig.p()->count, 0);
    EXPECT_EQ(rig.p()->lineStarts[1], 0);
    EXPECT_EQ(rig.p()->records[0].code, static_cast<int32_t>(0xEEEEEEEE));
    EXPECT_EQ(rig.p()->records[3999].code, static_cast<int32_t>(0xEEEEEEEE));
}

TEST(MidiTalkerPlugin, UnreadableDictionaryGivesElevenAndASilentTalker) {
    for (const std::string path : {"/no/such/dictionary", "/tmp", "", "/no/such/words.da"}) {
        Rig rig("Speech|" + path);
        EXPECT_EQ(rig.status, 11) << path;
        EXPECT_TRUE(rig.plugin->midiTalkerMode());
        EXPECT_FALSE(rig.plugin->hasVoice());
        rig.setText("hello");
        rig.play(2, {key(sdk::kNoteOn, 60, 1.0f), key(sdk::kController, 7, 0.5f)});
        EXPECT_TRUE(rig.sent.empty()) << path;
        EXPECT_EQ(rig.p()->count, 0);
    }
}

} // namespace
