/*
 * Checks the allocation helpers, with and without a caller's allocator, and the in-place reversal
 * of bits and bytes. The allocator is checked by counting its calls, the bit table against a slow
 * loop, and the swaps against byte lists written by hand.
 */
#include "base/alloc.h"
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelvar {
namespace {

// Counts calls and forwards to operator new and delete. Growing is not supported and gives null.
class CountingAllocator : public Allocator {
public:
    void* allocate(size_t bytes) override {
        ++allocations;
        return ::operator new(bytes);
    }
    void* reallocate(void*, size_t) override { return nullptr; }
    void deallocate(void* block) override {
        ++frees;
        ::operator delete(block);
    }
    int allocations = 0;
    int frees = 0;
};

TEST(Alloc, DefaultIsZeroFilledAndACallersAllocatorIsUsed) {
    unsigned char* block = static_cast<unsigned char*>(THEALLOC(16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0);
    THEFREE(block);
    // Freeing null is allowed and does nothing.
    THEFREE(nullptr);

    CountingAllocator counting;
    void* mine = THEALLOC(32, &counting);
    // A block has to go back to the allocator it came from, so the same one is passed again.
    THEFREE(mine, &counting);
    EXPECT_EQ(counting.allocations, 1);
    EXPECT_EQ(counting.frees, 1);

    // Growing takes over the old block, so only the returned one is freed.
    void* grown = defaultRealloc(defaultAlloc(4), 64);
    ASSERT_NE(grown, nullptr);
    defaultFree(grown);
}

TEST(ByteOrder, BitReversal) {
    for (int i = 0; i < 256; ++i) {
        int reversed = 0;
        // Bit n moves to bit 7 - n, so 0x01 becomes 0x80.
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((i >> bit) & 1) << (7 - bit);
        ASSERT_EQ(BitReverseTable256[i], reversed) << i;
    }
    const std::pair<unsigned char, unsigned char> cases[] = {{0x01, 0x80}, {0xF0, 0x0F}, {0, 0}};
    for (auto [in, out] : cases) {
        unsigned char b = in;
        // The byte is changed in place and the new value is returned too.
        EXPECT_EQ(bitswap(b), out);
        EXPECT_EQ(b, out);
    }
}

TEST(ByteOrder, SwapsInPlace) {
    EXPECT_TRUE(LittleEndian());
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t words32[2];
    std::memcpy(words32, bytes, 8);
    // The count is in words, not bytes: 1 reverses the first four bytes and leaves the other four.
    Swap_32_block(words32, 1);
    unsigned char out[8];
    std::memcpy(out, words32, 8);
    const unsigned char expected32[8] = {4, 3, 2, 1, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(out, expected32, 8));

    uint16_t words16[4];
    std::memcpy(words16, bytes, 8);
    // A count of 0 changes nothing; 3 then swaps six bytes and leaves 7 and 8.
    Swap_16_block(words16, 0);
    std::memcpy(out, words16, 8);
    EXPECT_EQ(0, std::memcmp(out, bytes, 8));
    Swap_16_block(words16, 3);
    std::memcpy(out, words16, 8);
    const unsigned char expected16[8] = {2, 1, 4, 3, 6, 5, 7, 8};
    EXPECT_EQ(0, std::memcmp(out, expected16, 8));
}

} // namespace
} // namespace zelvar
