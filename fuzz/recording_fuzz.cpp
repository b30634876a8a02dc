// Recordings (".zwav"): a RIFF WAVE file whose regions are "cue " and "adtl" chunks; the engine
// reads the regions itself and decodes the samples with libsndfile.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/engine/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        zelvar::fuzz::writeScratch("take.zwav", zelvar::fuzz::asText(data, size));
    zelvar::engine::Recording recording;
    std::string error;
    zelvar::engine::loadRecording(path, recording, error);
    return 0;
}
