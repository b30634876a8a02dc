// The MacinTalk reader passes: text preparation, the cut, the result walk with its bounds, the
// image loading and its failures, and whole conversions with the reader program of this build.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "talker/mac/crypt_file.h"
#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"

namespace {

using acme::MacintalkEmulator;
using acme::MacintalkFormantFrame;
using acme::MacintalkTalkerData;

const std::string kDir = std::string(ZV_BUILD_DIR) + "/macintalk_emulator_test";

bool isNeutral(const MacintalkTalkerData& line) {
    return line.frameList.size() == 1 && line.frameList[0].b[0] == 0x80 &&
           line.frameList[0].b[7] == 0x80 && line.frameList[0].b[3] == 0 && line.keptValue == 128 &&
           line.frameDivisor == 352 && line.decaySelect == 0;
}

// A container holding an image whose windows carry `program` at 0x23C00 (both passes) and
// whose states start there with the usual areas.
std::vector<uint8_t> imageWith(const std::vector<uint8_t>& program, uint32_t size = 149760,
                               const char* type = "m68") {
    std::vector<uint8_t> payload(size, 0);
    for (size_t s = 0; s < 2 && (s + 1) * 74752 <= size; ++s)
        std::memcpy(payload.data() + s * 74752, program.data(), program.size());
    auto put = [&](size_t at, uint32_t v) {
        if (at + 4 > payload.size())
            return;
        for (int i = 0; i < 4; ++i)
            payload[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    for (size_t s = 0; s < 2; ++s) {
        const size_t r = 149504 + 128 * s;
        put(r + 32 + 8, 0x30000);  // A2
        put(r + 32 + 16, 0x30200); // A4
        put(r + 32 + 20, 0x30800); // A5
        put(r + 32 + 28, 0x3F0000);
        put(r + 64, 0x23C00);
        put(r + 72, 0x3F0000);
        put(r + 76, 0x3F0000);
    }
    std::system(("mkdir -p " + kDir).c_str());
    const std::string p = kDir + "/image.m68";
    zelvar::QTKF_Header header{};
    std::strcpy(header.type, type);
    EXPECT_TRUE(zelvar::WriteCryptFileFromMemory(p, payload.data(), size, &header));
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MacintalkReader, TextPreparation) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Hello. World", "Hello -  World"},
        {"Stop.", "Stop."},
        {"a;b:c", "a - b - c"},
        {"[hEloU]", "[hEloU]"},
        {"[", "["},
        {"]x[", "]x["},
        {"Why? Now!", "Why -  Now!"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MacintalkEmulator::prepareText(r.in), r.out) << r.in;
}

TEST(MacintalkReader, CutAtTheLastBlank) {
    struct Row {
        std::string text;
        size_t kept;
    };
    std::string blanks(391, 'A');
    blanks[100] = blanks[300] = ' ';
    std::string none(391, 'B');
    std::string first(391, 'C');
    first[0] = ' ';
    std::string last(391, 'D');
    last[390] = ' ';
    for (const Row& r :
         {Row{blanks, 300}, Row{none, 391}, Row{first, 391}, Row{last, 390}, Row{"A B", 3}}) {
        std::string t = r.text;
        MacintalkEmulator::cutPhonetic(t);
        EXPECT_EQ(t.size(), r.kept);
    }
}

struct ResultRig {
    MacintalkEmulator emulator;
    MacintalkTalkerData line;
    MyMacPlusState state{};
    uint8_t* m = emulator.memoryBytes();
    ResultRig() { state.pc = MacintalkEmulator::kSuccessPc; }
    void frameList(uint32_t a5, uint32_t f) {
        state.a[5] = a5;
        m[a5 + 67] = static_cast<uint8_t>(f >> 16);
        m[a5 + 68] = static_cast<uint8_t>(f >> 8);
        m[a5 + 69] = static_cast<uint8_t>(f);
    }
};

TEST(MacintalkReader, ResultKeepsSoundingRecordsAndTheEnd) {
    ResultRig rig;
    rig.frameList(0x30800, 0x50000);
    const uint8_t records[4][8] = {{10, 20, 30, 5, 0, 0, 0, 90},
                                   {11, 21, 31, 0, 0, 0, 0, 91}, // bytes 3-6 all zero: dropped
                                   {0x80, 0, 0, 0, 0, 0, 0, 0x80},
                                   {1, 2, 3, 4, 5, 6, 7, 8}}; // after the end: never read
    std::memcpy(rig.m + 0x50000, records, sizeof(records));
    MacintalkEmulator::write68k16(rig.m, 0x30800 + 36, 0x1234);
    MacintalkEmulator::write68k16(rig.m, 0x30800 + 50, 125);
    MacintalkEmulator::write68k16(rig.m, 0x30800 + 58, 7);
    rig.emulator.takeResult(rig.state, rig.line);
    ASSERT_EQ(rig.line.frameList.size(), 2u);
    EXPECT_EQ(rig.line.frameList[0].b[7], 90);
    EXPECT_EQ(rig.line.frameList[1].b[0], 0x80);
    EXPECT_EQ(rig.line.keptValue, 0x1234);
    EXPECT_EQ(rig.line.frameDivisor, 125);
    EXPECT_EQ(rig.line.decaySelect, 7);
}

TEST(MacintalkReader, ResultOutsideMemoryOrWithoutEndIsNeutral) {
    struct Row {
        const char* what;
        uint32_t pc, a5, f;
    };
    const uint32_t ok = MacintalkEmulator::kSuccessPc;
    const Row rows[] = {
        {"wrong PC", 0x2ACDC, 0x30800, 0x50000},
        {"A5 at the memory's end", ok, 0x41FFF0, 0},
        {"A5 beyond memory", ok, 0xFFFFFF00, 0},
        {"list never ends", ok, 0x30800, 0x50000},       // all-zero records up to the cap
        {"list runs off memory", ok, 0x30800, 0x41FFF8}, // one record, no end
    };
    for (const Row& r : rows) {
        ResultRig rig;
        if (r.a5 + 70 <= MacintalkEmulator::kMemorySize)
            rig.frameList(r.a5, r.f);
        rig.state.a[5] = r.a5;
        rig.state.pc = r.pc;
        if (r.f == 0x41FFF8)
            rig.m[0x41FFF8 + 3] = 9;
        rig.emulator.takeResult(rig.state, rig.line);
        EXPECT_TRUE(isNeutral(rig.line)) << r.what;
    }
}

TEST(MacintalkReader, WithoutAnImageLinesAreSilentAndNothingRuns) {
    MacintalkEmulator emulator;
    EXPECT_FALSE(emulator.initializeFrom(nullptr, 0));
    MacintalkTalkerData line;
    line.readerEntry = MacintalkEmulator::readerCallback;
    line.readerContext = &emulator;
    line.convert("Hello there");
    EXPECT_TRUE(isNeutral(line));
    EXPECT_EQ(emulator.passesRun(), 0u);
    EXPECT_EQ(line.getNbChars(), 11);
}

TEST(MacintalkReader, FailedLoadLeavesNothingOfAnEarlierImage) {
    const std::vector<uint8_t> loop = {0x60, 0xFE}; // bra.s to itself
    const auto good = imageWith(loop);
    struct Row {
        const char* what;
        std::vector<uint8_t> container;
    };
    auto damaged = good;
    damaged[good.size() / 2] ^= 0xFF;
    const Row rows[] = {
        {"damaged", damaged},
        {"short payload", imageWith(loop, 1000)},
        {"other type", imageWith(loop, 149760, "snd")},
        {"no container", std::vector<uint8_t>(200, 7)},
    };
    for (const Row& r : rows) {
        MacintalkEmulator emulator;
        ASSERT_TRUE(emulator.initializeFrom(good.data(), good.size()));
        EXPECT_TRUE(emulator.loaded());
        EXPECT_FALSE(emulator.initializeFrom(r.container.data(), r.container.size())) << r.what;
        EXPECT_FALSE(emulator.loaded()) << r.what;
        EXPECT_EQ(emulator.passState(false).pc, 0u) << r.what;
        EXPECT_EQ(emulator.passState(true).a[5], 0u) << r.what;
    }
}

TEST(MacintalkReader, PassThatNeverEndsGivesTheNeutralLine) {
    const std::vector<uint8_t> loop = {0x60, 0xFE};
    const auto image = imageWith(loop);
    MacintalkEmulator emulator;
    ASSERT_TRUE(emulator.initializeFrom(image.data(), image.size()));
    MacintalkTalkerData line;
    emulator.reader("[AA]", 144, 128, 0, line);
    EXPECT_TRUE(isNeutral(line));
    EXPECT_EQ(emulator.passesRun(), 1u); // bracketed text: pass 2 only
    EXPECT_EQ(emulator.lastState().pc, 0x23C00u);
}

#if ZV_HAS_READER_IMAGE

struct Reader {
    MacintalkEmulator emulator;
    MacintalkTalkerData line;
    Reader() {
        EXPECT_TRUE(emulator.initialize());
        line.readerEntry = MacintalkEmulator::readerCallback;
        line.readerContext = &emulator;
    }
    std::string phonetic() {
        const uint8_t* p = emulator.memoryBytes() + (emulator.passState(false).a[4] & 0xFFFFFF);
        return std::string(reinterpret_cast<const char*>(p), 391).substr(0, 391);
    }
};

TEST(MacintalkReaderProgram, SpeaksATextLine) {
    Reader r;
    r.line.convert("Hello world.");
    EXPECT_EQ(r.emulator.lastState().pc, MacintalkEmulator::kSuccessPc);
    EXPECT_EQ(r.emulator.passesRun(), 2u);
    ASSERT_GT(r.line.frameList.size(), 40u); // about 10 ms a frame
    EXPECT_TRUE(r.line.frameList.back().b[0] & 0x80);
    EXPECT_EQ(r.line.frameDivisor, 125);
    // Pass 1's phonetic text, as pass 2 received it.
    const std::string phonetic = r.phonetic();
    EXPECT_NE(phonetic.find("/HEHLOW"), std::string::npos) << phonetic;
    EXPECT_NE(phonetic.find("WERLD"), std::string::npos) << phonetic;
    int voiced = 0, noise = 0;
    for (const auto& f : r.line.frameList) {
        voiced += f.b[6] == 0 && f.b[3] > 4;
        noise += f.b[6] != 0;
    }
    EXPECT_GT(voiced, 20);
    r.line.convert("Hello world.");
    EXPECT_EQ(r.emulator.passesRun(), 2u); // the same text is not converted again
}

TEST(MacintalkReaderProgram, BracketedPhoneticInputSkipsPassOne) {
    Reader r;
    r.line.convert("[/HEHLOW ]"); // the blank ends the word, as pass 1 writes it
    EXPECT_EQ(r.emulator.passesRun(), 1u);
    EXPECT_GT(r.line.frameList.size(), 20u);
    Reader s;
    s.line.convert("Hello");
    EXPECT_EQ(s.line.frameList.size(), r.line.frameList.size());
}

TEST(MacintalkReaderProgram, LongTextIsCutAt240Bytes) {
    Reader r;
    std::string text;
    while (text.size() < 300)
        text += "abcdefghij ";
    text.resize(300);
    r.line.convert(text);
    const uint8_t* at = r.emulator.memoryBytes() + r.emulator.passState(false).a[2];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 240), text.substr(0, 240));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at) + 240, 3), std::string("##\0", 3));
    EXPECT_EQ(r.emulator.lastState().pc, MacintalkEmulator::kSuccessPc);
}

