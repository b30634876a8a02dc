// Standard MIDI files, as `vimo sing` reads them (through libsmf).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/engine/note_script.h"

namespace {

// libsmf asserts (aborts the process) on a track that ends without an end-of-track event, on
// system exclusive and escaped (F0, F7) events and on events of a length it does not expect.
// Until the engine checks files before libsmf sees them, only inputs whose every track is
// plain (channel messages, meta events, end of track) are handed on.
bool tracksArePlain(std::string_view bytes) {
    auto u8 = [&bytes](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const uint64_t length =
            uint64_t{u8(at + 4)} << 24 | u8(at + 5) << 16 | u8(at + 6) << 8 | u8(at + 7);
        const size_t begin = at + 8;
        if (length > bytes.size() - begin)
            return false;
        const size_t end = begin + static_cast<size_t>(length);
        if (bytes.substr(at, 4) == "MTrk") {
            size_t p = begin;
            unsigned status = 0;
            bool ended = false;
            while (!ended) {
                for (int n = 0;; ++n) { // the delta time
                    if (p >= end || n == 4)
                        return false;
                    if ((u8(p++) & 0x80) == 0)
                        break;
                }
                if (p >= end)
                    return false;
                if (u8(p) & 0x80)
                    status = u8(p++);
                else if (status < 0x80 || status >= 0xF0)
                    return false; // running status only after a channel message
                if (status == 0xFF) {
                    if (p + 2 > end || u8(p) >= 0x80 || u8(p + 1) >= 0x80)
                        return false;
                    const unsigned type = u8(p), size = u8(p + 1);
                    p += 2 + size;
                    if (p > end)
                        return false;
                    ended = type == 0x2F;
                    status = 0;
                } else if (status >= 0xF0) {
                    return false;
                } else {
                    const size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
                    if (p + data > end)
                        return false;
                    for (size_t k = 0; k < data; ++k)
                        if (u8(p + k) & 0x80)
                            return false;
                    p += data;
                }
            }
        }
        at = end;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = zelvar::fuzz::asText(data, size);
    if (!tracksArePlain(bytes))
        return 0;
    const std::string path = zelvar::fuzz::writeScratch("song.mid", bytes);
    std::vector<zelvar::engine::TimedEntry> entries;
    std::string error;
    zelvar::engine::readMidiFile(path, 48000.0, entries, error);
    return 0;
}
