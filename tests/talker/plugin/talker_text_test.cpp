// The Talker's side of the shared blocks: linking, the editor's requests, conversion of the lines,
// the two snapshots behind controller 119, and the phoneme table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "talker/plugin/talker_plugin.h"
#include "tests/talker/plugin/recording_voice.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using talker_test::voiceLog;

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

struct Rig {
    explicit Rig(const std::string& init = "Gravel|") {
        voiceLog().clear();
        plugin = std::make_unique<acme::TalkerPlugin>(nullptr, talker_test::buildRecordingVoice);
        ps = plugin->getPluginStruct();
        sdk::InitExRecord rec;
        rec.init = init.c_str();
        ps->dispatch(ps, sdk::kOpInitEx, &rec, nullptr);
        status = static_cast<int>(rec.result);
        sdk::DSPInfo dsp = sdk::DSPInfo::make(48000, 256);
        ps->dispatch(ps, sdk::kOpSetDSPInfo, &dsp, nullptr);
    }
    static std::unique_ptr<RawBlock> block(int32_t type, bool fresh) {
        auto b = std::make_unique<RawBlock>();
        std::memset(b->bytes, 0, sizeof b->bytes);
        std::memcpy(b->bytes, &type, sizeof type);
        b->bytes[19] = fresh;
        return b;
    }
    // A block that lives as long as the rig (the engine's blocks outlive every instance).
    RawBlock* own(int32_t type, bool fresh) {
        owned.push_back(block(type, fresh));
        return owned.back().get();
    }
    void link(RawBlock* b) {
        sdk::CustomDataLink l;
        l.setBlock(b);
        ps->dispatch(ps, sdk::kOpSetCustomDataLink, &l, nullptr);
    }
    void process(std::vector<sdk::HDMIDIEvent> events = {}) {
        in->count = 0;
        for (const auto& e : events)
            in->push(e);
        std::vector<float> audio(64);
        float* channels[1] = {audio.data()};
        ps->process(ps, channels, 64, in.get(), out.get(), nullptr);
    }
    static blocks::LyrebindTData* text(RawBlock* b) {
        return reinterpret_cast<blocks::LyrebindTData*>(b);
    }

    std::vector<std::unique_ptr<RawBlock>> owned; // destroyed after the plugin
    std::unique_ptr<acme::TalkerPlugin> plugin;
    sdk::PluginStruct* ps = nullptr;
    int status = 0;
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> out = std::make_unique<sdk::HDMIDIEvents>();
};

sdk::HDMIDIEvent restore() {
    return {176, 119, 1.0f, 0};
}

TEST(TalkerText, LinkingAFreshBlockInitialisesIt) {
    Rig rig;
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    std::memset(raw->bytes + 32, 'x', 100); // left over, to be cleared
    rig.link(raw);
    blocks::LyrebindTData* t = Rig::text(raw);
    EXPECT_EQ(t->header.type, blocks::kLyricTextBlock);
    EXPECT_EQ(t->header.version, 1738);
    EXPECT_EQ(t->header.fresh, 0);
    EXPECT_EQ(t->header.kind, 2);
    EXPECT_EQ(t->header.size, 32); // the empty text's length + 32, after the link's update
    EXPECT_EQ(t->header.changeCounter, 1);
    EXPECT_EQ(t->highlightLine, -1);
    EXPECT_EQ(t->highlightStart, -1);
    EXPECT_EQ(t->highlightEnd, -1);
    EXPECT_EQ(t->text[0], 0);
    EXPECT_EQ(t->text[99], 0);
    EXPECT_EQ(voiceLog().conversions.size(), 0u); // an empty text converts nothing

    RawBlock* table = rig.own(blocks::kPhonemeTableBlock, true);
    std::memset(table->bytes + 32, 0x55, 64);
    rig.link(table);
    auto* p = reinterpret_cast<blocks::LyrebindPData*>(table);
    EXPECT_EQ(p->header.size, 32768);
    EXPECT_EQ(p->header.version, 1738);
    EXPECT_EQ(p->header.fresh, 0);
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->records[0].code, 0);
}

