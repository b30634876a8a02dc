// The container file: the word scrambler pinned by known answers, the exact bytes of a written
// container (computed with Python's zlib and the documented transform), round trips, and the
// refusal of damaged or oversized containers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "talker/mac/crypt_file.h"
#include "tests/support/file_bytes.h"

namespace {

using test_support::readFileBytes;
using zelvar::QTKF_Header;
using zelvar::TRUX::Crypt;

// The files go under the build folder and stay there after the run; nothing here deletes them.
const std::string kDir = std::string(ZV_BUILD_DIR) + "/crypt_file_test";

// Creates the folder on each call, which mkdir -p allows, so every test that gets its file names
// here can run alone or in any order.
std::string path(const char* name) {
    std::string cmd = "mkdir -p " + kDir;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return kDir + "/" + name;
}

// Row one: 0 ^ 0x5A3C96E1 rotated left by 7 is 0x1E4B70AD, and adding 0x2F1B4D87 gives 0x4D66BE34.
// Plain 1 clears bit 0 of the xor result, which the rotation carries to bit 7, so its answer is
// 0x80 lower. For 0xFFFFFFFF the sum is 0x110CFDCD9, so that row pins the wrap at 32 bits.
TEST(CryptFile, WordTransformKnownAnswers) {
    // rotl(w ^ 0x5A3C96E1, 7) + 0x2F1B4D87, worked out by hand (Python) for each row.
    const struct {
        uint32_t plain, scrambled;
    } rows[] = {{0x00000000u, 0x4D66BE34u},
                {0x00000001u, 0x4D66BDB4u},
                {0xFFFFFFFFu, 0x10CFDCD9u},
                {0x12345678u, 0x337B9A2Bu}};
    Crypt::Private state{};
    ASSERT_TRUE(Crypt::init(&state));
    for (const auto& r : rows) {
        EXPECT_EQ(Crypt::encode(&state, r.plain), r.scrambled);
        EXPECT_EQ(Crypt::decode(&state, r.scrambled), r.plain);
    }
    // The in-place calls return the number of words handled. Word 3 comes out as it did alone, so
    // its place in the array does not change the result.
    uint32_t words[4] = {0, 1, 0xFFFFFFFFu, 0x12345678u};
    EXPECT_EQ(Crypt::encode_inplace(&state, words, 4), 4u);
    EXPECT_EQ(words[3], 0x337B9A2Bu);
    EXPECT_EQ(Crypt::decode_inplace(&state, words, 4), 4u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
}

// A 32-byte header, then a 43-byte stream: ten scrambled words and a tail of three bytes. Byte 12
// starts the payload size, low byte first: 0x37 is 55, the length of kText without its terminating
// zero.
const uint8_t kContainer[] = {
    0x46, 0x4B, 0x54, 0x51, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00,
    0x00, 0x6D, 0x36, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0F, 0x9A, 0xA0, 0x8A, 0xC2, 0xE3, 0xFA, 0x6A, 0x51, 0xA7, 0x8A, 0x28, 0xD2,
    0x32, 0x8B, 0xA7, 0xC0, 0x22, 0x79, 0x66, 0xFC, 0x21, 0x79, 0xB8, 0x3E, 0xA7, 0x6E, 0x35,
    0x3E, 0xB7, 0xEB, 0xB5, 0xD6, 0x36, 0x2C, 0x75, 0x66, 0x65, 0x64, 0xCD, 0x9F, 0x0E, 0xF9};
const char kText[] = "Zelvar container test: 0123456789 0123456789 0123456789";

TEST(CryptFile, WritesTheKnownContainerBytes) {
    const std::string p = path("known.m68");
    QTKF_Header header{};
    std::strcpy(header.type, "m68");
    ASSERT_TRUE(zelvar::WriteCryptFileFromMemory(p, reinterpret_cast<const uint8_t*>(kText),
                                                 sizeof(kText) - 1, &header));
    EXPECT_EQ(readFileBytes<std::vector<uint8_t>>(p),
              std::vector<uint8_t>(std::begin(kContainer), std::end(kContainer)));
    // The header went in with version and size zero, so the writer fills both in the caller's
    // struct.
    EXPECT_EQ(header.version, 1000u);
    EXPECT_EQ(header.size, sizeof(kText) - 1);

    std::vector<uint8_t> copy(std::begin(kContainer), std::end(kContainer));
    QTKF_Header read{};
    uint8_t* out = zelvar::ReadCryptFileFromMemory(copy.data(), static_cast<uint32_t>(copy.size()),
                                                   &read, "other");
    ASSERT_NE(out, nullptr);
    // Building the string from a bare pointer needs the zero that the reader puts behind the
    // payload.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), kText);
    EXPECT_STREQ(read.type, "m68"); // the header's own type, not the argument
    zelvar::FreeCryptFile(out);
}

TEST(CryptFile, RoundTripsWithTheBufferRoom) {
    struct Row {
        uint32_t size;
        uint32_t plain;
    };
    // Both settings of plain are covered, down to a payload of one byte. All rows share one file
    // name, so the one-byte container replaces the one holding 5000 bytes.
    for (const Row r : {Row{100, 1}, Row{112, 1}, Row{100, 0}, Row{5000, 0}, Row{1, 0}}) {
        std::vector<uint8_t> data(r.size);
        // The pattern reaches zero at i = 219 (219 * 7 + 3 = 1536 = 6 * 256), so the long row has
        // zeros inside its payload and only the stored size can tell where it ends.
        for (uint32_t i = 0; i < r.size; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::string p = path("round.bin");
        QTKF_Header header{};
        header.plain = r.plain;
        std::strcpy(header.type, "dat");
        ASSERT_TRUE(zelvar::WriteCryptFileFromMemory(p, data.data(), r.size, &header));
        QTKF_Header read{};
        uint8_t* out = zelvar::ReadCryptFile(p, &read);
        ASSERT_NE(out, nullptr) << r.size;
        EXPECT_EQ(std::memcmp(out, data.data(), r.size), 0);
        EXPECT_EQ(out[r.size], 0); // the terminating zero, inside the room
        EXPECT_EQ(read.size, r.size);
        EXPECT_EQ(read.plain, r.plain);
        zelvar::FreeCryptFile(out);
    }
}

// Scrambling works on whole 4-byte words and keeps the stream's length. The up to three bytes left
// over are stored as they are, whichever way plain is set.
TEST(CryptFile, ScrambledTailEqualsThePlainStream) {
    std::vector<uint8_t> data(777);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * i) >> 3);
    QTKF_Header plainHeader{};
    plainHeader.plain = 1;
    QTKF_Header scrambledHeader{};
    const std::string a = path("plain.bin");
    const std::string b = path("scrambled.bin");
    ASSERT_TRUE(zelvar::WriteCryptFileFromMemory(a, data.data(), 777, &plainHeader));
    ASSERT_TRUE(zelvar::WriteCryptFileFromMemory(b, data.data(), 777, &scrambledHeader));
    const auto pa = readFileBytes<std::vector<uint8_t>>(a);
    const auto pb = readFileBytes<std::vector<uint8_t>>(b);
    // The sizes must match before the loop, which indexes both files with positions taken from the
    // first.
    ASSERT_EQ(pa.size(), pb.size());
    const size_t stream = pa.size() - 32;
    const size_t tail = stream % 4;
    for (size_t i = pa.size() - tail; i < pa.size(); ++i)
        EXPECT_EQ(pa[i], pb[i]);
    // The comparison starts behind the headers, which differ in their plain field anyway, and
    // stops before the tail, so a difference can only come from the scrambled words.
    EXPECT_NE(std::memcmp(pa.data() + 32, pb.data() + 32, stream - tail), 0);
}

TEST(CryptFile, NonContainerComesBackAsItIs) {
    uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Row {
        std::string type, expected;
    };
    // The 20-letter type is cut to 14 characters, and the percent signs must arrive unchanged, not
    // be taken as a format.
    for (const Row& r : {Row{"m68", "m68"}, Row{"abcdefghijklmnopqrst", "abcdefghijklmn"},
                         Row{"50%d%s", "50%d%s"}}) {
        QTKF_Header header{};
        // The result is the caller's own array, not a new buffer, so it must not go to
        // FreeCryptFile. Version 1 tells this case from a written container's 1000.
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(bytes, 10, &header, r.type), bytes);
        EXPECT_EQ(header.size, 10u);
        EXPECT_EQ(header.version, 1u);
        EXPECT_STREQ(header.type, r.expected.c_str());
    }
}

