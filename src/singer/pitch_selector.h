#pragma once
// Pitch groups of a voice: which diphone and loop pitch folders serve which range of keys.

#include "singer/riff_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace acme {

struct PitchGroupCv2 {
    int32_t diphoneFolder = 0;
    int32_t loopFolder = 0;
    int32_t lowestKey = 0;
    bool operator==(const PitchGroupCv2&) const = default;
};

// The MIDI note of a pitch, rounded; pitches below 8.175799 Hz (and NaN) give note 0.
int noteForPitch(float hz);

class PitchSelectorCv2 {
public:
    // Appends a group from a "pgrp" chunk; false for a chunk under 12 bytes.
    bool addPitchGroup(const unsigned char* chunk, int size);
    // One 12-byte "pgrp" leaf per group, in list order.
    void savePitchGroups(std::vector<zelvar::RiffWriter>& out) const;
    // The group serving a frequency: the last group whose lowest key is at most the pitch's
    // note (group 0 when none is); returns the loop-folder index.
    int getPitchGroup(float hz, int& group, int& diphoneFolder, int& loopFolder) const;

    std::vector<PitchGroupCv2> groups;
    // Compiler-side folder settings; only the groups are stored in the voice file.
    std::vector<std::string> diphoneFolderNames;
    std::vector<std::string> loopFolderNames;
    std::vector<int32_t> diphoneFolderLowKeys;
    std::vector<int32_t> loopFolderLowKeys;
};

} // namespace acme
