// Letter windows as the training tools see them: the seven slots of acme::cmuLts as an array,
// and which characters a tree question may name in each slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ltstool {

enum Slot { kPl3 = 0, kPl2, kPl1, kLtr, kNl1, kNl2, kNl3, kSlotCount };

using Window = std::array<int32_t, kSlotCount>;

// The six slots a question may ask about, in the fixed order questions are tried.
inline constexpr std::array<int, 6> kContextSlots = {kPl3, kPl2, kPl1, kNl1, kNl2, kNl3};

// "pl3" ... "nl3"; -1 for any other name (ltr is never asked).
int slotFromName(std::string_view name);
const char* slotName(int slot);

// Question characters: 'a' to 'z' are 0 to 25, '#' is 26, '0' is 27.
inline constexpr int kQuestionChars = 28;
int questionCharIndex(int32_t c); // -1 when c is none of them
int32_t questionChar(int index);

// Whether "slot holds c" can be asked: pl1 names letters only, nl1 and nl2 letters and '#',
// pl3, pl2 and nl3 letters, '#' and '0'.
bool questionAllowed(int slot, int32_t c);

// The windows the English reader makes for a word, one per character, through acme::cmuLts.
std::vector<Window> wordWindows(std::string_view word);

} // namespace ltstool
