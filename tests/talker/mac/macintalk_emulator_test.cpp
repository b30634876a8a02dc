// The MacinTalk reader passes: text preparation, the cut, the result walk with its bounds, the
// image loading and its failures, and whole conversions with the reader program of this build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "talker/mac/crypt_file.h"
#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"
#include "tests/support/run_built.h"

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

// An image of two programs: `first` in snapshot A (pass 1), `second` in snapshot B (pass 2),
// both started at 0x23C00 with A4 at kPhonetic, inside the first window; `fill` edits the
// payload further.
constexpr uint32_t kPhonetic = 0x2E000;

template <typename Fill>
std::vector<uint8_t> twoPassImage(const std::vector<uint8_t>& first,
                                  const std::vector<uint8_t>& second, Fill fill) {
    std::vector<uint8_t> payload(149760, 0);
    std::memcpy(payload.data(), first.data(), first.size());
    std::memcpy(payload.data() + 74752, second.data(), second.size());
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            payload[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    for (size_t s = 0; s < 2; ++s) {
        const size_t r = 149504 + 128 * s;
        put(r + 32 + 8, 0x30000);    // A2
        put(r + 32 + 16, kPhonetic); // A4
        put(r + 32 + 20, 0x30800);   // A5
        put(r + 32 + 28, 0x3F0000);
        put(r + 64, 0x23C00);
        put(r + 72, 0x3F0000);
        put(r + 76, 0x3F0000);
    }
    fill(payload);
    std::system(("mkdir -p " + kDir).c_str());
    const std::string p = kDir + "/two_pass.m68";
    zelvar::QTKF_Header header{};
    std::strcpy(header.type, "m68");
    EXPECT_TRUE(zelvar::WriteCryptFileFromMemory(p, payload.data(),
                                                 static_cast<uint32_t>(payload.size()), &header));
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where an address of the first window lies in snapshot A (or, `second`, in snapshot B).
size_t inSnapshot(uint32_t address, bool second) {
    return (second ? 74752 : 0) + (address - MacintalkEmulator::kWindow1Start);
}

// move.w (0x2D16A).l,d0; move.w (0x2D16C).l,d1; move.w (0x2DD2E).l,d2 (ends the pass); bra.s *
const std::vector<uint8_t> kReadSettings = {0x30, 0x39, 0x00, 0x02, 0xD1, 0x6A, 0x32,
                                            0x39, 0x00, 0x02, 0xD1, 0x6C, 0x34, 0x39,
                                            0x00, 0x02, 0xDD, 0x2E, 0x60, 0xFE};
// move.w (0x2DD2E).l,d2; bra.s *
const std::vector<uint8_t> kStopAtOnce = {0x34, 0x39, 0x00, 0x02, 0xDD, 0x2E, 0x60, 0xFE};

// The two setting words reach the program of each pass: written after the snapshot (which holds
// other values there), setting2 (128) at 0x2D16A and setting1 (144) at 0x2D16C. Pass 1 writes
// what it read, plus 0x41 a byte, as its phonetic text; pass 2 keeps them in D0 and D1.
TEST(MacintalkReader, BothPassesReadTheSettingWords) {
    // move.l (0x2D16A).l,d0; addi.l #0x41414141,d0; move.l d0,(a4); clr.b 4(a4); then stop
    std::vector<uint8_t> first = {0x20, 0x39, 0x00, 0x02, 0xD1, 0x6A, 0x06, 0x80, 0x41,
                                  0x41, 0x41, 0x41, 0x28, 0x80, 0x42, 0x2C, 0x00, 0x04};
    first.insert(first.end(), kStopAtOnce.begin(), kStopAtOnce.end());
    const auto image = twoPassImage(first, kReadSettings, [](std::vector<uint8_t>& payload) {
        for (bool second : {false, true})
            for (uint32_t a = MacintalkEmulator::kSetting2Address; a < 0x2D16E; ++a)
                payload[inSnapshot(a, second)] = 0xFF;
    });
    for (const char* text : {"Hello", "[AA]"}) {
        MacintalkEmulator emulator;
        ASSERT_TRUE(emulator.initializeFrom(image.data(), image.size()));
        MacintalkTalkerData line;
        emulator.reader(text, 144, 128, 0, line);
        EXPECT_EQ(emulator.lastState().d[0] & 0xFFFF, 128u) << text;
        EXPECT_EQ(emulator.lastState().d[1] & 0xFFFF, 144u) << text;
        const uint8_t* m = emulator.memoryBytes();
        EXPECT_EQ(MacintalkEmulator::read68k16(m, MacintalkEmulator::kSetting2Address), 128)
            << text;
        EXPECT_EQ(MacintalkEmulator::read68k16(m, MacintalkEmulator::kSetting1Address), 144)
            << text;
        if (text[0] != '[') { // pass 1 ran and saw 0x0080, 0x0090
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + kPhonetic), 5),
                      std::string("\x41\xC1\x41\xD1#"));
        }
    }
}

