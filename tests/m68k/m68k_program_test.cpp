// The 68000 core running small assembled programs: results checked against values computed by
// hand (and with Python's integer arithmetic), exceptions through a vector table the program
// installs, the rules of how it uses the bus, and two cores side by side.
#include "platform/m68k/m68k_cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLoad = 0x1000;
constexpr uint32_t kMarker = 0x2DD2E; // the programs end by reading this word

std::vector<uint8_t> program(const std::string& name) {
    std::ifstream in(std::string(ZV_M68K_PROGRAMS) + "/" + name + ".bin", std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 256 KiB of memory, mirrored over the 24-bit space, recording each access when asked.
struct Access {
    char kind; // 'r' or 'w'
    int size;
    uint32_t address;
    bool operator==(const Access&) const = default;
};

class TestBus : public m68k::Bus {
public:
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x40000, 0);
    std::vector<Access> log;
    bool recording = false;
    bool sawMarker = false;

    uint8_t read8(uint32_t a) override {
        note('r', 1, a);
        return mem[a % mem.size()];
    }
    uint16_t read16(uint32_t a) override {
        note('r', 2, a);
        if (a == kMarker)
            sawMarker = true;
        return static_cast<uint16_t>((mem[a % mem.size()] << 8) | mem[(a + 1) % mem.size()]);
    }
    uint32_t read32(uint32_t a) override {
        note('r', 4, a);
        return (static_cast<uint32_t>(peek16(a)) << 16) | peek16(a + 2);
    }
    void write8(uint32_t a, uint8_t v) override {
        note('w', 1, a);
        mem[a % mem.size()] = v;
    }
    void write16(uint32_t a, uint16_t v) override {
        note('w', 2, a);
        mem[a % mem.size()] = static_cast<uint8_t>(v >> 8);
        mem[(a + 1) % mem.size()] = static_cast<uint8_t>(v);
    }
    void write32(uint32_t a, uint32_t v) override {
        note('w', 4, a);
        mem[a % mem.size()] = static_cast<uint8_t>(v >> 24);
        mem[(a + 1) % mem.size()] = static_cast<uint8_t>(v >> 16);
        mem[(a + 2) % mem.size()] = static_cast<uint8_t>(v >> 8);
        mem[(a + 3) % mem.size()] = static_cast<uint8_t>(v);
    }
    uint16_t peek16(uint32_t a) const {
        return static_cast<uint16_t>((mem[a % mem.size()] << 8) | mem[(a + 1) % mem.size()]);
    }
    uint32_t peek32(uint32_t a) const {
        return (static_cast<uint32_t>(peek16(a)) << 16) | peek16(a + 2);
    }
    void load(const std::vector<uint8_t>& code) {
        std::copy(code.begin(), code.end(), mem.begin() + kLoad);
    }

private:
    void note(char kind, int size, uint32_t a) {
        if (recording)
            log.push_back({kind, size, a});
    }
};

// Steps until the program reads the marker word (at most `limit` instructions).
void runToMarker(m68k::Cpu& cpu, TestBus& bus, int limit = 200000) {
    for (int i = 0; i < limit && !bus.sawMarker; ++i)
        cpu.step();
    ASSERT_TRUE(bus.sawMarker) << "program did not finish";
}

void start(m68k::Cpu& cpu, uint32_t ssp = 0x8000) {
    cpu.setSr(0x2700);
    cpu.setSsp(ssp);
    cpu.setPc(kLoad);
}

struct AlgorithmResults {
    int16_t sorted[8];
    uint32_t product, quotientRemainder[2], signedProduct, signedDivision;
    uint8_t bcdSum, bcdCarry, bcdDifference;
    uint16_t bits;
    uint32_t rotated, shifted, sum, extSwap;
    std::string reversed;
};

AlgorithmResults readResults(const TestBus& bus) {
    AlgorithmResults r{};
    for (int i = 0; i < 8; ++i)
        r.sorted[i] = static_cast<int16_t>(bus.peek16(0x3000 + 2 * i));
    r.product = bus.peek32(0x3010);
    r.quotientRemainder[0] = bus.peek16(0x3014);
    r.quotientRemainder[1] = bus.peek16(0x3016);
    r.signedProduct = bus.peek32(0x3018);
    r.signedDivision = bus.peek32(0x301C);
    r.bcdSum = bus.mem[0x3020];
    r.bcdCarry = bus.mem[0x3021];
    r.bcdDifference = bus.mem[0x3022];
    r.bits = bus.peek16(0x3024);
    r.rotated = bus.peek32(0x3026);
    r.shifted = bus.peek32(0x302A);
    r.reversed.assign(reinterpret_cast<const char*>(&bus.mem[0x302E]), 5);
    r.sum = bus.peek32(0x3034);
    r.extSwap = bus.peek32(0x3038);
    return r;
}

void expectAlgorithmResults(const AlgorithmResults& r) {
    const int16_t sorted[8] = {-32768, -3, 0, 5, 77, 77, 1200, 32767};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.sorted[i], sorted[i]) << i;
    EXPECT_EQ(r.product, 0x6260060u);          // 0x1234 * 0x5678
    EXPECT_EQ(r.quotientRemainder[0], 14285u); // 100000 / 7
    EXPECT_EQ(r.quotientRemainder[1], 5u);     // 100000 % 7
    EXPECT_EQ(r.signedProduct, 0xFFFFE2B4u);   // -7500
    EXPECT_EQ(r.signedDivision, 0xFFFAFF72u);  // remainder -6, quotient -142
    EXPECT_EQ(r.bcdSum, 0x24);                 // 19 + 28 + 77 = 124
    EXPECT_EQ(r.bcdCarry, 0xFF);               // carried out of the two digits
    EXPECT_EQ(r.bcdDifference, 0x25);          // 42 - 17
    EXPECT_EQ(r.bits, 17u);                    // set bits of 0xB6D1F00F
    EXPECT_EQ(r.rotated, 0x30u);               // 0x80000001 rotated left by 5
    EXPECT_EQ(r.shifted, 0xFFFFFF80u);         // -1024 >> 3
    EXPECT_EQ(r.reversed, "olleh");
    EXPECT_EQ(r.sum, 5050u);
    EXPECT_EQ(r.extSwap, 0xFF80FFFFu);
}

