#include "phonetics/utf8_token_decoder.h"

#include <gtest/gtest.h>

namespace zelvar {
namespace {

TEST(TokenUtf8, Decodes) {
    using namespace std::string_literals;
    struct Row {
        std::string token;
        std::vector<uint32_t> codes;
        std::vector<size_t> ends;
    } rows[] = {
        {"ab", {'a', 'b'}, {1, 2}},
        {"\xC3\xA9!", {0xE9, '!'}, {2, 3}},
        {"\xE3\x81\x8B", {0x304B}, {3}},
        {"\xF0\x9F\x8E\xB5", {0x1F3B5}, {4}},
        {"\xF8\x88\x80\x80\x80", {0x200000}, {5}},
        {"\xFC\x84\x80\x80\x80\x80", {0x4000000}, {6}},
        {"\xC3", {0xC3}, {1}},              // lead byte at the end
        {"\xE3\x81", {0xE3, 0x81}, {1, 2}}, // cut short
        {"\xE3\x81"
         "a",
         {0xE3, 0x81, 'a'},
         {1, 2, 3}},                                     // ASCII inside a sequence
        {"\x80x", {0x80, 'x'}, {1, 2}},                  // stray continuation
        {"\xC3\xC3\xA9", {0xC3, 0xC3, 0xA9}, {1, 2, 3}}, // lead inside a sequence, then a stray
        {"\xC3\xA9\xA9", {0xE9, 0xA9}, {2, 3}},          // continuation past a full sequence
        {"\xFF\xBF", {0x7FF}, {2}},                      // 0xFF opens two bytes
        {"\0a"s, {0, 'a'}, {1, 2}},
        {"", {}, {}},
    };
    for (const Row& r : rows) {
        std::vector<uint32_t> codes;
        std::vector<size_t> ends;
        for (const TokenChar& c : decodeTokenUtf8(r.token)) {
            codes.push_back(c.code);
            ends.push_back(c.end);
        }
        EXPECT_EQ(codes, r.codes) << ::testing::PrintToString(r.token);
        EXPECT_EQ(ends, r.ends) << ::testing::PrintToString(r.token);
    }
}

} // namespace
} // namespace zelvar