TEST(CryptFile, RefusesShortDamagedAndOversizedContainers) {
    std::vector<uint8_t> good(std::begin(kContainer), std::end(kContainer));
    QTKF_Header header{};
    {
        auto exact = good;
        // 32 bytes are the header alone, with no stream behind it.
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(exact.data(), 32, &header, ""), nullptr);
    }
    {
        auto truncated = good;
        // Only 28 of the 43 stream bytes are passed, so decompression cannot reach the end.
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(truncated.data(), 60, &header, ""), nullptr);
    }
    {
        auto damaged = good;
        // Byte 40 is byte 8 of the stream, inside its third scrambled word, so the header stays
        // intact and the damage shows only in the compressed data.
        damaged[40] ^= 0x55;
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(
                      damaged.data(), static_cast<uint32_t>(damaged.size()), &header, ""),
                  nullptr);
    }
    {
        auto wrongSize = good; // announces one byte more than the stream holds
        wrongSize[12] = 0x38;
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(
                      wrongSize.data(), static_cast<uint32_t>(wrongSize.size()), &header, ""),
                  nullptr);
    }
    {
        auto huge = good; // announces 4 GiB - 1
        // With one more byte for the terminating zero, this size would wrap to 0 in 32 bits.
        huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
        EXPECT_EQ(zelvar::ReadCryptFileFromMemory(huge.data(), static_cast<uint32_t>(huge.size()),
                                                  &header, ""),
                  nullptr);
    }
    const std::string tiny = path("tiny.bin");
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read. They are the first three of a container's opening four; a file this short is
    // refused, not returned as plain data.
    std::ofstream(tiny, std::ios::binary) << "FKT";
    EXPECT_EQ(zelvar::ReadCryptFile(tiny, &header), nullptr);
    EXPECT_EQ(zelvar::ReadCryptFile(kDir + "/missing.bin", &header), nullptr);
    // Freeing a null pointer is allowed, so callers may pass on a failed read's result.
    zelvar::FreeCryptFile(nullptr);
}

TEST(CryptFile, FileThatIsNoContainerIsTypedByItsExtension) {
    const std::string p = path("notes.txt");
    std::ofstream(p, std::ios::binary) << "just some text";
    QTKF_Header header{};
    // Without a type argument the reader takes the type from the file name, without the dot.
    // Unlike the in-memory call, it returns a buffer that the caller must free even when the file
    // is no container.
    uint8_t* out = zelvar::ReadCryptFile(p, &header);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "just some text");
    EXPECT_STREQ(header.type, "txt");
    EXPECT_EQ(header.version, 1u);
    zelvar::FreeCryptFile(out);
}

TEST(CryptFile, UnwritableFileIsAnError) {
    QTKF_Header header{};
    const uint8_t data[4] = {1, 2, 3, 4};
    // The writer reports the missing folder by returning false.
    EXPECT_FALSE(zelvar::WriteCryptFileFromMemory("/no/such/folder/x.bin", data, 4, &header));
}

} // namespace
