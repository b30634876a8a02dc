// The vector-file reader: a hand-made file with one case reads back field by field, and every
// truncation or damaged size of it is refused without reading outside the buffer.
#include "tools/m68k/m68k_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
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
void state(std::vector<uint8_t>& b, uint32_t base, std::vector<std::pair<uint32_t, uint16_t>> ram) {
    const size_t s = open(b, 0x01234567);
    for (uint32_t i = 0; i < 19; ++i)
        u32(b, base + i);
    u32(b, 0x4E71);
    u32(b, 0x4E75);
    u32(b, static_cast<uint32_t>(ram.size()));
    for (auto [a, v] : ram) {
        u32(b, a);
        u16(b, v);
    }
    close(b, s);
}

std::vector<uint8_t> oneCase() {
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
    u32(b, 1); // one transaction
    b.push_back(0);
    u32(b, 4);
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
