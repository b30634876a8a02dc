// A voice that converts on demand (the MacinTalk voice): a text change hands every line its new
// text without converting it, and a phrase converts the line it is about to speak, just before
// handing it to the voice. Seen from a voice that records every call.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonetics/dict_reader.h"
#include "sdk/plugin.h"
#include "talker/plugin/talker_plugin.h"
#include "talker/plugin/text_lines.h"
#include "tests/talker/plugin/recording_voice.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using talker_test::voiceLog;

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

struct Rig {
    Rig() {
        voiceLog().clear();
        plugin = std::make_unique<acme::TalkerPlugin>(nullptr, talker_test::buildRecordingVoice);
        EXPECT_EQ(plugin->initEx("Amber|", nullptr), acme::kTalkerOk);
        const sdk::DSPInfo dsp = sdk::DSPInfo::make(48000, 256);
        plugin->setDSPInfo(&dsp);
        std::memset(raw->bytes, 0, sizeof raw->bytes);
        const int32_t type = blocks::kLyricTextBlock;
        std::memcpy(raw->bytes, &type, sizeof type);
        raw->bytes[19] = 1;
        sdk::CustomDataLink l;
        l.setBlock(raw.get());
        plugin->setCustomDataLink(&l);
    }
    blocks::LyrebindTData* text() { return reinterpret_cast<blocks::LyrebindTData*>(raw.get()); }
    void edit(const std::string& s) {
        text()->setText(s);
        text()->postRequest(blocks::kRequestTextEdited);
        block({});
    }
    void block(std::vector<sdk::HDMIDIEvent> events) {
        in->count = 0;
        for (const auto& e : events)
            in->push(e);
        float* channels[1] = {audio.data()};
        plugin->process(channels, 64, in.get(), out.get(), nullptr);
    }
    int conversions() const {
        int n = 0;
        for (int c : voiceLog().conversions)
            n += c;
        return n;
    }

    std::unique_ptr<RawBlock> raw = std::make_unique<RawBlock>();
    std::unique_ptr<acme::TalkerPlugin> plugin;
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> out = std::make_unique<sdk::HDMIDIEvents>();
    std::vector<float> audio = std::vector<float>(64);
};

sdk::HDMIDIEvent on(int offset = 0) {
    return {sdk::kNoteOn, 60, 0.8f, offset};
}
sdk::HDMIDIEvent off(int offset = 0) {
    return {sdk::kNoteOff, 60, 0.0f, offset};
}
sdk::HDMIDIEvent program(int n) {
    return {sdk::kProgramChange, n, 0.0f, 0};
}

TEST(TalkerOnDemand, TextChangeSilencesAndConvertsNothing) {
    Rig rig;
    voiceLog().calls.clear();
    rig.edit("one\ntwo\nthree");
    EXPECT_EQ(voiceLog().joined(false, true), "text");
    EXPECT_EQ(rig.conversions(), 0);
    for (int line = 0; line < acme::kTalkerLines; ++line)
        EXPECT_TRUE(rig.plugin->lineAwaitsConversion(line)) << line;
}

TEST(TalkerOnDemand, EachPhraseConvertsTheLineItSpeaksJustBeforeHandingItOver) {
    Rig rig;
    rig.edit("a\nbb\n\nd");
    voiceLog().calls.clear();
    for (int phrase = 0; phrase < 4; ++phrase)
        rig.block({on(), off(1)});
    // The empty line 2 and the empty lines past the text are skipped without being converted; the
    // fourth phrase wraps round to line 0, converted already.
    EXPECT_EQ(voiceLog().joined(false, true),
              "conv0 line0 on off conv1 line1 on off conv3 line3 on off line0 on off");
    EXPECT_EQ(voiceLog().texts[1], "bb");
    EXPECT_EQ(voiceLog().texts[3], "d");
    EXPECT_TRUE(rig.plugin->lineAwaitsConversion(2));
    EXPECT_EQ(rig.conversions(), 3);
}

TEST(TalkerOnDemand, AJumpToALineNotYetConvertedSpeaksIt) {
    Rig rig;
    rig.edit("l0\nl1\nl2\nl3\nl4\nline five\nl6");
    voiceLog().calls.clear();
    rig.block({program(5), on()});
    EXPECT_EQ(voiceLog().joined(false, true), "conv5 line5 on");
    EXPECT_EQ(voiceLog().texts[5], "line five");
    EXPECT_EQ(rig.conversions(), 1);
    EXPECT_EQ(rig.text()->highlightLine, 5);
    EXPECT_EQ(rig.text()->highlightEnd, 9);
}

TEST(TalkerOnDemand, AnEditWhileALinePlaysSilencesAtOnceAndTheNextPhraseSpeaksTheNewText) {
    Rig rig;
    rig.edit("first\nsecond");
    rig.block({on()}); // line 0 plays, the key stays down
    voiceLog().calls.clear();
    rig.edit("FIRST\nSECOND!");
    EXPECT_EQ(voiceLog().joined(false, true), "text"); // silent at once, nothing converted
    EXPECT_TRUE(rig.plugin->lineAwaitsConversion(0));
    EXPECT_EQ(rig.text()->highlightEnd, 5);
    rig.block({off(), on(1)});
    EXPECT_EQ(voiceLog().joined(false, true), "text off conv1 line1 on");
    EXPECT_EQ(voiceLog().texts[1], "SECOND!");
    EXPECT_EQ(rig.text()->highlightEnd, 7);
    // The line that played during the edit is converted when it is spoken again.
    rig.block({off(), program(0), on(1)});
    EXPECT_EQ(voiceLog().texts[0], "FIRST");
}

TEST(TalkerOnDemand, ARestoredTextWaitsToo) {
    Rig rig;
    rig.edit("old text");
    rig.block({on(), off(1)});
    rig.edit("new text!");
    rig.block({{sdk::kController, 119, 1.0f, 0}});
    EXPECT_EQ(voiceLog().texts[0], "old text"); // only the first text was ever converted
    EXPECT_EQ(voiceLog().conversions[0], 1);
    EXPECT_TRUE(rig.plugin->lineAwaitsConversion(0));
    rig.block({program(0), on(), off(1)});
    EXPECT_EQ(voiceLog().texts[0], "old text");
    EXPECT_EQ(voiceLog().conversions[0], 2); // the line itself skips an unchanged text
}

// The lines of a text, split on the audio thread without allocating, are the ones the phonetic
// tools split it into.
TEST(TextLines, SplitAsTheReaderSplits) {
    const char* const texts[] = {
        "",      "a",          "a\n",      "a\n\n", "\n",         "\n\n",
        "a\nb",  "a\r\nb\r\n", "a\rb",     "a\r",   "\r",         "\r\n",
        "a\n\r", "a\n\r\n",    "a\r\r\nb", "\n\nc", "x\n\r\ny\r", "trailing blank \n ",
    };
    for (const char* text : texts) {
        std::vector<std::string> expected;
        zelvar::UTF8ToStringVec(text, expected);
        std::string_view lines[8];
        const int n = acme::splitTextLines(text, lines, 8);
        ASSERT_EQ(n, static_cast<int>(expected.size())) << '"' << text << '"';
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(lines[i], expected[static_cast<size_t>(i)]) << '"' << text << '"' << i;
    }
}

TEST(TextLines, StopsAtTheLinesAskedFor) {
    std::string_view lines[2];
    EXPECT_EQ(acme::splitTextLines("a\nb\nc", lines, 2), 2);
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(acme::splitTextLines("a\nb", lines, 0), 0);
}

} // namespace
