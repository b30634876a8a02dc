// Lyrics that would sing silence: not one of their words gave the sequencer a syllable.
#pragma once

#include <string>
#include <string_view>

#include "sdk/custom_data.h"

namespace zelvar::engine {

// "" when the phoneme table the sequencer made of the lyrics holds a syllable, or when the lyrics
// hold no word at all, only blanks and ASCII punctuation (nothing was asked to sing). Otherwise why
// nothing would sing, naming the words: the first kMaxNamedWords, each up to kMaxNamedWordBytes
// (cut at a character), then how many more there are.
std::string unreadLyricsReport(std::string_view lyrics,
                               const Vimo::effect_plugin::LyrebindPData& table);

inline constexpr size_t kMaxNamedWords = 8;
inline constexpr size_t kMaxNamedWordBytes = 60;

} // namespace zelvar::engine