TEST(M68kPrograms, AlgorithmsComputeTheKnownResults) {
    TestBus bus;
    bus.load(program("algorithms"));
    m68k::Cpu cpu(bus);
    start(cpu);
    runToMarker(cpu, bus);
    expectAlgorithmResults(readResults(bus));
}

TEST(M68kPrograms, ExceptionsGoThroughTheVectorTableAndStacksSwitch) {
    TestBus bus;
    bus.load(program("exceptions"));
    m68k::Cpu cpu(bus);
    start(cpu, 0x8000);
    runToMarker(cpu, bus);
    struct {
        uint32_t address;
        int count;
        const char* what;
    } const counters[] = {
        {0x3104, 1, "illegal"}, {0x3105, 1, "divide by zero"}, {0x3106, 2, "CHK"},
        {0x3107, 1, "TRAPV"},   {0x3108, 1, "privilege"},      {0x310A, 1, "line A"},
        {0x310B, 1, "line F"},  {0x3120, 1, "TRAP #0"},        {0x3121, 1, "TRAP #1"},
        {0x3109, 0, "trace"},   {0x3103, 0, "address error"},
    };
    for (const auto& c : counters)
        EXPECT_EQ(bus.mem[c.address], c.count) << c.what;
    EXPECT_EQ(bus.peek32(0x3200), 0x7000u); // A7 in user mode is the user stack
    EXPECT_EQ(bus.peek32(0x3204), 0x7000u); // which the supervisor reads back as USP
    EXPECT_EQ(bus.peek32(0x3208), 0x8000u); // supervisor stack balanced after all frames
    EXPECT_EQ(bus.peek16(0x320C), 0x2700u);
    EXPECT_TRUE(cpu.supervisor());
}

