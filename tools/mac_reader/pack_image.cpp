// Packs the linked reader program into the MacinTalk voice's image: the two memory windows
// (the same program for both passes), the two processor states, written as an "m68" container;
// and the container again as a C++ source for the module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/whole_file.h"
#include "talker/mac/crypt_file.h"
#include "talker/mac/macintalk_emulator.h"

namespace {

using acme::MacintalkEmulator;

// Where the program's entries and working areas are (see start.s and reader.c).
constexpr uint32_t kPass1Entry = 0x23C00;
constexpr uint32_t kPass2Entry = 0x23C04;
constexpr uint32_t kTextArea = 0x30000;
constexpr uint32_t kPhoneticArea = 0x30200;
constexpr uint32_t kResultArea = 0x30800;
constexpr uint32_t kStackTop = 0x3F0000;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void stateRecord(uint8_t* r, uint32_t pc) {
    std::memset(r, 0, 128);
    put32(r + 32 + 4 * 2, kTextArea);
    put32(r + 32 + 4 * 4, kPhoneticArea);
    put32(r + 32 + 4 * 5, kResultArea);
    put32(r + 32 + 4 * 7, kStackTop);
    put32(r + 64, pc);
    put32(r + 72, kStackTop);
    put32(r + 76, kStackTop);
    put32(r + 80, kStackTop);
}

// Names a write or close that failed, with the system's reason; 1, the exit code.
int cannotWrite(const char* path, int error) {
    std::fprintf(stderr, "mac_reader_pack: cannot write %s: %s\n", path,
                 error != 0 ? std::strerror(error) : "the container could not be made");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: mac_reader_pack PROGRAM.bin IMAGE.m68 IMAGE.cpp\n"
                    "PROGRAM.bin is the reader linked at 0x23C00 as a flat binary.\n");
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: mac_reader_pack PROGRAM.bin IMAGE.m68 IMAGE.cpp\n");
        return 2;
    }
    std::string program, why;
    if (!zelvar::readInputFile(argv[1], program, why)) {
        std::fprintf(stderr, "mac_reader_pack: cannot read %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    const std::vector<uint8_t> flat(program.begin(), program.end());
    const uint32_t base = MacintalkEmulator::kWindow1Start;
    std::vector<uint8_t> payload(MacintalkEmulator::kImageSize, 0);
    auto copyWindow = [&](uint32_t start, size_t size, size_t at) {
        for (size_t i = 0; i < size; ++i) {
            const size_t from = start - base + i;
            payload[at + i] = from < flat.size() ? flat[from] : 0;
        }
    };
    for (int s = 0; s < 2; ++s) {
        const size_t at = s * MacintalkEmulator::kSnapshotSize;
        copyWindow(MacintalkEmulator::kWindow1Start, MacintalkEmulator::kWindow1Size, at);
        copyWindow(MacintalkEmulator::kWindow2Start, MacintalkEmulator::kWindow2Size,
                   at + MacintalkEmulator::kWindow1Size);
    }
    if (flat.size() > 0x400000 - base) {
        std::fprintf(stderr, "%s: the program reaches past its windows\n", argv[1]);
        return 1;
    }
    stateRecord(payload.data() + 2 * MacintalkEmulator::kSnapshotSize, kPass1Entry);
    stateRecord(payload.data() + 2 * MacintalkEmulator::kSnapshotSize + 128, kPass2Entry);
    zelvar::QTKF_Header header{};
    header.plain = 0;
    std::strcpy(header.type, "m68");
    // The writer leaves the cause of a failed open, write or close in errno; a failed
    // compression sets none.
    errno = 0;
    if (!zelvar::WriteCryptFileFromMemory(argv[2], payload.data(),
                                          static_cast<uint32_t>(payload.size()), &header))
        return cannotWrite(argv[2], errno);
    std::string bytes;
    if (!zelvar::readInputFile(argv[2], bytes, why)) {
        std::fprintf(stderr, "mac_reader_pack: cannot read %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    std::string source = "// Made at build time by mac_reader_pack: the reader image container.\n"
                         "#include \"talker/mac/macintalk_emulator.h\"\n"
                         "namespace {\nconst uint8_t kImage[] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        source += std::to_string(static_cast<uint8_t>(bytes[i])) + ",";
        if (i % 24 == 23)
            source += "\n";
    }
    source += "};\n}\nconst uint8_t* acme::macintalkReaderImage(size_t& size) {\n"
              "    size = sizeof(kImage);\n    return kImage;\n}\n";
    std::FILE* f = std::fopen(argv[3], "w");
    if (f == nullptr)
        return cannotWrite(argv[3], errno);
    const bool written = std::fwrite(source.data(), 1, source.size(), f) == source.size();
    const int error = errno;
    // A full disk may show only when the buffered rest goes out at the close.
    if (std::fclose(f) != 0 || !written)
        return cannotWrite(argv[3], written ? errno : error);
    return 0;
}
