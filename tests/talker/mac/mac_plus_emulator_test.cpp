// The Mac Plus harness: memory map, time slices, stop address and register order, each shown
// with a small assembled program loaded at 0x10000.
#include "talker/mac/mac_plus_emulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kMemorySize = 0x420000;
constexpr uint32_t kLoad = 0x10000;
constexpr uint32_t kStop = 0x2DD2E;
constexpr uint32_t kStack = 0x8000;

std::vector<uint8_t> program(const std::string& name) {
    std::ifstream in(std::string(ZV_MAC_PROGRAMS) + "/" + name + ".bin", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CountingSwitch : AudioBufferSwitch {
    int calls = 0;
    void bufswitch() override { ++calls; }
};

struct Outcome {
    bool stopped = false;
    size_t slices = 0;
    MyMacPlusState out{};
};

// One pass as the reader runs it: build, load the state, set the stop address, run, read back.
struct Machine {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kMemorySize, 0);
    CountingSwitch bufferSwitch;

    void load(const std::string& name) {
        const auto code = program(name);
        ASSERT_FALSE(code.empty());
        std::copy(code.begin(), code.end(), ram.begin() + kLoad);
    }
    Outcome run(MyMacPlusState in) {
        MacPlusEmulator emulator(ram.data(), ram.size(), &bufferSwitch);
        emulator.set_state(in);
        emulator.set_stop_pc(kStop);
        Outcome r;
        r.stopped = emulator.call_current_proc(r.slices);
        r.out = in;
        emulator.get_state(r.out);
        return r;
    }
    Outcome run() {
        MyMacPlusState in{};
        in.pc = kLoad;
        in.sp = in.isp = in.a[7] = kStack;
        return run(in);
    }
};

TEST(MacPlusHarness, WordReadOfStopAddressEndsRightAfterTheInstruction) {
    Machine m;
    m.load("stop_word");
    const Outcome r = m.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.slices, 1u);
    EXPECT_EQ(r.out.pc, r.out.a[0]); // the instruction after tst.w
    EXPECT_EQ(r.out.pc, kLoad + 10);
    EXPECT_EQ(r.out.d[1], 0u); // nothing after it ran
}

TEST(MacPlusHarness, AddressesAreMaskedTo24Bits) {
    Machine m;
    m.load("stop_masked");
    const Outcome r = m.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.slices, 1u);
    EXPECT_EQ(r.out.pc, r.out.a[0]);
    EXPECT_EQ(r.out.d[1], 0u);
}

TEST(MacPlusHarness, FetchingAnInstructionAtTheStopAddressEndsTheRun) {
    Machine m;
    m.load("stop_fetch");
    m.ram[kStop] = 0x4E; // NOP at the stop address
    m.ram[kStop + 1] = 0x71;
    const Outcome r = m.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.slices, 1u);
    EXPECT_EQ(r.out.pc, kStop + 2);
}

// A long or byte read of the stop address marks the run stopped but the slice runs on: the
// counter after it keeps counting until the slice's cycles are spent.
TEST(MacPlusHarness, LongAndByteReadsOfStopAddressRunToTheEndOfTheSlice) {
    for (const char* name : {"stop_long", "stop_byte"}) {
        Machine m;
        m.load(name);
        const Outcome r = m.run();
        EXPECT_TRUE(r.stopped) << name;
        EXPECT_EQ(r.slices, 1u) << name;
        // addq.l (8 cycles) + bra.s (10 cycles) per count: about 130,560 / 18 counts.
        EXPECT_GT(r.out.d[1], 7000u) << name;
        EXPECT_LT(r.out.d[1], 7300u) << name;
    }
}

TEST(MacPlusHarness, EndlessLoopRuns360SlicesAndAdvancesTheTickByte) {
    Machine m;
    m.load("endless");
    m.ram[0x16C] = 0x5A;
    m.ram[0x16D] = 0x20;
    const Outcome r = m.run();
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.slices, 360u);
    EXPECT_EQ(m.ram[0x16D], (0x20 + 104) & 0xFF); // 360 mod 256
    EXPECT_EQ(m.ram[0x16C], 0x5A);                // no carry out of the tick byte
    EXPECT_EQ(r.out.pc, kLoad);
}