TEST(MacintalkReaderProgram, EmptyTextAfterAConversionIsNeutral) {
    Reader r;
    r.line.convert("Hi");
    EXPECT_GT(r.line.frameList.size(), 1u);
    r.line.convert("");
    EXPECT_TRUE(isNeutral(r.line));
    EXPECT_EQ(r.line.getNbChars(), 0);
    MacintalkTalkerData never;
    never.readerEntry = MacintalkEmulator::readerCallback;
    never.readerContext = &r.emulator;
    never.convert("");
    EXPECT_TRUE(never.frameList.empty()); // the same (empty) text: never converted
}

TEST(MacintalkReaderProgram, EveryLineOfAPassageEndsAtTheSuccessAddress) {
    Reader r;
    const char* lines[] = {
        "The quick brown fox jumps over the lazy dog.",
        "Is it raining? No, the sun is shining; we can go out: now!",
        "1984 was 42 years ago, said the 3 engineers at 10:30.",
        "Strength, rhythm and psychology; queue, xylophone, zebra!",
        "[AA EH IY OW UW S SH F TH]",
    };
    for (const char* l : lines) {
        r.line.convert(l);
        EXPECT_EQ(r.emulator.lastState().pc, MacintalkEmulator::kSuccessPc) << l;
        EXPECT_GT(r.line.frameList.size(), 10u) << l;
    }
}

#endif

} // namespace
