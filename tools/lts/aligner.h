// Letter-to-class alignment of dictionary pronunciations. Every letter of a word takes one class
// whose ARPAbet sound covers the next zero to three phones; the classes a letter may take are
// those of the place its window reaches in the fixed upper levels of its tree. Class
// probabilities per place are estimated by expectation-maximisation, then each word gets its most
// probable alignment.
#pragma once

#include <array>
#include <vector>

#include "tools/lts/pronouncing_dict.h"
#include "tools/lts/skeleton.h"

namespace ltstool {

class Aligner {
public:
    explicit Aligner(const Skeleton& skeleton);

    // Re-estimates the class probabilities from the words, `iterations` times.
    void estimate(const std::vector<DictEntry>& words, int iterations);

    // The class of every character of the word (0 for an apostrophe); false when no sequence of
    // allowed classes spells the pronunciation.
    bool align(const DictEntry& entry, std::vector<int>& classes) const;

    // A stressed vowel where the place only allows the unstressed member of a pair (or the
    // reverse) is accepted at this cost factor.
    static constexpr double kStressMismatch = 0.05;

private:
    struct Arc {
        int cls;
        int length; // phones covered
        double weight;
    };
    // Arcs out of (letter i, phone j), for every i and j of the word.
    bool lattice(const DictEntry& entry, std::vector<std::vector<std::vector<Arc>>>& arcs,
                 std::vector<std::pair<int, int>>& places) const;

    const Skeleton& skeleton_;
    // Class probability per letter and node of its fixed levels.
    std::array<std::vector<std::array<double, kClassesUsed>>, 26> prob_;
};

} // namespace ltstool
