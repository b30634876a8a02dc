// The MacinTalk reader passes: a 68000 reader program, kept as a container inside the module,
// runs in the Mac Plus harness. Pass 1 turns a line's text into phonetic text; pass 2 turns
// phonetic text into the line's formant frames and voice values.
//
// Reader protocol (the program's side): pass 1 starts from state A with snapshot A loaded,
// reads the text ("##" and a NUL after it) at A2 and leaves phonetic text ended by '#' or a NUL
// at the address A4 held, then reads the stop address. Pass 2 starts from state B with snapshot
// B loaded and the phonetic text ('#'-ended) at that same address; it ends with a word read of
// the stop address in an instruction after which the PC is kSuccessPc, leaving the 24-bit
// address of its frame list in the bytes A5+67..69 and the voice values as big-endian words at
// A5+36, A5+50 and A5+58. The settings words are at kSetting2Address and kSetting1Address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "talker/mac/mac_plus_emulator.h"
#include "talker/mac/talker_engine.h"

namespace acme {

class MacintalkTalkerData;

class MacintalkEmulator : public TalkerEngine, public AudioBufferSwitch {
public:
    static constexpr uint32_t kMemorySize = 0x420000;
    static constexpr size_t kSnapshotSize = 74752;
    static constexpr uint32_t kWindow1Start = 0x23C00;
    static constexpr size_t kWindow1Size = 0x30000 - 0x23C00; // 50,176
    static constexpr uint32_t kWindow2Start = 0x3FA000;
    static constexpr size_t kWindow2Size = 0x400000 - 0x3FA000;       // 24,576
    static constexpr size_t kImageSize = 2 * kSnapshotSize + 2 * 128; // 149,760
    static constexpr uint32_t kSetting2Address = 0x2D16A;
    static constexpr uint32_t kSetting1Address = 0x2D16C;
    static constexpr uint32_t kStopAddress = 0x2DD2E;
    static constexpr uint32_t kSuccessPc = 0x2ACDE;
    static constexpr size_t kLongestText = 240;
    static constexpr size_t kLongestPhonetic = 391;
    // More records than any line can make; a list that has not ended by then is refused.
    static constexpr size_t kMostFrames = 65536;
    // The longest list the module's own reader program makes (its MOST_FRAMES, the end record
    // included): every line keeps room for it, so that a conversion allocates nothing. Another
    // image's longer list still fits, by growing the line.
    static constexpr size_t kReaderMostFrames = 6000;

    MacintalkEmulator();
    ~MacintalkEmulator() override;
    MacintalkEmulator(const MacintalkEmulator&) = delete;
    MacintalkEmulator& operator=(const MacintalkEmulator&) = delete;

    // Loads the module's own reader image; false when there is none or it cannot be read.
    bool initialize();
    // Loads a reader image from a container held in memory (the bytes are copied first).
    bool initializeFrom(const uint8_t* container, size_t size);
    // Whether a reader image is loaded; without one every line converts to the neutral frame
    // and the processor never runs.
    bool loaded() const { return imageLoaded; }

    bool reader(const std::string& text, unsigned long setting1, unsigned long setting2,
                unsigned long setting3, MacintalkTalkerData& line);
    bool readerText(const std::string& text, unsigned long setting1, unsigned long setting2,
                    unsigned long setting3, MacintalkTalkerData& line);
    bool readerArpabet(const std::string& text, unsigned long setting1, unsigned long setting2,
                       unsigned long setting3, MacintalkTalkerData& line);
    static bool readerCallback(void* context, const std::string& text, unsigned long setting1,
                               unsigned long setting2, unsigned long setting3,
                               MacintalkTalkerData& line);

    // The text handed to the reader: bracketed text unchanged, otherwise each of . ? ! : ;
    // but a final one becomes " - ".
    static std::string prepareText(const std::string& text);
    // The first `most` bytes of the prepared text, into `out` (whose storage is reused).
    static void prepareTextInto(const std::string& text, std::string& out, size_t most);
    // The cut of a 391-byte phonetic text at its last blank (positions 390 down to 1).
    static void cutPhonetic(std::string& phonetic);
    static void setNeutral(MacintalkTalkerData& line);

    void bufswitch() override {}
    void clear() { machine.reset(); }
    bool init_from_external_binary(const uint8_t* data, size_t size);

    static uint16_t read68k16(const uint8_t* memory, uint32_t address);
    static uint32_t read68k32(const uint8_t* memory, uint32_t address);
    static void write68k16(uint8_t* memory, uint32_t address, uint16_t value);
    static void write68k32(uint8_t* memory, uint32_t address, uint32_t value);

    // For tests: the memory, the state a pass ended with, and the processor runs so far.
    uint8_t* memoryBytes() { return memory.get(); }
    const MyMacPlusState& lastState() const { return cpuState; }
    const MyMacPlusState& passState(bool second) const { return second ? stateB : stateA; }
    size_t passesRun() const { return passes; }
    // Takes the result of a pass 2 from the memory and the given final state (the last step of
    // every pass 2).
    void takeResult(const MyMacPlusState& state, MacintalkTalkerData& line);

private:
    void loadPass(bool second, unsigned long setting1, unsigned long setting2);
    void runPass();
    bool inside(uint32_t address, size_t bytes) const {
        return address <= kMemorySize && bytes <= kMemorySize - address;
    }

    std::unique_ptr<uint8_t[]> memory;
    MyMacPlusState cpuState{};
    std::unique_ptr<uint8_t[]> snapshotA;
    MyMacPlusState stateA{};
    std::unique_ptr<uint8_t[]> snapshotB;
    MyMacPlusState stateB{};
    // Made in place for each pass: a new harness per pass, and no allocation on the audio thread.
    std::optional<MacPlusEmulator> machine;
    // The prepared text and the phonetic text of the running conversion, with room for the
    // longest of each made at construction.
    std::string preparedText;
    std::string phoneticText;
    bool imageLoaded = false;
    size_t passes = 0;
};

// The module's reader image as a container, or null with size 0 when the build had no 68000
// tools to make one.
const uint8_t* macintalkReaderImage(size_t& size);

} // namespace acme
