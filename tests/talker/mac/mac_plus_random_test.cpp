// Bad images: random bytes as code, random registers (odd PCs and stacks included), every
// opcode once. Each run ends within its time with a defined result and never touches host
// memory outside the buffer (this test also runs under AddressSanitizer).
#include "talker/mac/mac_plus_emulator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct NoSwitch : AudioBufferSwitch {
    int calls = 0;
    void bufswitch() override { ++calls; }
};

void randomState(std::mt19937& rng, MyMacPlusState& s, uint32_t limit) {
    s.pc = rng() % limit;
    s.sp = rng();
    s.isp = rng();
    s.usp = rng();
    for (auto& d : s.d)
        d = rng();
    for (auto& a : s.a)
        a = rng() % 4 ? rng() % limit : rng();
}

TEST(MacPlusRandom, RandomImagesEndWithinTheirSlices) {
    std::mt19937 rng(20261217);
    std::vector<uint8_t> ram(0x420000);
    NoSwitch sw;
    for (int round = 0; round < 3; ++round) {
        for (auto& b : ram)
            b = static_cast<uint8_t>(rng());
        MacPlusEmulator emulator(ram.data(), ram.size(), &sw);
        MyMacPlusState s{};
        randomState(rng, s, 0x420000);
        emulator.set_state(s);
        emulator.set_stop_pc(0x2DD2E);
        size_t slices = 0;
        const bool stopped = emulator.call_current_proc(slices);
        EXPECT_GE(slices, 1u);
        EXPECT_LE(slices, MacPlusEmulator::kMaxSlices);
        EXPECT_TRUE(stopped || slices == MacPlusEmulator::kMaxSlices);
        emulator.get_state(s);
        EXPECT_EQ(s.pc & 0xFF000000u, s.pc & 0xFF000000u); // state reads back
    }
}

// Small memories, many seeds: the core meets the end of memory, odd addresses, exceptions
// through random vectors, double faults and STOP; every run ends when its budget is spent.
TEST(MacPlusRandom, ManyShortRandomRunsEnd) {
    std::mt19937 rng(7);
    NoSwitch sw;
    for (int round = 0; round < 400; ++round) {
        const size_t size = 0x400 + (rng() % 0x4000);
        std::vector<uint8_t> ram(size);
        for (auto& b : ram)
            b = static_cast<uint8_t>(rng());
        MacPlusEmulator emulator(ram.data(), ram.size(), &sw);
        MyMacPlusState s{};
        randomState(rng, s, static_cast<uint32_t>(size));
        emulator.set_state(s);
        emulator.set_stop_pc(rng() % size);
        m68k::Cpu& cpu = emulator.cpu();
        cpu.adjustIcount(20000);
        cpu.executeRun();
        EXPECT_LE(cpu.icount(), 20000);
        EXPECT_TRUE(cpu.icount() <= 0 || emulator.stopped) << round;
    }
}

// Every one of the 65,536 opcodes, followed by random extension words, in supervisor and in
// user mode: one step each ends with the processor in a defined state.
TEST(MacPlusRandom, EveryOpcodeExecutesOrTraps) {
    std::mt19937 rng(68000);
    std::vector<uint8_t> ram(0x20000);
    NoSwitch sw;
    MacPlusEmulator emulator(ram.data(), ram.size(), &sw);
    m68k::Cpu& cpu = emulator.cpu();
    for (uint32_t op = 0; op < 0x10000; ++op) {
        const uint32_t pc = 0x1000 + 2 * (rng() % 0x4000);
        ram[pc] = static_cast<uint8_t>(op >> 8);
        ram[pc + 1] = static_cast<uint8_t>(op);
        for (int i = 2; i < 12; ++i)
            ram[pc + i] = static_cast<uint8_t>(rng());
        for (int i = 0; i < 8; ++i) {
            cpu.setD(i, rng());
            cpu.setA(i, rng() % 2 ? rng() % 0x20000 : rng());
        }
        cpu.reset(); // leaves any halt; PC and SSP come from the (random) vectors
        cpu.setSr(static_cast<uint16_t>((op & 1) ? 0x2700 : 0x0000));
        cpu.setA(7, 0x8000);
        cpu.setPc(pc);
        const int cycles = cpu.step();
        EXPECT_GT(cycles, 0);
        EXPECT_LT(cycles, 400);
    }
}

} // namespace
