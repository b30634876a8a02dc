// Multi-output mode: any channel count up to 32, odd counts padded with the scratch channel,
// several output buses, and the channel layouts.
#include "au_fixture.h"

namespace au_test {
namespace {

using Calls = std::vector<std::string>;

class MultiOutputTest : public BridgeTest {
protected:
    // Looks up a function of the test engine by name and calls it at once. The tests read it
    // straight after a render to see how many channels the engine was handed, scratch channel
    // included.
    int lastChannels() { return te<int (*)()>("te_last_channels")(); }
};

// The host may set any of these formats, even 33 channels; the limit is applied in initialize. Odd
// counts are rounded up to the next even one for the engine, so 3 becomes 4 and 5 becomes 6.
TEST_F(MultiOutputTest, ChannelCountsUpTo32PassAndOddOnesGetAScratchChannel) {
    struct Case {
        uint32_t channels;
        OSStatus status;
        int engineChannels;
    };
    const Case cases[] = {{1, noErr, 2},   {2, noErr, 2},
                          {3, noErr, 4},   {5, noErr, 6},
                          {32, noErr, 32}, {33, kAudioUnitErr_FormatNotSupported, 0}};
    installPreferences();
    for (const Case& c : cases) {
        // Cleared on each pass so that the comparison below sees only the current unit's call 9,
        // the one that carries the channel count.
        clearCalls();
        auto u = open();
        ASSERT_TRUE(u);
        ASSERT_EQ(u->setOutputFormat(0, 44100, c.channels), noErr);
        ASSERT_EQ(u->initialize(), c.status) << c.channels;
        if (c.status != noErr) {
            // A refused format must not get as far as call 9. The 0 in that case's engineChannels
            // is never compared.
            EXPECT_TRUE(callsOf({9}).empty());
            continue;
        }
        EXPECT_EQ(callsOf({9}), Calls{"9 channels=" + std::to_string(c.engineChannels) +
                                      " compat=0 dir=" + dataDir})
            << c.channels;
        ASSERT_EQ(u->render(64), noErr);
        EXPECT_EQ(lastChannels(), c.engineChannels) << c.channels;
        // The expected output is a constant per channel: 1 in the first, 2 in the second and so
        // on. A swapped or shifted channel would show as a wrong constant.
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ(u->output()[ch], std::vector<float>(64, float(ch + 1)));
        EXPECT_EQ(logLines("I:", "using extra buffer").size(), c.channels % 2 ? 1u : 0u);
    }
}

TEST_F(MultiOutputTest, EveryBusFeedsTheEngineInOrder) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    uint32_t buses = 3;
    // The buses have to exist before a format can be set on bus 1 or 2. Three stereo buses add up
    // to the 6 outputs that are expected in the log and in the engine.
    ASSERT_EQ(u->setProperty(kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &buses,
                             sizeof buses),
              noErr);
    for (uint32_t b = 0; b < 3; ++b)
        ASSERT_EQ(u->setOutputFormat(b, 44100, 2), noErr);
    ASSERT_EQ(u->initialize(), noErr);
    EXPECT_EQ(logLines("I:", "Initialize - numBuses : 3").size(), 1u);
    EXPECT_EQ(logLines("I:", "Initialize - numOutputs : 6").size(), 1u);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_EQ(lastChannels(), 6);
    EXPECT_EQ(u->output()[1], std::vector<float>(64, 2.0f));
}

// Two channels are fixed by the first initialize and outlive uninitialize. A later format of 4 is
// refused, while 1 is accepted because the scratch channel fills it up to 2.
TEST_F(MultiOutputTest, TheEngineNeverGetsMoreChannelsThanItWasMadeWith) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    ASSERT_EQ(u->setOutputFormat(0, 44100, 2), noErr);
    ASSERT_EQ(u->initialize(), noErr);
    ASSERT_EQ(u->uninitialize(), noErr);
    ASSERT_EQ(u->setOutputFormat(0, 44100, 4), noErr);
    // The refusal leaves the unit usable: the next format and initialize on the same unit succeed.
    EXPECT_EQ(u->initialize(), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(u->setOutputFormat(0, 44100, 1), noErr);
    ASSERT_EQ(u->initialize(), noErr);
    EXPECT_EQ(logLines("I:", "using extra buffer a").size(), 1u);
    ASSERT_EQ(u->render(64), noErr);
    EXPECT_EQ(lastChannels(), 2) << "the missing channel is the scratch slice";
    // One call 9 over both successful initializations shows that the engine was kept and not made
    // again.
    EXPECT_EQ(callsOf({9}).size(), 1u);
}

TEST_F(MultiOutputTest, LayoutTagsAndLayouts) {
    installPreferences();
    auto u = open();
    ASSERT_TRUE(u);
    AudioChannelLayoutTag tags[3] = {};
    uint32_t size = sizeof tags;
    ASSERT_EQ(u->getProperty(kAudioUnitProperty_SupportedChannelLayoutTags, kAudioUnitScope_Output,
                             0, tags, size),
              noErr);
    EXPECT_EQ(tags[0], kAudioChannelLayoutTag_Stereo);
    EXPECT_EQ(tags[1], kAudioChannelLayoutTag_Mono);
    // The low 16 bits of a layout tag hold its channel count, so the 32 is combined into the
    // discrete tag.
    EXPECT_EQ(tags[2], kAudioChannelLayoutTag_DiscreteInOrder | 32u);
    struct Case {
        uint32_t channels;
        AudioChannelLayoutTag tag;
        uint32_t descriptions;
    };
    const Case cases[] = {{1, kAudioChannelLayoutTag_Mono, 0},
                          {2, kAudioChannelLayoutTag_Stereo, 0},
                          {5, kAudioChannelLayoutTag_UseChannelDescriptions, 5}};
    for (const Case& c : cases) {
        ASSERT_EQ(u->setOutputFormat(0, 44100, c.channels), noErr);
        bool writable = true;
        ASSERT_EQ(u->getPropertyInfo(kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output,
                                     0, size, writable),
                  noErr);
        // The size grows with the channel count even when no descriptions are reported: 32 bytes
        // for mono, 52 for stereo and 112 for five channels.
        EXPECT_EQ(size, 12 + 20 * c.channels);
        EXPECT_FALSE(writable);
        // The layout ends in a variable number of descriptions, so it is read into a byte buffer
        // of the reported size instead of a plain struct, which has room for one.
        std::vector<uint8_t> bytes(size);
        auto* layout = reinterpret_cast<AudioChannelLayout*>(bytes.data());
        ASSERT_EQ(u->getProperty(kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0,
                                 layout, size),
                  noErr);
        EXPECT_EQ(layout->mChannelLayoutTag, c.tag);
        EXPECT_EQ(layout->mChannelBitmap, 0u);
        EXPECT_EQ(layout->mNumberChannelDescriptions, c.descriptions);
        for (uint32_t i = 0; i < c.descriptions; ++i)
            EXPECT_EQ(layout->mChannelDescriptions[i].mChannelLabel, kAudioChannelLabel_Mono);
    }
    AUChannelInfo info[3] = {};
    size = sizeof info;
    ASSERT_EQ(u->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                             info, size),
              noErr);
    EXPECT_EQ(info[1].outChannels, 32);
    EXPECT_EQ(info[2].outChannels, -32);
}

} // namespace
} // namespace au_test
