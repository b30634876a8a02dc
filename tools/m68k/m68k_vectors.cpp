/*
 * Decodes a binary file of 68000 test vectors into cases, each with a name, an initial and a final
 * state, a cycle count and an address-error flag. The file is a header followed by nested blocks,
 * each carrying its size and a magic number. readFile() loads the bytes and parse() walks them
 * with a Cursor, opening a smaller Cursor for each block so that a read cannot run past the block
 * it belongs to. Fields are taken strictly in file order, and the first one that does not fit ends
 * the parse with an error.
 */
#include "tools/m68k/m68k_vectors.h"

#include <fstream>
#include <iterator>

#include "base/open_input_file.h"

namespace m68k::vectors {

namespace {

constexpr uint32_t kFileMagic = 0x1A3F5D71;
constexpr uint32_t kCaseMagic = 0xABC12367;
constexpr uint32_t kNameMagic = 0x89ABCDEF;
constexpr uint32_t kStateMagic = 0x01234567;
constexpr uint32_t kTransactionsMagic = 0x456789AB;

// Bounds-checked little-endian cursor over one region of the file.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool u8(uint8_t& v) {
        // pos_ never exceeds n_, so this subtraction cannot wrap; testing pos_ + 1 > n_ instead
        // could overflow for large values. The other readers rely on the same rule.
        if (n_ - pos_ < 1)
            return false;
        v = p_[pos_++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (n_ - pos_ < 4)
            return false;
        v = static_cast<uint32_t>(p_[pos_]) | (static_cast<uint32_t>(p_[pos_ + 1]) << 8) |
            (static_cast<uint32_t>(p_[pos_ + 2]) << 16) |
            (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    }
    bool u16(uint16_t& v) {
        if (n_ - pos_ < 2)
            return false;
        v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool skip(size_t k) {
        if (n_ - pos_ < k)
            return false;
        pos_ += k;
        return true;
    }
    // A sub-block that starts with its own u32 size (the size counted from its start).
    bool block(uint32_t magic, Cursor& inner) {
        const size_t start = pos_;
        uint32_t size = 0, m = 0;
        // The size includes its own 8 bytes of size and magic, so less than 8 is impossible, and
        // it may not reach past this region.
        if (!u32(size) || !u32(m) || m != magic || size < 8 || size > n_ - start)
            return false;
        // For a size of 20, inner covers the 12 bytes after the magic and this cursor moves on 20,
        // whether or not inner is read to its end. On failure inner stays as it was.
        inner = Cursor(p_ + start + 8, size - 8);
        pos_ = start + size;
        return true;
    }
    const uint8_t* here() const { return p_ + pos_; }
    size_t left() const { return n_ - pos_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

bool readState(Cursor& c, State& s) {
    Cursor in(nullptr, 0);
    if (!c.block(kStateMagic, in))
        return false;
    // Lists the destinations in the order the file stores them, so one loop can fill all 19
    // registers.
    uint32_t* regs[19] = {};
    for (int i = 0; i < 8; ++i)
        regs[i] = &s.d[i];
    for (int i = 0; i < 7; ++i)
        regs[8 + i] = &s.a[i];
    regs[15] = &s.usp;
    regs[16] = &s.ssp;
    regs[17] = &s.sr;
    regs[18] = &s.pc;
    for (uint32_t* r : regs)
        if (!in.u32(*r))
            return false;
    if (!in.u32(s.prefetch[0]) || !in.u32(s.prefetch[1]))
        return false;
    uint32_t count = 0;
    // Each memory word takes 6 bytes, 4 of address and 2 of value. Checking the count against the
    // bytes left keeps a damaged count from causing a huge resize: with 60 bytes left, at most 10
    // words are accepted.
    if (!in.u32(count) || count > in.left() / 6)
        return false;
    s.ram.resize(count);
    for (auto& w : s.ram)
        if (!in.u32(w.address) || !in.u16(w.value))
            return false;
    return true;
}

// The bus transactions after the cycle count: u32 count, then per transaction u8 kind and u32
// cycles, and for every kind but 0 (idle) five u32 more (function code, address, data, UDS, LDS).
bool readTransactions(Cursor& c, bool& addressError) {
    constexpr uint8_t kReadAddressError = 4, kWriteAddressError = 5;
    uint32_t count = 0;
    // 5 bytes is the smallest transaction, an idle one; the other kinds take 25.
    if (!c.u32(count) || count > c.left() / 5)
        return false;
    addressError = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        uint32_t cycles = 0;
        // A kind above 5 is refused because its length would be unknown and everything after it
        // would be read out of step.
        if (!c.u8(kind) || kind > kWriteAddressError || !c.u32(cycles))
            return false;
        if (kind != 0 && !c.skip(20))
            return false;
        addressError = addressError || kind == kReadAddressError || kind == kWriteAddressError;
    }
    return true;
}

} // namespace

bool parse(const uint8_t* data, size_t size, std::vector<Case>& cases, std::string& error) {
    cases.clear();
    Cursor file(data, size);
    uint32_t magic = 0, count = 0;
    if (!file.u32(magic) || magic != kFileMagic || !file.u32(count)) {
        error = "not a 68000 vector file";
        return false;
    }
    // A case takes at least the 8 bytes of its block header, so this bounds the reserve below by
    // the size of the file.
    if (count > file.left() / 8) {
        error = "case count larger than the file";
        return false;
    }
    cases.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Cursor body(nullptr, 0), name(nullptr, 0), trans(nullptr, 0);
        Case k;
        uint32_t len = 0;
        // The name block holds its own text length, which is checked against that block before the
        // characters are copied.
        if (!file.block(kCaseMagic, body) || !body.block(kNameMagic, name) || !name.u32(len) ||
            len > name.left()) {
            error = "damaged case " + std::to_string(i);
            return false;
        }
        k.name.assign(reinterpret_cast<const char*>(name.here()), len);
        // Both states come from the same body cursor, so the order of these calls is the order in
        // the file: initial, final, then transactions. The cycle count opens the transactions
        // block, and readTransactions() continues from there.
        if (!readState(body, k.initial) || !readState(body, k.final) ||
            !body.block(kTransactionsMagic, trans) || !trans.u32(k.cycles)) {
            error = "damaged case " + std::to_string(i) + " (" + k.name + ")";
            return false;
        }
        if (!readTransactions(trans, k.addressError)) {
            // Cases decoded before the damaged one remain in `cases`, so callers must go by the
            // return value.
            error = "damaged transactions in case " + std::to_string(i) + " (" + k.name + ")";
            return false;
        }
        cases.push_back(std::move(k));
    }
    return true;
}

bool readFile(const std::string& path, std::vector<Case>& cases, std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    // Copied into unsigned bytes, the type parse() takes.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return parse(bytes.data(), bytes.size(), cases, error);
}

} // namespace m68k::vectors