// Instruction words are word reads at the PC; a long operand is one long access; a byte write
// is a byte access; MOVEM.L writes whole longs, highest register first.
TEST(M68kPrograms, BusAccessesFollowTheRules) {
    TestBus bus;
    bus.load(program("bus_rules"));
    m68k::Cpu cpu(bus);
    start(cpu);
    cpu.setA(0, 0x5000);
    cpu.setA(1, 0x5100);
    cpu.setA(2, 0x5201);
    cpu.setA(3, 0x5300);
    cpu.setA(4, 0x5400);
    bus.recording = true;
    runToMarker(cpu, bus);
    const std::vector<Access> expected = {
        {'r', 2, 0x1000},  {'r', 4, 0x5000},                   // move.l (a0),d0
        {'r', 2, 0x1002},  {'w', 4, 0x5100},                   // move.l d0,(a1)
        {'r', 2, 0x1004},  {'w', 1, 0x5201},                   // move.b d0,(a2)
        {'r', 2, 0x1006},  {'r', 2, 0x5300},                   // move.w (a3),d1
        {'r', 2, 0x1008},  {'r', 2, 0x100A},                   // movem.l d0-d1,-(a4)
        {'w', 4, 0x53FC},  {'w', 4, 0x53F8},                   //   d1 first, then d0
        {'r', 2, 0x100C},  {'r', 2, 0x100E}, {'r', 2, 0x1010}, // tst.w abs.l: opcode, address
        {'r', 2, kMarker},
    };
    EXPECT_EQ(bus.log, expected);
    EXPECT_EQ(cpu.a(4), 0x53F8u);
}