TEST(TalkerText, OnlyAFreshBlockThatIsNotKeptIsInitialised) {
    struct Row {
        const char* name;
        int32_t type;
        bool fresh, kept;
        bool initialised;
    };
    const Row rows[] = {
        {"FreshTable", blocks::kPhonemeTableBlock, true, false, true},
        {"KeptTable", blocks::kPhonemeTableBlock, true, true, false},
        {"OldTable", blocks::kPhonemeTableBlock, false, false, false},
        {"OldText", blocks::kLyricTextBlock, false, false, false},
        {"OtherType", blocks::kPhoneticTextBlock, true, false, false},
    };
    for (const Row& r : rows) {
        Rig rig;
        RawBlock* raw = rig.own(r.type, r.fresh);
        raw->bytes[17] = r.kept;
        std::memcpy(raw->bytes + 32, "left\nover", 10); // text, or the first records
        rig.link(raw);
        int32_t version;
        std::memcpy(&version, raw->bytes + 8, sizeof version);
        EXPECT_EQ(version, r.initialised ? 1738 : 0) << r.name;
        EXPECT_EQ(raw->bytes[32] == 0, r.initialised) << r.name;
        if (r.type == blocks::kLyricTextBlock) {
            // Held as it is, and its text converted at once.
            ASSERT_EQ(voiceLog().texts.size(), 128u) << r.name;
            EXPECT_EQ(voiceLog().texts[1], "over") << r.name;
        } else if (r.type == blocks::kPhoneticTextBlock) {
            EXPECT_EQ(raw->bytes[19], 1) << r.name; // not touched at all
        }
    }
}

TEST(TalkerText, KeptTextSurvivesTheInstanceAndIsConvertedAtOnce) {
    auto block = Rig::block(blocks::kLyricTextBlock, true);
    RawBlock* raw = block.get();
    {
        Rig first;
        first.link(raw);
        Rig::text(raw)->setText("one\ntwo");
        Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
        first.process();
    }
    EXPECT_EQ(Rig::text(raw)->header.kept, 1);
    Rig::text(raw)->header.fresh = 1; // even a block marked fresh keeps a kept text
    Rig second;
    second.link(raw);
    EXPECT_EQ(Rig::text(raw)->header.kept, 0);
    EXPECT_STREQ(Rig::text(raw)->text, "one\ntwo");
    ASSERT_EQ(voiceLog().texts.size(), 128u);
    EXPECT_EQ(voiceLog().texts[1], "two");
}

