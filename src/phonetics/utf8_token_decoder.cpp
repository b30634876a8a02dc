/*
 * Turns the bytes of one token into characters, each with the index just past it, in a single
 * pass. A lead byte opens a sequence and sets how many bytes it needs; continuations are counted
 * until that number is reached, and only then is the code point put together. Until then the bytes
 * are not copied, only remembered by start and count, so a broken sequence can be replayed byte by
 * byte.
 */
#include "phonetics/utf8_token_decoder.h"

namespace zelvar {

namespace {

// Expects a lead of 0xC0 or more; 0xFE and 0xFF fall through to 2 as well.
size_t sequenceLength(uint8_t lead) {
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xF8 && lead <= 0xFB)
        return 5;
    if (lead == 0xFC || lead == 0xFD)
        return 6;
    return 2;
}

} // namespace

std::vector<TokenChar> decodeTokenUtf8(std::string_view token) {
    std::vector<TokenChar> out;
    out.reserve(token.size());
    size_t seqStart = 0, need = 0, have = 0; // have > 0 while a sequence is open
    // Empties the open sequence before the offending byte, which keeps the output in token order.
    auto giveUp = [&](size_t offending) {
        for (size_t k = seqStart; k < seqStart + have; ++k)
            out.push_back({static_cast<uint8_t>(token[k]), k + 1});
        out.push_back({static_cast<uint8_t>(token[offending]), offending + 1});
        have = 0;
    };
    for (size_t i = 0; i < token.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(token[i]);
        const bool last = i + 1 == token.size();
        if (b < 0x80) {
            if (have > 0)
                giveUp(i);
            else
                out.push_back({b, i + 1});
        } else if (b >= 0xC0) {
            // A lead that breaks a sequence does not open its own: E3 C3 A9 comes out as three
            // single bytes.
            if (have > 0 || last) {
                giveUp(i);
            } else {
                seqStart = i;
                need = sequenceLength(b);
                have = 1;
            }
        } else {
            if (have == 0 || have >= need || (last && have + 1 < need)) {
                giveUp(i);
                continue;
            }
            ++have;
            if (have == need) {
                const uint8_t lead = static_cast<uint8_t>(token[seqStart]);
                // The mask keeps the lead's payload bits. For E3 81 82, need is 3 and the mask
                // 0x0F, giving 3, then 193, then 0x3042.
                uint32_t cp = lead & (0x7Fu >> need);
                for (size_t k = seqStart + 1; k <= i; ++k)
                    cp = (cp << 6) | (static_cast<uint8_t>(token[k]) & 0x3Fu);
                out.push_back({cp, i + 1});
                have = 0;
            }
        }
    }
    // A token can only end inside a sequence through a continuation that is not its last byte,
    // which the checks above rule out; give the bytes back all the same.
    if (have > 0) {
        for (size_t k = seqStart; k < seqStart + have; ++k)
            out.push_back({static_cast<uint8_t>(token[k]), k + 1});
    }
    return out;
}

} // namespace zelvar
