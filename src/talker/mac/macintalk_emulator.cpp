/*
 * Converts a line of text into formant frames by running a 68000 reader program in emulated
 * memory. Plain text takes two passes, text to phonetic and phonetic to frames; bracketed text is
 * already phonetic and enters at the second. Each pass loads its snapshot and registers, places
 * its input in memory, runs, and leaves its final registers in cpuState, from which takeResult
 * finds the frames. Memory, cpuState and the text buffers are shared by all conversions, so one
 * object can serve only one line at a time. A conversion that fails yields the neutral line
 * instead of an error.
 */
#include "talker/mac/macintalk_emulator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "talker/mac/crypt_file.h"
#include "talker/mac/macintalk_talker.h"

namespace acme {
namespace {

constexpr uint32_t kMask = 0xFFFFFF;
// The 0x80 bit in the first byte is the end mark that takeResult looks for, so this single record
// is a complete list.
constexpr MacintalkFormantFrame kNeutralFrame = {{0x80, 0, 0, 0, 0, 0, 0, 0x80}};

uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The record is big-endian and ordered differently from MyMacPlusState, so it is decoded field by
// field: D0-D7 at 0, A0-A7 at 32, the rest from 64 on. It uses 92 bytes of its 128-byte slot.
MyMacPlusState decodeState(const uint8_t* r) {
    MyMacPlusState s{};
    for (int i = 0; i < 8; ++i) {
        s.d[i] = be32(r + 4 * i);
        s.a[i] = be32(r + 32 + 4 * i);
    }
    s.pc = be32(r + 64);
    s.kept0 = be32(r + 68);
    s.sp = be32(r + 72);
    s.isp = be32(r + 76);
    s.usp = be32(r + 80);
    s.kept1 = be32(r + 84);
    s.kept2 = be32(r + 88);
    return s;
}

} // namespace

MacintalkEmulator::MacintalkEmulator()
    : memory(new uint8_t[kMemorySize]()), snapshotA(new uint8_t[kSnapshotSize]()),
      snapshotB(new uint8_t[kSnapshotSize]()) {
    // A mark turns into three characters, so the text may pass its longest by two before it is
    // cut.
    preparedText.reserve(kLongestText + 2);
    // The extra byte is for the '#' appended after the cut.
    phoneticText.reserve(kLongestPhonetic + 1);
}

MacintalkEmulator::~MacintalkEmulator() = default;

// A word that crosses the end of memory counts as outside and reads as 0, whereas the harness bus
// would still deliver the byte that exists.
uint16_t MacintalkEmulator::read68k16(const uint8_t* m, uint32_t a) {
    a &= kMask;
    if (a + 2 > kMemorySize)
        return 0;
    return static_cast<uint16_t>((m[a] << 8) | m[a + 1]);
}

uint32_t MacintalkEmulator::read68k32(const uint8_t* m, uint32_t a) {
    a &= kMask;
    return a + 4 > kMemorySize ? 0 : be32(m + a);
}

void MacintalkEmulator::write68k16(uint8_t* m, uint32_t a, uint16_t v) {
    a &= kMask;
    if (a + 2 > kMemorySize)
        return;
    m[a] = static_cast<uint8_t>(v >> 8);
    m[a + 1] = static_cast<uint8_t>(v);
}

void MacintalkEmulator::write68k32(uint8_t* m, uint32_t a, uint32_t v) {
    a &= kMask;
    if (a + 4 > kMemorySize)
        return;
    for (int i = 0; i < 4; ++i)
        m[a + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

bool MacintalkEmulator::initialize() {
    size_t size = 0;
    const uint8_t* image = macintalkReaderImage(size);
    // Null is still passed on, so that a reader image loaded earlier is dropped.
    if (image == nullptr)
        return initializeFrom(nullptr, 0);
    return initializeFrom(image, size);
}

bool MacintalkEmulator::initializeFrom(const uint8_t* container, size_t size) {
    machine.reset();
    std::memset(memory.get(), 0, kMemorySize);
    cpuState = MyMacPlusState{};
    // Nothing of an earlier image survives a failed load.
    imageLoaded = false;
    std::memset(snapshotA.get(), 0, kSnapshotSize);
    std::memset(snapshotB.get(), 0, kSnapshotSize);
    stateA = stateB = MyMacPlusState{};
    if (container == nullptr || size <= sizeof(zelvar::QTKF_Header) || size > 0xFFFFFFFFu)
        return false;
    // Unscrambling changes the bytes in place, and the caller's container is const.
    std::vector<uint8_t> copy(container, container + size);
    zelvar::QTKF_Header header{};
    uint8_t* payload =
        zelvar::ReadCryptFileFromMemory(copy.data(), static_cast<uint32_t>(size), &header, "m68");
    // Input without the magic comes back as the vector's own storage, which must not be passed to
    // FreeCryptFile.
    if (payload == nullptr || payload == copy.data())
        return false; // no container at all
    // The exact size is what keeps the fixed offsets below inside the payload: the snapshots fill
    // 2 * 74,752 = 149,504 bytes, and the two state records start at 149,504 and 149,632.
    const bool fits = header.size == kImageSize && std::strcmp(header.type, "m68") == 0;
    if (fits) {
        std::memcpy(snapshotA.get(), payload, kSnapshotSize);
        std::memcpy(snapshotB.get(), payload + kSnapshotSize, kSnapshotSize);
        stateA = decodeState(payload + 2 * kSnapshotSize);
        stateB = decodeState(payload + 2 * kSnapshotSize + 128);
        imageLoaded = true;
    }
    zelvar::FreeCryptFile(payload);
    return fits;
}

// Places a raw program at address 0, cut to the memory size, and leaves a harness ready over it.
// The loaded snapshots and imageLoaded are untouched.
bool MacintalkEmulator::init_from_external_binary(const uint8_t* data, size_t size) {
    std::memset(memory.get(), 0, kMemorySize);
    if (data != nullptr)
        std::memcpy(memory.get(), data, size < kMemorySize ? size : kMemorySize);
    // Must follow the copy, because the harness resets its processor on construction and takes the
    // stack pointer and PC from addresses 0 and 4.
    machine.emplace(memory.get(), kMemorySize, this);
    return true;
}

std::string MacintalkEmulator::prepareText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    prepareTextInto(text, out, std::string::npos);
    return out;
}

void MacintalkEmulator::prepareTextInto(const std::string& text, std::string& out, size_t most) {
    out.clear();
    // The length test comes first because front and back need a non-empty string; it also keeps a
    // lone bracket from counting as a pair.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        out.append(text, 0, most);
        return;
    }
    for (size_t i = 0; i < text.size() && out.size() < most; ++i) {
        const char c = text[i];
        const bool mark = c == '.' || c == '?' || c == '!' || c == ':' || c == ';';
        // "Hi. Yes." becomes "Hi -  Yes.": the inner mark is replaced, the blank after it stays,
        // and the final mark is kept.
        if (mark && i + 1 < text.size())
            out += " - ";
        else
            out += c;
    }
    // A replacement can overshoot: with a limit of 240, a mark met at length 239 makes 242.
    if (out.size() > most)
        out.resize(most);
}

void MacintalkEmulator::cutPhonetic(std::string& phonetic) {
    // Only a text of exactly the full length may have been stopped by the limit in mid-word; a
    // shorter one is complete. With blanks at 100 and 385 it is cut to 385 characters, and with
    // none from 1 on it stays whole.
    if (phonetic.size() != kLongestPhonetic)
        return;
    for (size_t i = kLongestPhonetic - 1; i >= 1; --i) {
        if (phonetic[i] == ' ') {
            phonetic.resize(i);
            return;
        }
    }
}

// Sets the same four fields as takeResult, so a line that fails keeps nothing of an earlier
// conversion.
void MacintalkEmulator::setNeutral(MacintalkTalkerData& line) {
    line.frameList.clear();
    line.frameList.push_back(kNeutralFrame);
    line.keptValue = 128;
    line.frameDivisor = 352;
    line.decaySelect = 0;
}

// Static, with the object passed as context, so it can serve as a plain function pointer. It
// returns true on every path; a line that could not be converted shows by its neutral frame.
bool MacintalkEmulator::readerCallback(void* context, const std::string& text,
                                       unsigned long setting1, unsigned long setting2,
                                       unsigned long setting3, MacintalkTalkerData& line) {
    auto* self = static_cast<MacintalkEmulator*>(context);
    if (text.empty() || self == nullptr) {
        setNeutral(line);
        return true;
    }
    // Phonetic text goes to the reader as it is; other text is prepared in the emulator's own
    // storage, only as far as pass 1 reads it (cut there, it can no longer look phonetic).
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return self->reader(text, setting1, setting2, setting3, line);
    prepareTextInto(text, self->preparedText, kLongestText);
    if (!self->imageLoaded) {
        setNeutral(line);
        return true;
    }
    return self->readerText(self->preparedText, setting1, setting2, setting3, line);
}

bool MacintalkEmulator::reader(const std::string& text, unsigned long s1, unsigned long s2,
                               unsigned long s3, MacintalkTalkerData& line) {
    // Without a reader program the memory holds nothing to run: the line is silent.
    if (!imageLoaded) {
        setNeutral(line);
        return true;
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return readerArpabet(text, s1, s2, s3, line);
    return readerText(text, s1, s2, s3, line);
}

void MacintalkEmulator::loadPass(bool second, unsigned long setting1, unsigned long setting2) {
    const uint8_t* snap = second ? snapshotB.get() : snapshotA.get();
    // A snapshot holds the two windows back to back, 50,176 + 24,576 bytes. Memory outside them
    // keeps what earlier runs left there.
    std::memcpy(memory.get() + kWindow1Start, snap, kWindow1Size);
    std::memcpy(memory.get() + kWindow2Start, snap + kWindow1Size, kWindow2Size);
    cpuState = second ? stateB : stateA;
    // The settings lie inside window 1, so writing them before the copy would lose them. Each is
    // cut to 16 bits: 65,537 arrives as 1.
    write68k16(memory.get(), kSetting2Address, static_cast<uint16_t>(setting2));
    write68k16(memory.get(), kSetting1Address, static_cast<uint16_t>(setting1));
}

void MacintalkEmulator::runPass() {
    // Constructing the harness resets the processor, so the registers must be set afterwards, and
    // they must be read back before the harness is destroyed.
    machine.emplace(memory.get(), kMemorySize, this);
    machine->set_state(cpuState);
    machine->set_stop_pc(kStopAddress);
    size_t slices = 0;
    // The return value and slice count are not used; after pass 2, takeResult judges the run by
    // its final PC.
    machine->call_current_proc(slices);
    machine->get_state(cpuState);
    machine.reset();
    ++passes;
}

bool MacintalkEmulator::readerText(const std::string& text, unsigned long s1, unsigned long s2,
                                   unsigned long /*s3*/, MacintalkTalkerData& line) {
    loadPass(false, s1, s2);
    const uint32_t textAt = cpuState.a[2] & kMask;
    // Taken now because runPass overwrites cpuState with the final registers. The same address
    // receives the input of pass 2.
    const uint32_t p = cpuState.a[4] & kMask;
    const size_t n = text.size() < kLongestText ? text.size() : kLongestText;
    // The program's text and phonetic areas must lie inside its memory; a state that points
    // elsewhere makes the line silent.
    if (!inside(textAt, kLongestText + 3) || !inside(p, kLongestPhonetic + 1)) {
        setNeutral(line);
        return true;
    }
    std::memcpy(memory.get() + textAt, text.data(), n);
    // Three bytes, so the literal's own NUL is copied too.
    std::memcpy(memory.get() + textAt + n, "##", 3);
    runPass();
    std::string& phonetic = phoneticText;
    phonetic.clear();
    for (size_t i = 0; i < kLongestPhonetic; ++i) {
        const char c = static_cast<char>(memory[p + i]);
        if (c == '#' || c == 0)
            break;
        phonetic += c;
    }
    cutPhonetic(phonetic);
    // The loop above dropped the end mark and the cut may have shortened the text, so pass 2 needs
    // a new one.
    phonetic += '#';
    // The phonetic text had to be copied out first and goes back in only after this load, since
    // the snapshot may cover the area at p.
    loadPass(true, s1, s2);
    std::memcpy(memory.get() + p, phonetic.data(), phonetic.size());
    runPass();
    takeResult(cpuState, line);
    return true;
}

bool MacintalkEmulator::readerArpabet(const std::string& text, unsigned long s1, unsigned long s2,
                                      unsigned long /*s3*/, MacintalkTalkerData& line) {
    write68k16(memory.get(), kSetting2Address, static_cast<uint16_t>(s2));
    write68k16(memory.get(), kSetting1Address, static_cast<uint16_t>(s1));
    // Pass 1 is not run here; its starting state only supplies the address of the phonetic area.
    cpuState = stateA;
    const uint32_t p = cpuState.a[4] & kMask;
    std::string& phonetic = phoneticText;
    // Drops the brackets: "[ABC]" has 5 characters, so 3 are taken from position 1. The text must
    // have at least two characters, or the subtraction would wrap.
    phonetic.assign(text, 1, std::min(text.size() - 2, kLongestPhonetic));
    cutPhonetic(phonetic);
    phonetic += '#';
    if (!inside(p, kLongestPhonetic + 1)) {
        setNeutral(line);
        return true;
    }
    loadPass(true, s1, s2);
    std::memcpy(memory.get() + p, phonetic.data(), phonetic.size());
    runPass();
    takeResult(cpuState, line);
    return true;
}

void MacintalkEmulator::takeResult(const MyMacPlusState& state, MacintalkTalkerData& line) {
    const uint32_t a5 = state.a[5] & kMask;
    // 70 bytes cover everything read relative to A5, the last being the byte at A5+69.
    if (state.pc != kSuccessPc || !inside(a5, 70)) {
        setNeutral(line);
        return;
    }
    const uint8_t* m = memory.get();
    // The bytes 12 34 56 give the address 0x123456.
    uint32_t f = (static_cast<uint32_t>(m[a5 + 67]) << 16) |
                 (static_cast<uint32_t>(m[a5 + 68]) << 8) | m[a5 + 69];
    line.frameList.clear();
    bool ended = false;
    for (size_t k = 0; k < kMostFrames && inside(f, 8); ++k, f += 8) {
        MacintalkFormantFrame r;
        std::memcpy(r.b, m + f, 8);
        const bool last = (r.b[0] & 0x80) != 0;
        // A record with bytes 3 to 6 all zero is left out, unless it carries the end mark. The end
        // record is always kept, so a finished list has at least one frame.
        if (last || r.b[3] != 0 || r.b[4] != 0 || r.b[5] != 0 || r.b[6] != 0)
            line.frameList.push_back(r);
        if (last) {
            ended = true;
            break;
        }
    }
    // A list that runs off the memory or never ends is no list.
    if (!ended) {
        setNeutral(line);
        return;
    }
    // The harness is gone by now, but the memory belongs to this object and still holds what pass
    // 2 wrote.
    line.keptValue = read68k16(m, a5 + 36);
    line.frameDivisor = read68k16(m, a5 + 50);
    line.decaySelect = read68k16(m, a5 + 58);
}

} // namespace acme
