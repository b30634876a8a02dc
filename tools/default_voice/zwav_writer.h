// Writing labelled recordings (".zwav"): a 16-bit mono RIFF WAVE file whose regions are a "cue "
// chunk plus a LIST/adtl list of "labl" texts and "ltxt" region lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar::voicetools {

struct ZwavRegion {
    uint32_t start = 0;  // first frame
    uint32_t length = 0; // frames
    std::string label;   // at most 47 bytes reach the compiler
};

// Samples are clipped to full scale. False with a reason when the file cannot be written whole.
bool writeZwav(const std::string& path, const std::vector<float>& samples, uint32_t rate,
               const std::vector<ZwavRegion>& regions, std::string& error);

} // namespace zelvar::voicetools