// The phonetic text pass 2 receives: pass 1's output read up to 391 bytes (here left in
// snapshot A by a pass 1 that stops at once), a bracketed text's content limited to 391 bytes,
// either cut at its last blank when it fills all 391; then "#" and nothing more (snapshot B's
// bytes follow).
TEST(MacintalkReader, PhoneticTextIsLimitedTo391BytesThenCut) {
    std::string words;
    while (words.size() < 1000)
        words += "ABCDEFGHI "; // blanks at 9, 19, ..., 389, 399, ...
    const std::string solid(1000, 'Q');
    auto cat = [](std::string a, const std::string& b, const std::string& c = "") {
        a.append(b);
        a.append(c);
        return a;
    };
    struct Row {
        const char* what;
        std::string left;    // pass 1's output in snapshot A ("" for a bracketed text)
        std::string text;    // the line converted
        std::string arrives; // what pass 2 finds at A4, up to the first byte of snapshot B
    };
    const Row rows[] = {
        {"400 characters from pass 1", words.substr(0, 400), "hello",
         cat(words.substr(0, 389), "#Z")},
        {"400 characters, no blank", solid.substr(0, 400), "hello",
         cat(solid.substr(0, 391), "#Z")},
        {"390 characters and a NUL", words.substr(0, 390), "hello",
         cat(words.substr(0, 390), "#Z")},
        {"bracketed, 1,000 characters", "", cat("[", words, "]"), cat(words.substr(0, 389), "#Z")},
        {"bracketed, 500 characters", "", cat("[", words.substr(0, 500), "]"),
         cat(words.substr(0, 389), "#Z")},
        {"bracketed, 1,000 without a blank", "", cat("[", solid, "]"),
         cat(solid.substr(0, 391), "#Z")},
        {"bracketed, 391 with a blank", "", cat("[", words.substr(0, 391), "]"),
         cat(words.substr(0, 389), "#Z")},
    };
    for (const Row& r : rows) {
        const auto image =
            twoPassImage(kStopAtOnce, kStopAtOnce, [&](std::vector<uint8_t>& payload) {
                std::memcpy(&payload[inSnapshot(kPhonetic, false)], r.left.data(), r.left.size());
                std::memset(&payload[inSnapshot(kPhonetic, true)], 'Z', 1200);
            });
        MacintalkEmulator emulator;
        ASSERT_TRUE(emulator.initializeFrom(image.data(), image.size()));
        MacintalkTalkerData line;
        emulator.reader(r.text, 144, 128, 0, line);
        EXPECT_EQ(emulator.passesRun(), r.left.empty() ? 1u : 2u) << r.what;
        const char* at = reinterpret_cast<const char*>(emulator.memoryBytes() + kPhonetic);
        EXPECT_EQ(std::string(at, r.arrives.size()), r.arrives) << r.what;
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

using test_support::runBuilt;

// The image packer reads its program the way every outside file is read: a folder is refused
// with a message, not an uncaught exception.
TEST(MacReaderPack, RefusesAFolder) {
    const std::string folder = ::testing::TempDir();
    std::string output;
    EXPECT_EQ(runBuilt("mac_reader_pack " + folder + " " + folder + "zv_image.m68 " + folder +
                           "zv_image.cpp",
                       output),
              1);
    EXPECT_NE(output.find("is a folder, not a file"), std::string::npos) << output;
}

// Every output the packer cannot write is named with the system's reason, the failing close of
// a full device included (/dev/full is only opened for writing: the packer writes its outputs
// in place, it never renames over them).
TEST(MacReaderPack, NamesEveryFailedWrite) {
    const std::string dir = ::testing::TempDir() + "zv_pack_outputs";
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string program = dir + "/reader.bin";
    std::ofstream(program, std::ios::binary) << std::string(64, '\0');
    const std::string image = dir + "/reader.m68", source = dir + "/reader_image.cpp";
    const std::string missing = dir + "/missing/out";
    const struct {
        std::string image, source;
        std::string message; // "" for a run that succeeds
    } cases[] = {
        {"/dev/full", source, "cannot write /dev/full: " + std::string(std::strerror(ENOSPC))},
        {image, "/dev/full", "cannot write /dev/full: " + std::string(std::strerror(ENOSPC))},
        {missing, source, "cannot write " + missing + ": " + std::strerror(ENOENT)},
        {image, missing, "cannot write " + missing + ": " + std::strerror(ENOENT)},
        {image, source, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + " " + c.source);
        std::string output;
        EXPECT_EQ(runBuilt("mac_reader_pack " + program + " " + c.image + " " + c.source, output),
                  c.message.empty() ? 0 : 1);
        EXPECT_EQ(output, c.message.empty() ? "" : "mac_reader_pack: " + c.message + "\n");
    }
    std::ifstream in(source);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("macintalkReaderImage"), std::string::npos);
    std::filesystem::remove_all(dir);
}
