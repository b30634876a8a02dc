/*
 * Reads text rules that restrict when a letter may take a class, and answers two questions about
 * them: allows tests a complete window, implied tests what the answers along a tree path already
 * prove. Tests within an alternative must all hold, one alternative is enough for a rule, and
 * every rule for the same letter and class must be met. A pair without rules is permitted by both.
 */
#include "tools/lts/class_rules.h"

#include <fstream>
#include <sstream>

#include "base/open_input_file.h"

namespace ltstool {
namespace {

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Runs one step past the end to close the last piece. Empty pieces are kept, which keeps line
// numbers right over blank lines and lets parse reject a stray comma or bar as a malformed test.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

// A value outside 1 to 127 belongs to no set, so it fails a plain test and passes a negated one.
bool holds(const SlotTest& t, int32_t c) {
    const bool in = c > 0 && c < 128 && t.chars.find(static_cast<char>(c)) != std::string::npos;
    return t.negated ? !in : in;
}

// True only when the facts settle the test, so false can also mean "not known yet". A known value
// of 0 stands for a slot whose character has not been fixed.
bool testImplied(const SlotTest& t, const PathFacts& f) {
    const auto slot = static_cast<size_t>(t.slot);
    if (f.known[slot] != 0)
        return holds(t, f.known[slot]);
    // Exclusions alone say what the character is not, which cannot prove membership in a set.
    if (!t.negated)
        return false;
    // A test that excludes "ae" is proven once both a and e have been answered with no; one of
    // them is not enough.
    for (char c : t.chars)
        if (f.excluded[slot].find(c) == std::string::npos)
            return false;
    return true;
}

} // namespace

// A yes fixes the slot's character, while a no adds one to those ruled out. A no for a character
// outside ASCII is not recorded.
void PathFacts::answer(int slot, int32_t ch, bool yes) {
    const auto s = static_cast<size_t>(slot);
    if (yes)
        known[s] = ch;
    else if (ch > 0 && ch < 128)
        excluded[s] += static_cast<char>(ch);
}

// Replaces the current rules as a whole. A line starting "c 3:" gives letter 2 and class 3,
// followed by alternatives split at bars and tests split at commas.
bool ClassRules::parse(std::string_view text, std::string& error) {
    rules_.clear();
    int lineNo = 0;
    for (const std::string& raw : split(text, '\n')) {
        ++lineNo;
        // '#' is also a character the tests name, so only a whole line can be a comment.
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // Clearing the rules here means that a failed parse leaves none behind, not just those
        // read before the bad line.
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            rules_.clear();
            return false;
        };
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return fail("no ':'");
        std::istringstream head(line.substr(0, colon));
        char letter = 0;
        int cls = -1;
        if (!(head >> letter >> cls) || letter < 'a' || letter > 'z' || cls < 0)
            return fail("expected a letter and a class before ':'");
        ClassRule rule{letter - 'a', cls, {}};
        for (const std::string& alt : split(line.substr(colon + 1), '|')) {
            std::vector<SlotTest> tests;
            for (const std::string& t : split(alt, ',')) {
                // The first '=' divides the test, so the characters after it may include another
                // '='. Bars and commas cannot be listed, as they have already been used for
                // splitting. An empty slot name or an empty set is refused.
                const size_t eq = t.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 >= t.size())
                    return fail("test \"" + t + "\" is not slot=chars or slot!=chars");
                const bool negated = t[eq - 1] == '!';
                SlotTest st;
                st.slot = slotFromName(trim(t.substr(0, negated ? eq - 1 : eq)));
                st.negated = negated;
                st.chars = t.substr(eq + 1);
                if (st.slot < 0)
                    return fail("unknown slot in \"" + t + "\"");
                tests.push_back(std::move(st));
            }
            rule.alternatives.push_back(std::move(tests));
        }
        rules_.push_back(std::move(rule));
    }
    return true;
}

// A file that cannot be read leaves the earlier rules in place, whereas one that fails to parse
// leaves the object empty.
bool ClassRules::load(const std::string& path, std::string& error) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    if (!parse(text, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ClassRules::allows(int l, int cls, const Window& w) const {
    for (const ClassRule& r : rules_) {
        if (r.letter != l || r.cls != cls)
            continue;
        bool any = false;
        // A rule with several alternatives needs just one that holds completely; the first rule
        // that has none settles the answer as false.
        for (const auto& alt : r.alternatives) {
            bool all = true;
            for (const SlotTest& t : alt)
                all = all && holds(t, w[static_cast<size_t>(t.slot)]);
            any = any || all;
        }
        if (!any)
            return false;
    }
    return true;
}

// Works like allows with proof in place of truth, so false does not mean that the class is
// forbidden. One alternative has to be proven by itself: facts showing only that one of two must
// hold are not enough.
bool ClassRules::implied(int l, int cls, const PathFacts& facts) const {
    for (const ClassRule& r : rules_) {
        if (r.letter != l || r.cls != cls)
            continue;
        bool any = false;
        for (const auto& alt : r.alternatives) {
            bool all = true;
            for (const SlotTest& t : alt)
                all = all && testImplied(t, facts);
            any = any || all;
        }
        if (!any)
            return false;
    }
    return true;
}

} // namespace ltstool
