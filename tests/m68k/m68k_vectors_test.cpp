// The vector-file reader: a hand-made file with one case reads back field by field, and every
// truncation or damaged size of it is refused without reading outside the buffer.
#include "tools/m68k/m68k_vectors.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void u16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes a size placeholder and returns its position; close() fills it.
size_t open(std::vector<uint8_t>& b, uint32_t magic) {
    const size_t at = b.size();
    u32(b, 0);
    u32(b, magic);
    return at;
}
void close(std::vector<uint8_t>& b, size_t at) {
    const uint32_t n = static_cast<uint32_t>(b.size() - at);
    std::memcpy(&b[at], &n, 4);
}
void state(std::vector<uint8_t>& b, uint32_t base, std::vector<std::pair<uint32_t, uint16_t>> ram,
           const uint32_t* registers = nullptr) {
    const size_t s = open(b, 0x01234567);
    for (uint32_t i = 0; i < 19; ++i)
        u32(b, registers ? registers[i] : base + i);
    u32(b, 0x4E71);
    u32(b, 0x4E75);
    u32(b, static_cast<uint32_t>(ram.size()));
    for (auto [a, v] : ram) {
        u32(b, a);
        u16(b, v);
    }
    close(b, s);
}

// One case; `busKind` is the kind of its second transaction (1 write, 2 read, 4 and 5 the
// address errors), after an idle one.
std::vector<uint8_t> oneCase(uint8_t busKind = 2) {
    std::vector<uint8_t> b;
    u32(b, 0x1A3F5D71);
    u32(b, 1);
    const size_t c = open(b, 0xABC12367);
    const size_t n = open(b, 0x89ABCDEF);
    const char name[] = "000 NOP 4e71";
    u32(b, sizeof name - 1);
    b.insert(b.end(), name, name + sizeof name - 1);
    close(b, n);
    state(b, 100, {{0x1000, 0x4E71}, {0x1002, 0x4E75}});
    state(b, 200, {{0x1000, 0x4E71}});
    const size_t t = open(b, 0x456789AB);
    u32(b, 4); // cycles
    u32(b, 2); // two transactions
    b.push_back(0);
    u32(b, 2);
    b.push_back(busKind);
    u32(b, 2);
    for (uint32_t v : {5u, 0x1001u, 0x4E71u, 1u, 1u}) // function code, address, data, UDS, LDS
        u32(b, v);
    close(b, t);
    close(b, c);
    return b;
}

TEST(M68kVectors, ReadsAHandMadeCase) {
    const auto b = oneCase();
    std::vector<m68k::vectors::Case> cases;
    std::string error;
    ASSERT_TRUE(m68k::vectors::parse(b.data(), b.size(), cases, error)) << error;
    ASSERT_EQ(cases.size(), 1u);
    const auto& k = cases[0];
    EXPECT_EQ(k.name, "000 NOP 4e71");
    EXPECT_EQ(k.cycles, 4u);
    EXPECT_EQ(k.initial.d[0], 100u);
    EXPECT_EQ(k.initial.a[6], 114u);
    EXPECT_EQ(k.initial.usp, 115u);
    EXPECT_EQ(k.initial.ssp, 116u);
    EXPECT_EQ(k.initial.sr, 117u);
    EXPECT_EQ(k.initial.pc, 118u);
    EXPECT_EQ(k.initial.prefetch[1], 0x4E75u);
    ASSERT_EQ(k.initial.ram.size(), 2u);
    EXPECT_EQ(k.initial.ram[1].address, 0x1002u);
    EXPECT_EQ(k.initial.ram[1].value, 0x4E75);
    EXPECT_EQ(k.final.pc, 218u);
    EXPECT_EQ(k.final.ram.size(), 1u);
    EXPECT_FALSE(k.addressError);
}

