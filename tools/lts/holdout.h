// Which dictionary words training leaves out, so that accuracy can be measured on words the
// trees have never seen. The choice hangs on the word alone, so any copy of the dictionary
// (the CMU file used for training, the one installed for tests) splits the same way.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ltstool {

// About one word in twenty: FNV-1a of the lower-case word, modulo 20, equal to 0. Words that the
// rules' own examples name are never held out, so the examples are always trained on.
bool isHeldOut(std::string_view word);

// The words the rules' examples name.
bool isNamedWord(std::string_view word);

// Phoneme edits (insert, delete, substitute) between two pronunciations: the measure of phoneme
// accuracy.
size_t editDistance(const std::vector<int>& a, const std::vector<int>& b);

} // namespace ltstool
