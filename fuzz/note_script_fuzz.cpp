// The note script the vimo commands read.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "platform/engine/note_script.h"

// The stream needs a string of its own, so the bytes are copied into one; the parser's verdict is
// ignored, since refusing a script is a valid outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in{std::string(zelvar::fuzz::asText(data, size))};
    std::vector<zelvar::engine::TimedEntry> entries;
    std::string error;
    zelvar::engine::parseNoteScript(in, 48000.0, entries, error);
    return 0;
}