TEST(MacPlusHarness, TickByteWrapsWithoutCarry) {
    Machine m;
    m.load("endless");
    m.ram[0x16C] = 0x00;
    m.ram[0x16D] = 0xF0;
    m.run();
    EXPECT_EQ(m.ram[0x16D], (0xF0 + 360) & 0xFF);
    EXPECT_EQ(m.ram[0x16C], 0x00);
}

TEST(MacPlusHarness, ByteReadsOutsideMemory) {
    Machine m;
    m.load("byte_reads");
    MyMacPlusState in{};
    in.pc = kLoad;
    in.sp = in.isp = in.a[7] = kStack;
    in.d[0] = in.d[1] = in.d[2] = 0x12345678;
    const Outcome r = m.run(in);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.slices, 1u);
    EXPECT_EQ(r.out.d[0], 0x123456EBu);
    EXPECT_EQ(r.out.d[1], 0x12345600u);
    EXPECT_EQ(r.out.d[2], 0x12345600u);
    EXPECT_EQ(r.out.pc, kLoad + 32); // after the tst.w: the byte read and write did not stop
}

TEST(MacPlusHarness, ByteWriteOutsideMemoryIsDroppedWithoutStopping) {
    Machine m;
    m.load("byte_write_outside");
    const Outcome r = m.run();
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.slices, 360u);
}

TEST(MacPlusHarness, WordReadAndLongWriteOutsideMemoryEndTheSlice) {
    for (const char* name : {"word_outside", "long_write_outside"}) {
        Machine m;
        m.load(name);
        MyMacPlusState in{};
        in.pc = kLoad;
        in.sp = in.isp = in.a[7] = kStack;
        in.d[0] = 0xFFFFFFFF;
        const Outcome r = m.run(in);
        EXPECT_TRUE(r.stopped) << name;
        EXPECT_EQ(r.slices, 1u) << name;
        EXPECT_GT(r.out.d[1], 7000u) << name; // the slice ran on after the access
    }
    Machine m;
    m.load("word_outside");
    MyMacPlusState in{};
    in.pc = kLoad;
    in.sp = in.isp = in.a[7] = kStack;
    in.d[0] = 0xFFFFFFFF;
    EXPECT_EQ(m.run(in).out.d[0], 0xFFFF0000u);
}

TEST(MacPlusHarness, AccessesRunningPastTheEndOfMemory) {
    Machine m;
    m.load("straddle");
    m.ram[0x41FFFE] = 0x9A;
    m.ram[0x41FFFF] = 0xBC;
    const Outcome r = m.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.slices, 1u); // both accesses started inside memory: no stop by them
    EXPECT_EQ(r.out.d[0], 0x9ABC0000u);
    EXPECT_EQ(m.ram[0x41FFFE], 0xA1);
    EXPECT_EQ(m.ram[0x41FFFF], 0xB2);
}

TEST(MacPlusHarness, OnlyByteWritesToTheSwitchAddressCallTheBufferSwitch) {
    Machine m;
    m.load("bufswitch");
    const Outcome r = m.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(m.bufferSwitch.calls, 1);
    EXPECT_EQ(m.ram[0x3FFFE0], 0x56);
    EXPECT_EQ(m.ram[0x3FFFE1], 0x78);
    EXPECT_EQ(m.ram[0x3FFFE2], 0x33);
}

// A7 is written after SP and ISP and so decides the active stack; the processor is in
// supervisor mode with interrupts masked, as reset left it.
TEST(MacPlusHarness, SetStateWritesA7LastAndRunsInSupervisorMode) {
    Machine m;
    m.load("stacks");
    MyMacPlusState in{};
    in.kept0 = 0xAAAA0000;
    in.kept1 = 0xBBBB0001;
    in.kept2 = 0xCCCC0002;
    in.pc = kLoad;
    in.sp = 0x9000;
    in.isp = 0xA000;
    in.usp = 0xB000;
    in.a[7] = 0xC000;
    const Outcome r = m.run(in);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.out.d[0], 0xC000u);
    EXPECT_EQ(r.out.a[1], 0xB000u);
    EXPECT_EQ(r.out.d[2] & 0xFFFF, 0x2700u);
    EXPECT_EQ(r.out.sp, 0xC000u);
    EXPECT_EQ(r.out.isp, 0xC000u);
    EXPECT_EQ(r.out.usp, 0xB000u);
    EXPECT_EQ(r.out.a[7], 0xC000u);
    EXPECT_EQ(r.out.kept0, 0xAAAA0000u);
    EXPECT_EQ(r.out.kept1, 0xBBBB0001u);
    EXPECT_EQ(r.out.kept2, 0xCCCC0002u);
}

