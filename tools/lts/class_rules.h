// Where a letter's class may occur below the fixed levels: the rules' own remarks ("class 66 (N)
// occurs only before 'c', 'g', 'k', 'q' or 'x'") as conditions on the window. Training drops
// windows that break a condition (they are misalignments or rarities the rules exclude), and a
// trained leaf may answer such a class only where the questions on its path already imply the
// condition.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lts/lts_window.h"

namespace ltstool {

// slot in {chars} or, negated, slot holds none of them.
struct SlotTest {
    int slot = -1;
    bool negated = false;
    std::string chars;
};

// The class is allowed where any one alternative holds; an alternative holds where all its tests
// do.
struct ClassRule {
    int letter = 0; // 0 to 25
    int cls = 0;
    std::vector<std::vector<SlotTest>> alternatives;
};

// What the questions above a node have settled about each slot: a known character, or the
// characters it is known not to hold.
struct PathFacts {
    std::array<int32_t, kSlotCount> known{};        // 0: unknown
    std::array<std::string, kSlotCount> excluded{}; // answered "no" for these
    void answer(int slot, int32_t ch, bool yes);
};

class ClassRules {
public:
    // One rule a line: "n 66 : nl1=cgkqx", alternatives split by '|', tests by ',', "!=" for
    // none of; '#' starts a comment. False with "line N: ..." in error.
    bool parse(std::string_view text, std::string& error);
    bool load(const std::string& path, std::string& error);

    // Whether a window of letter l may take class cls.
    bool allows(int l, int cls, const Window& w) const;
    // Whether every window that reaches a node with these facts may take class cls.
    bool implied(int l, int cls, const PathFacts& facts) const;

    const std::vector<ClassRule>& rules() const { return rules_; }

private:
    std::vector<ClassRule> rules_;
};

} // namespace ltstool