TEST(TalkerText, RequestWords) {
    struct Row {
        const char* name;
        int32_t request;
        uint8_t requested;
        int32_t wordAfter;
        bool converted;
        int pendingLine, startLine;
    };
    const Row rows[] = {
        {"GoToLineAndMakeItStart", 6, 5, 0, false, 5, 5},
        {"EditedAndGoTo", 3, 9, 0, true, 9, 0}, // the edit is not lost to the jump
        {"EditedOnly", 1, 9, 0, true, 0, 0},
        {"RequestedLineThatIsNoLine", 2, 200, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        Rig rig;
        RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
        rig.link(raw);
        blocks::LyrebindTData* t = Rig::text(raw);
        t->setText("a\nb");
        voiceLog().conversions.clear();
        t->requestedLine = r.requested;
        t->request = r.request;
        rig.process();
        EXPECT_EQ(t->request, r.wordAfter) << r.name;
        EXPECT_EQ(!voiceLog().conversions.empty(), r.converted) << r.name;
        EXPECT_EQ(rig.plugin->pendingLine(), r.pendingLine) << r.name;
        EXPECT_EQ(rig.plugin->startLine(), r.startLine) << r.name;
        EXPECT_EQ(t->reload, r.converted ? 1 : 0) << r.name;
    }
}

TEST(TalkerText, EveryLineIsConvertedAndLinesPast128AreIgnored) {
    Rig rig;
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    std::string text;
    for (int i = 0; i < 130; ++i) {
        text += 'l'; // appended piece by piece: GCC 12 at -O3 mistakes "l" + ... for an overlap
        text += std::to_string(i);
        text += "\r\n";
    }
    Rig::text(raw)->setText(text);
    Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
    voiceLog().calls.clear();
    rig.process();
    ASSERT_EQ(voiceLog().texts.size(), 128u);
    EXPECT_EQ(voiceLog().texts[0], "l0");
    EXPECT_EQ(voiceLog().texts[127], "l127");
    for (int c : voiceLog().conversions)
        EXPECT_EQ(c, 1);
    EXPECT_EQ(voiceLog().calls.front(), "text");
    EXPECT_EQ(Rig::text(raw)->header.size, static_cast<int32_t>(text.size() + 32));

    // A shorter text converts the lines it no longer has as empty lines.
    Rig::text(raw)->setText("only");
    Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
    rig.process();
    EXPECT_EQ(voiceLog().texts[0], "only");
    EXPECT_EQ(voiceLog().texts[1], "");
    EXPECT_EQ(voiceLog().texts[127], "");
}

TEST(TalkerText, TextWithoutItsNulIsReadOnlyToTheEndOfTheTextArea) {
    Rig rig;
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    blocks::LyrebindTData* t = Rig::text(raw);
    std::memset(t->text, 'a', sizeof t->text);
    std::memset(raw->bytes + 32 + sizeof t->text, 'b', 457); // no NUL anywhere after it either
    t->postRequest(blocks::kRequestTextEdited);
    rig.process();
    EXPECT_EQ(t->header.size, 32256 + 32);
    ASSERT_EQ(voiceLog().texts.size(), 128u);
    EXPECT_EQ(voiceLog().texts[0], std::string(32256, 'a'));
}

TEST(TalkerText, EmptyTextKeepsItsRequestAndCountsEveryBlock) {
    Rig rig;
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    blocks::LyrebindTData* t = Rig::text(raw);
    const int32_t before = t->header.changeCounter;
    t->postRequest(blocks::kRequestTextEdited);
    rig.process();
    rig.process();
    rig.process();
    EXPECT_EQ(t->request, 1);
    EXPECT_EQ(t->header.changeCounter, before + 3);
    EXPECT_TRUE(voiceLog().conversions.empty());
}

TEST(TalkerText, ControllerOneNineteenSwitchesBetweenTheLastTwoTexts) {
    Rig rig;
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    blocks::LyrebindTData* t = Rig::text(raw);
    auto edit = [&](const char* s) {
        t->setText(s);
        t->postRequest(blocks::kRequestTextEdited);
        rig.process();
    };
    edit("first");
    EXPECT_TRUE(rig.plugin->snapshot(1).valid);
    EXPECT_FALSE(rig.plugin->snapshot(0).valid);
    rig.process({restore()}); // nothing older yet
    EXPECT_STREQ(t->text, "first");

    edit("second");
    EXPECT_TRUE(rig.plugin->snapshot(1).older);
    t->reload = 0;
    rig.process({restore()});
    EXPECT_STREQ(t->text, "first");
    EXPECT_EQ(t->reload, 1);
    EXPECT_EQ(voiceLog().texts[0], "first");
    rig.process({restore()});
    EXPECT_STREQ(t->text, "second");
    EXPECT_EQ(voiceLog().texts[0], "second");
    rig.process({{176, 119, 0.4f, 0}}); // below 0.5: no restore
    EXPECT_STREQ(t->text, "second");

    // Converting the same text again takes no new snapshot.
    edit("second");
    rig.process({restore()});
    EXPECT_STREQ(t->text, "first");
}

TEST(TalkerText, SecondLyricBlockIsCopiedIntoTheFirst) {
    Rig rig;
    RawBlock* a = rig.own(blocks::kLyricTextBlock, true);
    RawBlock* b = rig.own(blocks::kLyricTextBlock, false);
    rig.link(a);
    Rig::text(b)->setText("from b");
    rig.link(b);
    EXPECT_STREQ(Rig::text(a)->text, "from b");
    EXPECT_EQ(voiceLog().texts[0], "from b");
    rig.link(a); // linking the held block again copies nothing onto itself
    EXPECT_STREQ(Rig::text(a)->text, "from b");
}

// --- the phoneme table ---------------------------------------------------------------------------

zelvar::phoneme_t ph(const char* s, uint8_t subtype = 0, int8_t accent = 0) {
    zelvar::phoneme_t p(zelvar::makePhonemeCode(s));
    p.subtype = subtype;
    p.accent = accent;
    return p;
}

struct TableRig : Rig {
    explicit TableRig(const std::string& init = "Gravel|") : Rig(init) {
        table = own(blocks::kPhonemeTableBlock, true);
        link(table);
    }
    blocks::LyrebindPData* p() { return reinterpret_cast<blocks::LyrebindPData*>(table); }
    std::string dump() {
        std::string s;
        for (int i = 0; i < p()->count; ++i) {
            const blocks::Phoneme& r = p()->records[i];
            s += zelvar::phonemeCodeToString(r.code) + std::to_string(r.syllable) + " ";
        }
        return s;
    }
    RawBlock* table = nullptr;
};

TEST(TalkerTable, RecordsCarryTheirSyllableAndEachLineEndsInAPause) {
    TableRig rig;
    const std::vector<zelvar::PhonemeSyllables> lines = {
        {{ph("h"), ph("@", 64)}, {ph("l"), ph("o", 128, 25), ph("U")}},
        {},
        {{ph("A", 8)}},
    };
    rig.plugin->regenPhonemeDB(lines);
    EXPECT_EQ(rig.dump(), "h0 @0 l1 o1 U1 #2 A0 #1 ");
    const blocks::LyrebindPData* p = rig.p();
    EXPECT_EQ(p->count, 8);
    EXPECT_EQ(p->lineStarts[0], 0);
    EXPECT_EQ(p->lineStarts[1], 6); // the empty line starts where the next one does
    EXPECT_EQ(p->lineStarts[2], 6);
    for (int i = 3; i < 128; ++i)
        EXPECT_EQ(p->lineStarts[i], 8);
    EXPECT_EQ(p->records[3].subtype, 128);
    EXPECT_EQ(p->records[3].accent, 25);
    EXPECT_EQ(p->records[5].code, zelvar::makePhonemeCode("#"));
    EXPECT_EQ(p->records[5].subtype, 0);
}

TEST(TalkerTable, NeverWritesPastFourThousandRecords) {
    TableRig rig;
    // 3 lines of 1,500 phonemes: the third does not fit whole and is left out with every later
    // line.
    zelvar::PhonemeSyllables big(300, zelvar::PhonemeSyllable(5, ph("a")));
    std::vector<zelvar::PhonemeSyllables> lines = {big, big, big, {{ph("b")}}};
    rig.p()->records[3002].code = 0x12345678;
    const uint8_t before = reinterpret_cast<uint8_t*>(rig.p())[32032];
    rig.plugin->regenPhonemeDB(lines);
    const blocks::LyrebindPData* p = rig.p();
    EXPECT_EQ(p->count, 3002);
    EXPECT_EQ(p->lineStarts[1], 1501);
    EXPECT_EQ(p->lineStarts[2], 3002);
    EXPECT_EQ(p->lineStarts[3], 3002);
    EXPECT_EQ(p->lineStarts[127], 3002);
    EXPECT_EQ(p->records[3002].code, 0x12345678);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p)[32032], before);
}

