/*
 * Turns words into windows of a letter and its neighbours, and maps slots and question characters
 * to indices and back. The trainer counts by these indices, and questionAllowed is the test that
 * parsing, growing and validating trees share.
 */
#include "tools/lts/lts_window.h"

#include "lts/cmu_lts.h"

namespace ltstool {
namespace {
// Must stay in the order of enum Slot, whose values index it.
constexpr std::array<const char*, kSlotCount> kNames = {"pl3", "pl2", "pl1", "ltr",
                                                        "nl1", "nl2", "nl3"};
}

int slotFromName(std::string_view name) {
    for (int s : kContextSlots)
        if (name == kNames[static_cast<size_t>(s)])
            return s;
    return -1;
}

const char* slotName(int slot) {
    return slot >= 0 && slot < kSlotCount ? kNames[static_cast<size_t>(slot)] : "?";
}

int questionCharIndex(int32_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c == '#')
        return 26;
    if (c == '0')
        return 27;
    return -1;
}

// Inverse of questionCharIndex for 0 to 27.
int32_t questionChar(int index) {
    if (index >= 0 && index < 26)
        return 'a' + index;
    return index == 26 ? '#' : '0';
}

bool questionAllowed(int slot, int32_t c) {
    if (questionCharIndex(c) < 0)
        return false;
    switch (slot) {
    case kPl1:
        return c >= 'a' && c <= 'z';
    case kNl1:
    case kNl2:
        return c != '0';
    case kPl3:
    case kPl2:
    case kNl3:
        return true;
    default:
        return false;
    }
}

// For "cat" the framed text is "#cat#00", seven characters; the first four shifts only fill the
// slots, so three windows come out, one per letter. An empty word gives none.
std::vector<Window> wordWindows(std::string_view word) {
    std::string framed = "#";
    framed.append(word);
    framed.append("#00");
    acme::cmuLts w;
    std::vector<Window> out;
    out.reserve(word.size());
    for (size_t i = 0; i < framed.size(); ++i) {
        w.shiftIn(static_cast<signed char>(framed[i]));
        if (i >= 4)
            out.push_back({w.pl3, w.pl2, w.pl1, w.ltr, w.nl1, w.nl2, w.nl3});
    }
    return out;
}

} // namespace ltstool