// With the vector table empty, a jump to an odd address sends the processor to 0 and on
// through low memory (zeros, the tick byte, stacked frames): whatever it meets there, the run
// ends within its slices, and the same image always ends the same way.
TEST(MacPlusHarness, OddJumpWithEmptyVectorTableEndsDefined) {
    Outcome runs[2];
    for (auto& r : runs) {
        Machine m;
        m.load("odd_jump");
        MyMacPlusState in{};
        in.pc = kLoad;
        in.sp = in.isp = in.a[7] = 0x41FF00;
        r = m.run(in);
        EXPECT_TRUE(r.stopped || r.slices == 360u);
        EXPECT_LT(r.out.a[7], 0x41FF00u); // at least one address-error frame was stacked
    }
    EXPECT_EQ(runs[0].stopped, runs[1].stopped);
    EXPECT_EQ(runs[0].slices, runs[1].slices);
    EXPECT_EQ(runs[0].out.pc, runs[1].out.pc);
    EXPECT_EQ(runs[0].out.a[7], runs[1].out.a[7]);
}

// With a handler in the vector table the address error stacks its frame on the supervisor
// stack: status word, access address, instruction, SR, PC.
TEST(MacPlusHarness, AddressErrorGoesThroughTheVectorTable) {
    Machine m;
    m.load("odd_jump");
    const auto handler = program("fault_handler");
    std::copy(handler.begin(), handler.end(), m.ram.begin() + 0x20000);
    m.ram[0x0C] = 0x00;
    m.ram[0x0D] = 0x02;
    m.ram[0x0E] = 0x00;
    m.ram[0x0F] = 0x00;
    const Outcome r = m.run();
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.out.pc, 0x20006u);
    EXPECT_EQ(r.out.a[7], kStack - 14);
    const uint8_t* f = &m.ram[kStack - 14];
    auto word = [&](int o) { return (f[o] << 8) | f[o + 1]; };
    EXPECT_EQ(word(0) & 0x1F, 0x16); // read, supervisor program space
    EXPECT_EQ((word(2) << 16) | word(4), 0x10001);
    EXPECT_EQ(word(6), 0x4EF9); // jmp abs.l
    EXPECT_EQ(word(8), 0x2700);
    EXPECT_EQ((word(10) << 16) | word(12), kLoad + 2);
}

TEST(MacPlusHarness, StoppedIsClearedBeforeEachRun) {
    // Reset reads the vectors at 0 and 4 while the stop address is 0, which marks the run
    // stopped; call_current_proc must not take that as a stop.
    Machine m;
    m.load("endless");
    CountingSwitch sw;
    MacPlusEmulator emulator(m.ram.data(), m.ram.size(), &sw);
    EXPECT_TRUE(emulator.stopped);
    MyMacPlusState in{};
    in.pc = kLoad;
    in.a[7] = kStack;
    emulator.set_state(in);
    emulator.set_stop_pc(kStop);
    size_t slices = 0;
    EXPECT_FALSE(emulator.call_current_proc(slices));
    EXPECT_EQ(slices, 360u);
}

TEST(MacPlusHarness, SpendTimeIsInertWithoutAnInterruptRequest) {
    Machine m;
    CountingSwitch sw;
    MacPlusEmulator emulator(m.ram.data(), m.ram.size(), &sw);
    MyMacPlusState in{};
    in.pc = kLoad;
    emulator.set_state(in);
    EXPECT_EQ(emulator.spend_time(7), 7u);
    MyMacPlusState out{};
    emulator.get_state(out);
    EXPECT_EQ(out.pc, kLoad);
    EXPECT_FALSE(emulator.irqPending);
}

} // namespace
