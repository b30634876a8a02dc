// Writes a letter tree as the C++ source of acme::cmuLts::treeX(): nested comparisons of the
// window's slots with character constants, a return of the class at every leaf.
#pragma once

#include <ostream>
#include <string>

#include "tools/lts/tree_trainer.h"

namespace ltstool {

// `provenance` goes into the file's opening comment.
void writeLetterTree(std::ostream& out, int l, const Tree& tree, const std::string& provenance);

// Writes the file src/lts/generated/en/cmu_lts_tree_<letter>.cpp under `dir`; false when it cannot
// be written completely.
bool writeLetterTreeFile(const std::string& dir, int l, const Tree& tree,
                         const std::string& provenance, std::string& error);

} // namespace ltstool