// A small English dictionary; its first line is never matched by the reader's search, so it is a
// comment. One file per process: tests run in parallel processes.
std::string englishDictionary() {
    const std::string path = std::string(ZV_BUILD_DIR) + "/talker_text_test_dictionary." +
                             std::to_string(getpid()) + ".txt";
    std::ofstream(path) << ";;; Talker test words\nHELLO  HH AH0 - L OW1\nWORLD  W ER1 L D\n";
    return path;
}

TEST(TalkerTable, MidiTalkerParsesEveryLineAndWritesItsSyllables) {
    TableRig rig("Midi|" + englishDictionary());
    ASSERT_EQ(rig.status, 1);
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    Rig::text(raw)->setText("hello world\n\nworld");
    Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
    voiceLog().calls.clear();
    rig.process();

    // Lines 0 to 2 carry the reader's syllables (each line ends in the reader's end-of-line pause,
    // an empty line included); lines 3 to 127 are converted empty, with no syllables.
    ASSERT_EQ(voiceLog().counts.size(), 128u);
    EXPECT_EQ(voiceLog().texts[0], "hello world");
    EXPECT_EQ(voiceLog().counts[0], 4);
    EXPECT_EQ(voiceLog().counts[1], 1);
    EXPECT_EQ(voiceLog().counts[2], 2);
    for (int i = 3; i < 128; ++i) {
        ASSERT_EQ(voiceLog().counts[i], 0) << i;
        ASSERT_EQ(voiceLog().texts[i], "") << i;
    }
    EXPECT_EQ(voiceLog().joined(false), "text");

    // Each line's records, then one pause numbered with the line's syllable count.
    EXPECT_EQ(rig.dump(), "h0 @0 l1 o1 U1 w2 @`2 l2 d2 #3 #4 #0 #1 w0 @`0 l0 d0 #1 #2 ");
    const blocks::LyrebindPData* p = rig.p();
    EXPECT_EQ(p->lineStarts[0], 0);
    EXPECT_EQ(p->lineStarts[1], 11);
    EXPECT_EQ(p->lineStarts[2], 13);
    for (int i = 3; i < 128; ++i)
        ASSERT_EQ(p->lineStarts[i], 19) << i;
    // The reader keeps the dictionary's stress in the top two bits (unstressed 0x40, primary
    // 0x80) and marks its end-of-line pause with kind 7 in bits 3 to 5; the closing pause is bare.
    EXPECT_EQ(p->records[0].subtype, 0x40);
    EXPECT_EQ(p->records[2].subtype, 0x80);
    EXPECT_EQ(p->records[9].subtype, 7 << 3);
    EXPECT_EQ(p->records[10].subtype, 0);
    EXPECT_EQ(p->records[10].accent, 0);

    // A text that no longer has line 2 leaves no trace of it in the table.
    Rig::text(raw)->setText("world");
    Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
    rig.process();
    EXPECT_EQ(rig.dump(), "w0 @`0 l0 d0 #1 #2 ");
    EXPECT_EQ(p->lineStarts[1], 6);
    EXPECT_EQ(p->lineStarts[127], 6);
}

