// Standard MIDI files, as `vimo sing` reads them: every input, damaged or not, must give entries
// or a reason, never a crash.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/engine/note_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = zelvar::fuzz::asText(data, size);
    std::vector<zelvar::engine::TimedEntry> entries;
    std::string error;
    zelvar::engine::parseMidiFile(bytes, "song.mid", 48000.0, entries, error);
    return 0;
}
