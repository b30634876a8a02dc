// The MacinTalk container: a header, then data compressed with zlib and scrambled word by word.
// Read from memory as the voice reads its reader image, and from a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "talker/mac/crypt_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu)
        return 0;
    // A header may announce up to 64 MiB, which the reader allocates and clears before it
    // inflates; zlib never inflates more than 1032 bytes from one, so a larger announcement
    // can only fail, and is left out to keep runs fast. Announcements above 64 MiB go on: the
    // reader refuses them before it allocates.
    if (size >= sizeof(zelvar::QTKF_Header) && std::memcmp(data, "FKTQ", 4) == 0) {
        uint32_t announced;
        std::memcpy(&announced, data + 12, 4);
        if (announced <= zelvar::kCryptFileMaxSize && announced / 1032 > size)
            return 0;
    }
    // Unscrambled in place: the reader is handed a copy.
    std::vector<uint8_t> copy(data, data + size);
    zelvar::QTKF_Header header{};
    const uint8_t* payload =
        zelvar::ReadCryptFileFromMemory(copy.data(), static_cast<uint32_t>(size), &header, "m68");
    if (payload != nullptr && payload != copy.data())
        zelvar::FreeCryptFile(payload);

    const std::string path =
        zelvar::fuzz::writeScratch("reader.m68", zelvar::fuzz::asText(data, size));
    zelvar::QTKF_Header fileHeader{};
    zelvar::FreeCryptFile(zelvar::ReadCryptFile(path, &fileHeader));
    return 0;
}