// Without a linked table the MIDI talker still converts its lines but writes no table: a table
// block the engine holds for another instance keeps every byte, until this one links it.
TEST(TalkerTable, WithoutATableBlockNothingIsWritten) {
    Rig rig("Midi|" + englishDictionary());
    ASSERT_EQ(rig.status, 1);
    RawBlock* table = rig.own(blocks::kPhonemeTableBlock, false);
    std::memset(table->bytes + 16, 0xA5, sizeof table->bytes - 16);
    const std::vector<uint8_t> before(table->bytes, table->bytes + sizeof table->bytes);
    RawBlock* raw = rig.own(blocks::kLyricTextBlock, true);
    rig.link(raw);
    Rig::text(raw)->setText("hello world");
    Rig::text(raw)->postRequest(blocks::kRequestTextEdited);
    voiceLog().calls.clear();
    rig.process();
    rig.plugin->regenPhonemeDB({{{ph("a")}}});
    ASSERT_EQ(voiceLog().counts.size(), 128u);
    EXPECT_EQ(voiceLog().counts[0], 4); // converted all the same
    EXPECT_EQ(std::vector<uint8_t>(table->bytes, table->bytes + sizeof table->bytes), before);

    rig.link(table); // linking converts the text at once, now into the table
    EXPECT_EQ(reinterpret_cast<blocks::LyrebindPData*>(table)->count, 11);
}

} // namespace
