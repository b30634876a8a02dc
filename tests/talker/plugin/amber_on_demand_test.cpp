// The MacinTalk voice inside the Talker converts each line only when a phrase is about to speak it.
// What it speaks must be what it spoke when a text change converted all 128 lines at once: every
// case drives the plugin and, beside it, the voice's own objects with every line converted at the
// text change, and the two streams of samples must be equal, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "phonetics/dict_reader.h"
#include "sdk/plugin.h"
#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"
#include "talker/plugin/talker_plugin.h"

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;

constexpr int kBlock = 256;
constexpr double kRate = 48000;
constexpr int kKey = 60; // no transposition: 0 cents

struct Step {
    enum Kind { kText, kPhrase, kRelease, kBlocks } kind;
    std::string text; // kText
    int n = 1;        // kPhrase: the line; kBlocks: how many
};

Step text(std::string t) {
    return {Step::kText, std::move(t)};
}
Step phrase(int line) {
    return {Step::kPhrase, {}, line};
}
Step release() {
    return {Step::kRelease};
}
Step blocksOf(int n) {
    return {Step::kBlocks, {}, n};
}

struct alignas(16) RawBlock {
    uint8_t bytes[blocks::CUSTOM_DATA_SIZE];
};

// The plugin as the engine drives it: a text change is an edit flagged to the next block, a phrase
// selects its line and puts the key down at the start of a block.
class PluginSide {
public:
    PluginSide() {
        EXPECT_EQ(plugin.initEx("Amber|", nullptr), acme::kTalkerOk);
        const sdk::DSPInfo dsp = sdk::DSPInfo::make(kRate, kBlock);
        plugin.setDSPInfo(&dsp);
        std::memset(raw->bytes, 0, sizeof raw->bytes);
        const int32_t type = blocks::kLyricTextBlock;
        std::memcpy(raw->bytes, &type, sizeof type);
        raw->bytes[19] = 1;
        sdk::CustomDataLink link;
        link.setBlock(raw.get());
        plugin.setCustomDataLink(&link);
    }
    void run(const Step& s, std::vector<float>& out) {
        auto* t = reinterpret_cast<blocks::LyrebindTData*>(raw.get());
        switch (s.kind) {
        case Step::kText:
            t->setText(s.text);
            t->postRequest(blocks::kRequestTextEdited);
            block({}, out);
            break;
        case Step::kPhrase:
            block({{sdk::kProgramChange, s.n, 0.0f, 0}, {sdk::kNoteOn, kKey, 0.8f, 0}}, out);
            break;
        case Step::kRelease:
            block({{sdk::kNoteOff, kKey, 0.0f, 0}}, out);
            break;
        case Step::kBlocks:
            for (int i = 0; i < s.n; ++i)
                block({}, out);
            break;
        }
    }

private:
    void block(std::vector<sdk::HDMIDIEvent> events, std::vector<float>& out) {
        in->count = 0;
        for (const auto& e : events)
            in->push(e);
        std::vector<float> audio(kBlock, -1.0f);
        float* channels[1] = {audio.data()};
        plugin.process(channels, kBlock, in.get(), events_.get(), nullptr);
        out.insert(out.end(), audio.begin(), audio.end());
    }

    // The block outlives the plugin, whose destructor marks it kept.
    std::unique_ptr<RawBlock> raw = std::make_unique<RawBlock>();
    acme::TalkerPlugin plugin{nullptr};
    std::unique_ptr<sdk::HDMIDIEvents> in = std::make_unique<sdk::HDMIDIEvents>();
    std::unique_ptr<sdk::HDMIDIEvents> events_ = std::make_unique<sdk::HDMIDIEvents>();
};

