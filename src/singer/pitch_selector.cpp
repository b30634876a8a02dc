#include "singer/pitch_selector.h"

#include <cmath>

namespace acme {

int noteForPitch(float hz) {
    const float x = hz < 8.175799f ? 0.03125f : hz * 0.003822256f;
    const float note = std::floor(std::log(x) * 1.442695f * 12.0f + 60.0f + 0.5f);
    // The pitch comes from the host's control stream: a value that is not a number counts as
    // a low note and an infinite one stays representable.
    if (!(note >= 0.0f))
        return 0;
    return note > 1.0e6f ? 1000000 : static_cast<int>(note);
}

bool PitchSelectorCv2::addPitchGroup(const unsigned char* chunk, int size) {
    if (chunk == nullptr || size < 12)
        return false;
    // Only the first byte of each slot counts, sign-extended.
    groups.push_back(PitchGroupCv2{static_cast<int8_t>(chunk[0]), static_cast<int8_t>(chunk[4]),
                                   static_cast<int8_t>(chunk[8])});
    return true;
}

void PitchSelectorCv2::savePitchGroups(std::vector<zelvar::RiffWriter>& out) const {
    for (const auto& g : groups) {
        std::vector<unsigned char> bytes(12, 0);
        bytes[0] = static_cast<unsigned char>(g.diphoneFolder & 0xFF);
        bytes[4] = static_cast<unsigned char>(g.loopFolder & 0xFF);
        bytes[8] = static_cast<unsigned char>(g.lowestKey & 0xFF);
        out.emplace_back("pgrp", std::move(bytes));
    }
}

int PitchSelectorCv2::getPitchGroup(float hz, int& group, int& diphoneFolder,
                                    int& loopFolder) const {
    group = diphoneFolder = loopFolder = 0;
    if (groups.empty())
        return 0;
    const int key = noteForPitch(hz);
    int chosen = 0;
    for (int g = static_cast<int>(groups.size()) - 1; g >= 0; --g) {
        if (groups[g].lowestKey <= key) {
            chosen = g;
            break;
        }
    }
    group = chosen;
    diphoneFolder = groups[chosen].diphoneFolder;
    loopFolder = groups[chosen].loopFolder;
    return loopFolder;
}

} // namespace acme
