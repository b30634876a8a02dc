// One snapshot of the two texts and their syllable ranges; the sequencer keeps two and toggles
// between them for a one-step undo.
#pragma once

#include <array>

#include "phonetics/phoneme.h"
#include "sdk/custom_data.h"

namespace acme {

struct LyrebindUndoState {
    static constexpr size_t kTextSize = zelvar::Vimo::effect_plugin::LyrebindTData::kTextSize;
    static constexpr int kLines = 128;

    bool valid = false;      // holds a state
    bool undoTarget = false; // controller 1250 restores this one
    std::array<char, kTextSize> lyricText{};
    std::array<char, kTextSize> phoneticText{};
    std::array<zelvar::LineSyllableInfo, kLines> lyricPositions;
    std::array<zelvar::LineSyllableInfo, kLines> phoneticPositions;
};

} // namespace acme
