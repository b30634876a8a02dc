// Text as vimo speak hands it to the Talker: one line per note, none longer than a voice holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvar::engine {

// What a line costs a voice, in characters of plain prose: a digit is read out as a word or more
// ("1999" is "one thousand nine hundred ninety nine"), so it counts as kDigitWeight.
constexpr size_t kDigitWeight = 6;
// A line the Talker's voices speak whole: the Atari ST voice stops a line after 2,000 frames
// (about 20 s, some 280 characters of prose at its usual rate) and the MacinTalk voice takes 240
// characters; lines are kept to about two thirds of the first.
constexpr size_t kSpeechLineBudget = 200;
size_t speechWeight(std::string_view text);

// The text's lines, ended as the Talker ends them (LF, CR or CR LF), without the empty ones
// (the Talker skips those). A line that weighs more than budget is broken into several: after the
// last sentence end that keeps a piece within the budget; failing that after a comma, semicolon
// or colon; failing that at a space; and a word longer than the budget on its own at a character
// boundary. Spaces at the breaks are dropped. Each word broken in two adds a note to notes.
std::vector<std::string> speechLines(std::string_view text, size_t budget,
                                     std::vector<std::string>& notes);

} // namespace zelvar::engine
