/*
 * Splits words into training and held-out sets by a hash of the spelling, and measures how far
 * apart two phoneme sequences are. Nothing here keeps state, so a spelling gets the same answer in
 * every run.
 */
#include "tools/lts/holdout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace ltstool {
namespace {

// The words of the examples in the rules for each letter.
constexpr std::string_view kNamed[] = {
    "add",      "adjust", "back",   "beer",   "blitz",  "bookkeeper", "both",  "boy",    "bury",
    "carry",    "cats",   "chair",  "change", "czar",   "earth",      "ebbed", "ebbs",   "egg",
    "example",  "exempt", "f",      "folly",  "green",  "heart",      "hobby", "jean",   "juan",
    "k",        "knee",   "lamb",   "lambs",  "learn",  "less",       "lux",   "luxury", "month",
    "night",    "off",    "pizza",  "prism",  "q",      "quick",      "rabbi", "savvy",  "say",
    "shopping", "siege",  "sikkim", "sing",   "sphere", "summer",     "table", "too",    "tux",
    "uphill",   "v",      "virgin", "waltz",  "ware",   "watch",      "way",   "word",   "work",
    "world",    "wrap",   "write",  "wrong",  "x",      "xylophone",  "yoke",
};

// The exclusive-or comes before the multiplication, as FNV-1a requires, and the product wraps
// modulo 2^32. The cast keeps a negative char from setting the upper bits.
constexpr uint32_t fnv1a(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace

bool isNamedWord(std::string_view word) {
    return std::find(std::begin(kNamed), std::end(kNamed), word) != std::end(kNamed);
}

bool isHeldOut(std::string_view word) {
    return fnv1a(word) % 20 == 0 && !isNamedWord(word);
}

// One row replaces the full table: until column j is rewritten, row[j] holds the value for one
// element fewer of a. For {1, 2} against {1, 3} the row goes 0 1 2, then 1 0 1, then 2 1 1, so the
// distance is 1.
size_t editDistance(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

} // namespace ltstool