// The voice's objects driven directly, every line converted in line order at each text change.
class EagerSide {
public:
    EagerSide() {
        emulator.initialize();
        for (auto& line : lines) {
            line.readerEntry = acme::MacintalkEmulator::readerCallback;
            line.readerContext = &emulator;
        }
        EXPECT_TRUE(talker.initEx());
        talker.setSampleRate(kRate);
    }
    void run(const Step& s, std::vector<float>& out) {
        switch (s.kind) {
        case Step::kText: {
            std::vector<std::string> texts;
            zelvar::UTF8ToStringVec(s.text.c_str(), texts);
            for (size_t i = 0; i < acme::kTalkerLines; ++i)
                lines[i].convert(i < texts.size() ? texts[i] : std::string());
            talker.textHasChanged();
            block(out);
            break;
        }
        case Step::kPhrase:
            talker.setLine(&lines[s.n]);
            talker.key(true);
            block(out);
            break;
        case Step::kRelease:
            talker.key(false);
            block(out);
            break;
        case Step::kBlocks:
            for (int i = 0; i < s.n; ++i)
                block(out);
            break;
        }
    }

private:
    void block(std::vector<float>& out) {
        std::vector<float> audio(kBlock, 0.0f);
        talker.generate(audio.data(), nullptr, kBlock, 0, acme::TalkerCCs{});
        out.insert(out.end(), audio.begin(), audio.end());
    }

    acme::MacintalkEmulator emulator;
    acme::MacintalkTalkerData lines[acme::kTalkerLines];
    acme::MacintalkTalker talker;
};

const std::string kFirst = "Hello there. How are you?\n"
                           "The quick brown fox jumps over the lazy dog\n"
                           "\n"
                           "[/HEHLOW]\n"
                           "Seven happy children sing a song; about summer!\n"
                           "Fine, thanks";
const std::string kSecond = "Good morning to you all\n"
                            "The quick brown fox jumps over the lazy dog\n"
                            "A brand new third line\n"
                            "Numbers and letters, one two three\n"
                            "Goodbye.";

struct Case {
    const char* name;
    std::vector<Step> steps;
};

class AmberOnDemand : public ::testing::TestWithParam<Case> {};

TEST_P(AmberOnDemand, SpeaksWhatConvertingEveryLineAtTheTextChangeSpoke) {
    auto plugin = std::make_unique<PluginSide>();
    auto eager = std::make_unique<EagerSide>();
    std::vector<float> fromPlugin, fromEager;
    for (const Step& s : GetParam().steps) {
        plugin->run(s, fromPlugin);
        eager->run(s, fromEager);
    }
    ASSERT_EQ(fromPlugin.size(), fromEager.size());
    double energy = 0;
    size_t firstDifference = fromPlugin.size();
    for (size_t i = 0; i < fromPlugin.size(); ++i) {
        energy += std::fabs(fromEager[i]);
        if (firstDifference == fromPlugin.size() && fromPlugin[i] != fromEager[i])
            firstDifference = i;
    }
    EXPECT_GT(energy, 1.0); // the case speaks: equal silence would prove nothing
    EXPECT_EQ(firstDifference, fromPlugin.size()) << "first different sample " << firstDifference
                                                  << " (block " << firstDifference / kBlock << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Talker, AmberOnDemand,
    ::testing::Values(
        // Every line of two whole texts in turn; the second text keeps line 1 as it was.
        Case{"WholeTextChanges",
             {text(kFirst),  phrase(0), blocksOf(40), release(),    blocksOf(4), phrase(1),
              blocksOf(40),  release(), phrase(3),    blocksOf(30), release(),   phrase(4),
              blocksOf(40),  release(), phrase(5),    blocksOf(20), release(),   blocksOf(2),
              text(kSecond), phrase(2), blocksOf(30), release(),    phrase(1),   blocksOf(30),
              release(),     phrase(0), blocksOf(30), release(),    phrase(4),   blocksOf(30),
              release()}},
        // A jump straight to a line that nothing has converted yet.
        Case{"JumpToALineNotYetConverted",
             {text(kFirst), phrase(4), blocksOf(60), release(), phrase(1), blocksOf(20)}},
        // The text changes while a line plays: silence at once; the next phrases speak the new
        // text, the line that was playing included.
        Case{"EditWhileALinePlays",
             {text(kFirst), phrase(0), blocksOf(12), text(kSecond), blocksOf(5), release(),
              phrase(1), blocksOf(30), release(), phrase(0), blocksOf(40), release()}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