// Two cores in one process share nothing: each runs its own program on its own bus, on two
// threads at once, and both reach the right results.
TEST(M68kPrograms, TwoCoresRunSideBySide) {
    const auto code = program("algorithms");
    AlgorithmResults results[2];
    auto run = [&](int i) {
        TestBus bus;
        bus.load(code);
        m68k::Cpu cpu(bus);
        start(cpu);
        for (int n = 0; n < 200000 && !bus.sawMarker; ++n)
            cpu.step();
        results[i] = readResults(bus);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    expectAlgorithmResults(results[0]);
    expectAlgorithmResults(results[1]);
}

// Interleaved on one thread: stepping one core never disturbs the other's registers.
TEST(M68kPrograms, InterleavedCoresKeepTheirOwnState) {
    auto busA = std::make_unique<TestBus>();
    auto busB = std::make_unique<TestBus>();
    busA->load(program("algorithms"));
    busB->load(program("exceptions"));
    m68k::Cpu a(*busA), b(*busB);
    start(a, 0x8000);
    start(b, 0x9000);
    for (int n = 0; n < 200000 && !(busA->sawMarker && busB->sawMarker); ++n) {
        if (!busA->sawMarker)
            a.step();
        if (!busB->sawMarker)
            b.step();
    }
    expectAlgorithmResults(readResults(*busA));
    EXPECT_EQ(busB->mem[0x3106], 2);
    EXPECT_EQ(busB->peek32(0x3208), 0x9000u);
    EXPECT_EQ(a.ssp(), 0x8000u);
}

TEST(M68kCore, ResetLoadsStackAndPcAndEntersSupervisorMode) {
    TestBus bus;
    bus.write32(0, 0x00012340);
    bus.write32(4, 0x00001000);
    m68k::Cpu cpu(bus);
    cpu.setSr(0x001F);
    cpu.reset();
    EXPECT_EQ(cpu.sr(), 0x2700);
    EXPECT_EQ(cpu.a(7), 0x12340u);
    EXPECT_EQ(cpu.pc(), 0x1000u);
}

// The cycle budget: whole instructions run while it is positive and the overshoot is carried;
// abortTimeslice from inside a bus access ends the run after that instruction.
TEST(M68kCore, BudgetAndAbort) {
    TestBus bus;
    // 0x1000: moveq #1,d0 (4 cycles); bra.s *-2 (10 cycles)
    const std::vector<uint8_t> loop = {0x70, 0x01, 0x60, 0xFC};
    bus.load(loop);
    m68k::Cpu cpu(bus);
    start(cpu);
    cpu.adjustIcount(20); // moveq 4, bra 10, moveq 4, bra 10: the last one overshoots by 8
    cpu.executeRun();
    EXPECT_EQ(cpu.icount(), -8);
    EXPECT_EQ(cpu.instructions(), 4u);
    cpu.adjustIcount(10); // 2 left: one more moveq
    cpu.executeRun();
    EXPECT_EQ(cpu.icount(), -2);
    EXPECT_EQ(cpu.pc(), 0x1002u);

    struct AbortingBus : TestBus {
        m68k::Cpu* cpu = nullptr;
        uint16_t read16(uint32_t a) override {
            if (a == 0x1002 && cpu)
                cpu->abortTimeslice();
            return TestBus::read16(a);
        }
    } abus;
    abus.load(loop);
    m68k::Cpu c2(abus);
    abus.cpu = &c2;
    start(c2);
    c2.adjustIcount(1000);
    c2.executeRun();
    EXPECT_EQ(c2.pc(), 0x1000u); // the bra completed, then the run ended
    EXPECT_EQ(c2.icount(), 0);   // the rest of the slice is dropped
}

// State indices: SP, ISP and A7 name the same register in supervisor mode; USP is the other.
TEST(M68kCore, StateIndices) {
    TestBus bus;
    m68k::Cpu cpu(bus);
    cpu.setSr(0x2700);
    cpu.setStateInt(m68k::kSp, 0x1111);
    cpu.setStateInt(m68k::kIsp, 0x2222);
    cpu.setStateInt(m68k::kUsp, 0x3333);
    EXPECT_EQ(cpu.stateInt(m68k::kA0 + 7), 0x2222u);
    cpu.setStateInt(m68k::kA0 + 7, 0x4444);
    EXPECT_EQ(cpu.stateInt(m68k::kSp), 0x4444u);
    EXPECT_EQ(cpu.stateInt(m68k::kIsp), 0x4444u);
    EXPECT_EQ(cpu.stateInt(m68k::kUsp), 0x3333u);
    cpu.setSr(0x0000); // to user mode: A7 becomes the user stack
    EXPECT_EQ(cpu.stateInt(m68k::kSp), 0x3333u);
    EXPECT_EQ(cpu.stateInt(m68k::kIsp), 0x4444u);
    cpu.setStateInt(m68k::kD0 + 7, 0xDEADBEEF);
    EXPECT_EQ(cpu.d(7), 0xDEADBEEFu);
    cpu.setStateInt(m68k::kGenericPc, 0x2468);
    EXPECT_EQ(cpu.stateInt(m68k::kPc), 0x2468u);
    cpu.setStateInt(99, 1); // unknown indices are ignored
    EXPECT_EQ(cpu.stateInt(99), 0u);
}

// Division overflow leaves the register as it was and sets V, including the one signed
// quotient (0x80000000 / -1) that does not even fit 32 bits.
TEST(M68kCore, DivisionOverflowKeepsTheDividend) {
    struct Row {
        uint16_t opcode; // divu.w d1,d0 or divs.w d1,d0
        uint32_t dividend, divisor;
    };
    for (const Row& row : {Row{0x81C1, 0x80000000u, 0xFFFFFFFFu}, Row{0x81C1, 0x7FFFFFFFu, 1u},
                           Row{0x80C1, 0x00010000u, 1u}, Row{0x80C1, 0xFFFFFFFFu, 0xFFFFu}}) {
        TestBus bus;
        const std::vector<uint8_t> code = {static_cast<uint8_t>(row.opcode >> 8),
                                           static_cast<uint8_t>(row.opcode)};
        bus.load(code);
        m68k::Cpu cpu(bus);
        start(cpu);
        cpu.setD(0, row.dividend);
        cpu.setD(1, row.divisor);
        cpu.step();
        EXPECT_EQ(cpu.d(0), row.dividend) << std::hex << row.opcode << " " << row.dividend;
        EXPECT_EQ(cpu.sr() & 0x2, 0x2) << "V";
        EXPECT_EQ(cpu.sr() & 0x1, 0x0) << "C";
        EXPECT_EQ(cpu.pc(), kLoad + 2);
    }
}

// Trace: with T set when an instruction starts, the next step takes vector 9 with the SR of
// that moment (T still set) and the address of the following instruction stacked, in supervisor
// mode with T clear; the handler itself runs untraced and RTE brings T back.
TEST(M68kCore, TraceTakesVectorNineAfterEachInstruction) {
    TestBus bus;
    // 0x1000: moveq #1,d0; moveq #2,d1; move.w #0x2700,sr (clears T: still traced); moveq #3,d2
    const std::vector<uint8_t> code = {0x70, 0x01, 0x72, 0x02, 0x46, 0xFC, 0x27, 0x00, 0x74, 0x03};
    bus.load(code);
    bus.write32(9 * 4, 0x2000);
    bus.write16(0x2000, 0x4E73); // the handler: rte
    m68k::Cpu cpu(bus);
    cpu.setSr(0xA700);
    cpu.setSsp(0x8000);
    cpu.setPc(kLoad);

    EXPECT_EQ(cpu.step(), 4); // moveq #1,d0
    EXPECT_EQ(cpu.d(0), 1u);
    EXPECT_EQ(cpu.pc(), 0x1002u);
    EXPECT_EQ(cpu.step(), 34); // the trace exception
    EXPECT_EQ(cpu.lastException(), m68k::kVecTrace);
    EXPECT_EQ(cpu.pc(), 0x2000u);
    EXPECT_EQ(cpu.sr(), 0x2700);
    EXPECT_EQ(cpu.a(7), 0x8000u - 6);
    EXPECT_EQ(bus.peek16(0x7FFA), 0xA700); // SR with T
    EXPECT_EQ(bus.peek32(0x7FFC), 0x1002u);
    cpu.step(); // rte: not traced, T back
    EXPECT_EQ(cpu.pc(), 0x1002u);
    EXPECT_EQ(cpu.sr(), 0xA700);
    cpu.step(); // moveq #2,d1
    EXPECT_EQ(cpu.d(1), 2u);
    EXPECT_EQ(cpu.step(), 34);
    EXPECT_EQ(bus.peek32(0x7FFC), 0x1004u);
    cpu.step(); // rte
    cpu.step(); // move.w #0x2700,sr: T was set as it began, so it is traced
    EXPECT_EQ(cpu.sr(), 0x2700);
    EXPECT_EQ(cpu.step(), 34);
    EXPECT_EQ(bus.peek16(0x7FFA), 0x2700); // the SR it left
    EXPECT_EQ(bus.peek32(0x7FFC), 0x1008u);
    cpu.step(); // rte, without T now
    cpu.step(); // moveq #3,d2
    EXPECT_EQ(cpu.d(2), 3u);
    EXPECT_EQ(cpu.pc(), 0x100Au);
    EXPECT_EQ(cpu.lastException(), 0);

    // A run under a cycle budget takes the same exceptions: three traced moveq, each followed by
    // a handler that counts it.
    TestBus run;
    const std::vector<uint8_t> three = {0x70, 0x01, 0x72, 0x02, 0x74, 0x03, 0x60, 0xFE};
    run.load(three);
    run.write32(9 * 4, 0x2000);
    const std::vector<uint8_t> handler = {
        0x52, 0x39, 0x00, 0x00, 0x30, 0x00, // addq.b #1,0x3000
        0x0C, 0x6F, 0x10, 0x06, 0x00, 0x04, // cmpi.w #0x1006,4(sp)
        0x66, 0x04,                         // bne.s +4
        0x08, 0x97, 0x00, 0x07,             // bclr #7,(sp)
        0x4E, 0x73};                        // rte
    std::copy(handler.begin(), handler.end(), run.mem.begin() + 0x2000);
    m68k::Cpu traced(run);
    traced.setSr(0xA700);
    traced.setSsp(0x8000);
    traced.setPc(kLoad);
    traced.adjustIcount(2000);
    traced.executeRun();
    EXPECT_EQ(run.mem[0x3000], 3); // the third handler clears T in the stacked SR
    EXPECT_EQ(traced.d(2), 3u);
    EXPECT_EQ(traced.sr() & 0x8000, 0);
}

// A MOVE whose write to a long absolute address is odd: the fourteen-byte frame holds the access
// (write, supervisor data), the address, the opcode, the SR and a PC that depends on the source.
// A register source writes after every word of the instruction has been fetched (the PC stacked
// is the instruction's end, as the recorded vectors show for MOVE.l A4,(xxx).l); a memory source
// writes before the last prefetch, so the PC stacked is one word short of the end.
TEST(M68kCore, MoveToAnOddLongAddressStacksTheFrameOfItsSource) {
    struct Row {
        const char* what;
        std::vector<uint16_t> words; // the instruction
        uint32_t stackedPc;
    };
    const Row rows[] = {
        {"move.l a4,(0x3001).l", {0x23CC, 0x0000, 0x3001}, 0x1006},
        {"move.w d0,(0x3001).l", {0x33C0, 0x0000, 0x3001}, 0x1006},
        {"move.w (a0),(0x3001).l", {0x33D0, 0x0000, 0x3001}, 0x1004},
        {"move.l (a0)+,(0x3001).l", {0x23D8, 0x0000, 0x3001}, 0x1004},
        {"move.w -(a0),(0x3001).l", {0x33E0, 0x0000, 0x3001}, 0x1004},
        {"move.l (16,a6),(0x3001).l", {0x23EE, 0x0010, 0x0000, 0x3001}, 0x1006},
        {"move.w (4,a1,d0.w),(0x3001).l", {0x33F1, 0x0004, 0x0000, 0x3001}, 0x1006},
        {"move.l (0x4000).w,(0x3001).l", {0x23F8, 0x4000, 0x0000, 0x3001}, 0x1006},
        {"move.w (0x4000).l,(0x3001).l", {0x33F9, 0x0000, 0x4000, 0x0000, 0x3001}, 0x1008},
        {"move.w (0x100,pc),(0x3001).l", {0x33FA, 0x0100, 0x0000, 0x3001}, 0x1006},
    };
    for (const Row& r : rows) {
        TestBus bus;
        for (size_t i = 0; i < r.words.size(); ++i)
            bus.write16(kLoad + 2 * static_cast<uint32_t>(i), r.words[i]);
        bus.write32(3 * 4, 0x2000);
        m68k::Cpu cpu(bus);
        start(cpu);
        cpu.setA(0, 0x4002);
        cpu.setA(1, 0x4000);
        cpu.setA(4, 0x12345678);
        cpu.setA(6, 0x4000);
        cpu.step();
        EXPECT_EQ(cpu.lastException(), m68k::kVecAddressError) << r.what;
        EXPECT_EQ(cpu.pc(), 0x2000u) << r.what;
        EXPECT_EQ(cpu.a(7), 0x8000u - 14) << r.what;
        EXPECT_EQ(bus.peek16(0x7FF2), (r.words[0] & 0xFFE0) | 0x05) << r.what; // write, data
        EXPECT_EQ(bus.peek32(0x7FF4), 0x3001u) << r.what;
        EXPECT_EQ(bus.peek16(0x7FF8), r.words[0]) << r.what;
        EXPECT_EQ(bus.peek16(0x7FFA) & 0xFF00, 0x2700) << r.what;
        EXPECT_EQ(bus.peek32(0x7FFC), r.stackedPc) << r.what;
    }
}

// A long MOVE whose first write is odd leaves the flags of the steps it did before that write,
// in the SR and in the SR stacked: they depend on the kind of source and on the destination
// mode. The value moved, 0x00008000, gives each outcome its own flags from XNZVC: none set
// (XNZVC), the low word's (XN...), N and Z of the high word with V and C kept (X.ZVC) or
// cleared (X.Z..), the whole long's (X....).
TEST(M68kCore, LongMoveFaultingOnItsWriteLeavesTheFlagsOfTheStepsBeforeIt) {
    struct Source {
        const char* what;
        uint16_t field; // mode and register bits of the opcode
        std::vector<uint16_t> words;
        bool memory;
    };
    const Source sources[] = {
        {"d0", 0x00, {}, false},
        {"a4", 0x0C, {}, false},
        {"(a0)+", 0x18, {}, true},
        {"(16,a6)", 0x2E, {0x0010}, true},
    };
    struct Destination {
        const char* what;
        uint16_t field; // register and mode bits of the opcode
        std::vector<uint16_t> words;
        uint32_t a1;
        const char* afterRegister;
        const char* afterMemory;
    };
    const Destination destinations[] = {
        {"(a1)", 0x0280, {}, 0x3001, "XNZVC", "XN..."},
        {"(a1)+", 0x02C0, {}, 0x3001, "XNZVC", "XN..."},
        {"-(a1)", 0x0300, {}, 0x3003, "X....", "X...."},
        {"(16,a1)", 0x0340, {0x0010}, 0x2FF1, "X.ZVC", "X.Z.."},
        {"(4,a1,d1.w)", 0x0380, {0x1004}, 0x2FFD, "X.ZVC", "X.Z.."},
        {"(0x3001).w", 0x01C0, {0x3001}, 0, "X.Z..", "X.Z.."},
        {"(0x3001).l", 0x03C0, {0x0000, 0x3001}, 0, "X.Z..", "XN..."},
    };
    const auto flags = [](uint16_t sr) {
        std::string f;
        for (int bit = 4; bit >= 0; --bit)
            f += (sr >> bit) & 1 ? "XNZVC"[4 - bit] : '.';
        return f;
    };
    const auto check = [&](const std::string& what, std::vector<uint16_t> words, uint32_t a1,
                           const char* expected) {
        TestBus bus;
        for (size_t i = 0; i < words.size(); ++i)
            bus.write16(kLoad + 2 * static_cast<uint32_t>(i), words[i]);
        bus.write32(3 * 4, 0x2000);
        bus.write32(0x4000, 0x00008000);
        bus.write32(0x4010, 0x00008000);
        m68k::Cpu cpu(bus);
        start(cpu);
        cpu.setSr(0x271F);
        cpu.setD(0, 0x00008000);
        cpu.setD(1, 0);
        cpu.setA(0, 0x4000);
        cpu.setA(1, a1);
        cpu.setA(4, 0x00008000);
        cpu.setA(6, 0x4000);
        cpu.step();
        ASSERT_EQ(cpu.lastException(), m68k::kVecAddressError) << what;
        EXPECT_EQ(bus.peek32(0x7FF4), 0x3001u) << what;
        EXPECT_EQ(flags(static_cast<uint16_t>(cpu.sr())), expected) << what;
        EXPECT_EQ(flags(bus.peek16(0x7FFA)), expected) << what << " (stacked)";
    };
    for (const Source& s : sources) {
        for (const Destination& d : destinations) {
            std::vector<uint16_t> words = {static_cast<uint16_t>(0x2000 | d.field | s.field)};
            words.insert(words.end(), s.words.begin(), s.words.end());
            words.insert(words.end(), d.words.begin(), d.words.end());
            check(std::string("move.l ") + s.what + "," + d.what, words, d.a1,
                  s.memory ? d.afterMemory : d.afterRegister);
        }
    }
    // An immediate source sets no flags before its write, as a register does.
    check("move.l #0x8000,(a1)+", {0x22FC, 0x0000, 0x8000}, 0x3001, "XNZVC");
}

// An address error while entering an exception halts the processor; only reset leaves it.
TEST(M68kCore, DoubleFaultHalts) {
    TestBus bus;
    const std::vector<uint8_t> code = {0x4E, 0x40}; // trap #0 with an odd supervisor stack
    bus.load(code);
    m68k::Cpu cpu(bus);
    start(cpu, 0x8001);
    cpu.step();
    EXPECT_TRUE(cpu.halted());
    cpu.adjustIcount(1000);
    cpu.executeRun();
    EXPECT_EQ(cpu.icount(), 0);
    bus.write32(0, 0x8000);
    bus.write32(4, 0x1000);
    cpu.reset();
    EXPECT_FALSE(cpu.halted());
}

} // namespace