TEST(M68kVectors, AddressErrorsAreToldByTheRecordedBusActivity) {
    const struct {
        uint8_t kind;
        bool addressError;
    } rows[] = {{1, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    for (const auto& r : rows) {
        const auto b = oneCase(r.kind);
        std::vector<m68k::vectors::Case> cases;
        std::string error;
        ASSERT_TRUE(m68k::vectors::parse(b.data(), b.size(), cases, error)) << error;
        EXPECT_EQ(cases[0].addressError, r.addressError) << int(r.kind);
    }
    // A kind the format does not know is a damaged file.
    const auto b = oneCase(6);
    std::vector<m68k::vectors::Case> cases;
    std::string error;
    EXPECT_FALSE(m68k::vectors::parse(b.data(), b.size(), cases, error));
}

// A file of one NOP at 0x1000 in supervisor mode, recorded as taking `cycles` cycles, with an
// address error among its transactions when asked.
std::vector<uint8_t> nopFile(uint32_t cycles, bool addressError) {
    std::vector<uint8_t> b;
    u32(b, 0x1A3F5D71);
    u32(b, 1);
    const size_t c = open(b, 0xABC12367);
    const size_t n = open(b, 0x89ABCDEF);
    const char name[] = "000 NOP 4e71";
    u32(b, sizeof name - 1);
    b.insert(b.end(), name, name + sizeof name - 1);
    close(b, n);
    // d0-d7, a0-a6, usp, ssp, sr, pc (four past the instruction)
    uint32_t regs[19] = {};
    regs[16] = 0x8000;
    regs[17] = 0x2700;
    regs[18] = 0x1004;
    state(b, 0, {{0x1000, 0x4E71}, {0x1002, 0x4E71}}, regs);
    regs[18] = 0x1006;
    state(b, 0, {{0x1000, 0x4E71}, {0x1002, 0x4E71}}, regs);
    const size_t t = open(b, 0x456789AB);
    u32(b, cycles);
    u32(b, 1);
    b.push_back(addressError ? 5 : 2);
    u32(b, 4);
    for (uint32_t v : {6u, 0x1004u, 0x4E71u, 1u, 1u})
        u32(b, v);
    close(b, t);
    close(b, c);
    return b;
}

// The runner holds the cycle count of every case that takes no address error: a wrong count is
// a failure (exit status 1), as a wrong register is.
TEST(M68kConformanceRunner, ACycleDifferenceFailsUnlessTheCaseTakesAnAddressError) {
    const struct {
        uint32_t cycles;
        bool addressError;
        int status;
    } rows[] = {{4, false, 0}, {6, false, 1}, {6, true, 0}};
    for (const auto& r : rows) {
        const std::string dir = std::string(ZV_BUILD_DIR) + "/m68k_runner_test";
        std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
        const auto bytes = nopFile(r.cycles, r.addressError);
        std::ofstream(dir + "/NOP.json.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        const int raw = std::system(
            (std::string(ZV_M68K_CONFORMANCE) + " " + dir + " >" + dir + "/out.txt 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), r.status)
            << r.cycles << " cycles, address error " << r.addressError;
    }
}

TEST(M68kVectors, EveryTruncationIsRefused) {
    const auto b = oneCase();
    for (size_t n = 0; n < b.size(); ++n) {
        const std::vector<uint8_t> cut(b.begin(), b.begin() + static_cast<long>(n));
        std::vector<m68k::vectors::Case> cases;
        std::string error;
        EXPECT_FALSE(m68k::vectors::parse(cut.data(), cut.size(), cases, error)) << n;
        EXPECT_FALSE(error.empty());
    }
}

TEST(M68kVectors, DamagedSizesAndCountsAreRefused) {
    const auto good = oneCase();
    // Overwrite each 32-bit field in turn with huge and zero values: the reader either refuses
    // the file or reads it without going outside the buffer (checked under AddressSanitizer).
    for (size_t at = 0; at + 4 <= good.size(); at += 2) {
        for (uint32_t v : {0u, 7u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            auto b = good;
            std::memcpy(&b[at], &v, 4);
            std::vector<m68k::vectors::Case> cases;
            std::string error;
            if (!m68k::vectors::parse(b.data(), b.size(), cases, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
    std::vector<m68k::vectors::Case> cases;
    std::string error;
    EXPECT_FALSE(m68k::vectors::readFile("/nonexistent/vectors.bin", cases, error));
}

} // namespace
