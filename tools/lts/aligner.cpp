/*
 * Runs expectation-maximisation over a lattice of letters against phones, then a cheapest-path
 * search over the same lattice. The constructor seeds the probabilities from the skeleton, lattice
 * turns one word into arcs weighted by them, estimate replaces them after each pass over the
 * words, and align only reads them. Calling align before estimate therefore works with uniform
 * choices at the open nodes. The skeleton is held by reference and has to outlive the aligner.
 */
#include "tools/lts/aligner.h"

#include <cmath>
#include <limits>

namespace ltstool {
namespace {

// 0 exact, 1 matching but for the vowel's stress, -1 no match.
int matchClass(int cls, const std::vector<Phone>& phones, size_t j) {
    // A class without phones passes the length test even at j equal to the phone count, so silent
    // letters can still follow the last sound.
    const ClassSound& s = classSound(cls);
    if (j + s.bases.size() > phones.size())
        return -1;
    int result = 0;
    for (size_t k = 0; k < s.bases.size(); ++k) {
        const Phone& p = phones[j + k];
        if (p.base != s.bases[k])
            return -1;
        // An unmarked vowel (stress -1) fits either member of a pair. With a mask of 2, stress 1
        // gives (2 >> 1) & 1 = 1, an exact match, while stress 0 gives 0 and so the penalised
        // result 1.
        if (isVowelBase(p.base) && p.stress >= 0 && !((s.stressMask >> p.stress) & 1))
            result = 1;
    }
    return result;
}

} // namespace

Aligner::Aligner(const Skeleton& skeleton) : skeleton_(skeleton) {
    // A leaf gives its one class probability 1, and an open node with four classes gives each
    // 0.25. Entries left at zero mean "not allowed here": lattice makes no arc for them and
    // estimate never raises them.
    for (int l = 0; l < 26; ++l) {
        const auto& tree = skeleton_.tree(l);
        auto& p = prob_[static_cast<size_t>(l)];
        p.assign(tree.size(), {});
        for (size_t n = 0; n < tree.size(); ++n) {
            if (tree[n].kind == SkeletonNode::kLeaf)
                p[n][static_cast<size_t>(tree[n].cls)] = 1.0;
            else if (tree[n].kind == SkeletonNode::kOpen)
                for (int c : tree[n].classes)
                    p[n][static_cast<size_t>(c)] =
                        1.0 / static_cast<double>(tree[n].classes.size());
        }
    }
}

// arcs[i][j] holds the ways letter i can start at phone j, with j running up to and including the
// phone count. Both outputs are reset here, so a caller can reuse them from word to word. Whether
// any path joins both ends is left for the callers to find out.
bool Aligner::lattice(const DictEntry& entry, std::vector<std::vector<std::vector<Arc>>>& arcs,
                      std::vector<std::pair<int, int>>& places) const {
    const auto windows = wordWindows(entry.word);
    const size_t n = windows.size();
    const size_t m = entry.phones.size();
    arcs.assign(n, std::vector<std::vector<Arc>>(m + 1));
    places.assign(n, {-1, -1});
    for (size_t i = 0; i < n; ++i) {
        const int node = skeleton_.reach(windows[i]);
        if (node < 0) { // an apostrophe: silent
            // The single arc has length 0 and weight 1, so it moves to the next letter without
            // changing the phone position or the path's weight. The place stays {-1, -1}, which
            // keeps the character out of the counts.
            for (size_t j = 0; j <= m; ++j)
                arcs[i][j].push_back({0, 0, 1.0});
            continue;
        }
        const int l = windows[i][kLtr] - 'a';
        places[i] = {l, node};
        const auto& p = prob_[static_cast<size_t>(l)][static_cast<size_t>(node)];
        for (int c = 0; c < kClassesUsed; ++c) {
            // Skipping zero probabilities also keeps zero weights away from the logarithm in
            // align.
            if (p[static_cast<size_t>(c)] <= 0)
                continue;
            const int len = static_cast<int>(classSound(c).bases.size());
            for (size_t j = 0; j <= m; ++j) {
                const int match = matchClass(c, entry.phones, j);
                if (match >= 0)
                    arcs[i][j].push_back(
                        {c, len, p[static_cast<size_t>(c)] * (match ? kStressMismatch : 1.0)});
            }
        }
    }
    return true;
}

void Aligner::estimate(const std::vector<DictEntry>& words, int iterations) {
    std::vector<std::vector<std::vector<Arc>>> arcs;
    std::vector<std::pair<int, int>> places;
    for (int it = 0; it < iterations; ++it) {
        // Counts start from zero in each iteration and prob_ changes only after the last word, so
        // all words of a pass are weighed with the same probabilities.
        std::array<std::vector<std::array<double, kClassesUsed>>, 26> counts;
        for (int l = 0; l < 26; ++l)
            counts[static_cast<size_t>(l)].assign(prob_[static_cast<size_t>(l)].size(), {});
        for (const auto& e : words) {
            lattice(e, arcs, places);
            const size_t n = arcs.size();
            const size_t m = e.phones.size();
            // fwd[i][j] sums the weights of all partial paths on which the first i letters cover
            // the first j phones; bwd[i][j] sums those that finish the word from there. No index
            // runs past m, because matchClass refuses a class that needs more phones than remain.
            std::vector<std::vector<double>> fwd(n + 1, std::vector<double>(m + 1, 0.0));
            std::vector<std::vector<double>> bwd(n + 1, std::vector<double>(m + 1, 0.0));
            fwd[0][0] = 1.0;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j <= m; ++j)
                    if (fwd[i][j] > 0)
                        for (const Arc& a : arcs[i][j])
                            fwd[i + 1][j + static_cast<size_t>(a.length)] += fwd[i][j] * a.weight;
            const double total = fwd[n][m];
            // A word whose pronunciation no path spells adds nothing to the counts, and the
            // division by total below is never reached with zero.
            if (!(total > 0))
                continue;
            bwd[n][m] = 1.0;
            // Rows are filled from the last letter down, since each needs the finished row after
            // it. The test before the decrement lets the unsigned index stop at 0.
            for (size_t i = n; i-- > 0;)
                for (size_t j = 0; j <= m; ++j)
                    for (const Arc& a : arcs[i][j])
                        bwd[i][j] += a.weight * bwd[i + 1][j + static_cast<size_t>(a.length)];
            for (size_t i = 0; i < n; ++i) {
                if (places[i].first < 0)
                    continue;
                auto& c = counts[static_cast<size_t>(places[i].first)]
                                [static_cast<size_t>(places[i].second)];
                // Each arc is counted by its share of the total weight of complete paths. If two
                // paths weigh 0.3 and 0.1, an arc used only by the first counts 0.3 / 0.4 = 0.75.
                // The shares of one letter add up to 1.
                for (size_t j = 0; j <= m; ++j)
                    for (const Arc& a : arcs[i][j])
                        c[static_cast<size_t>(a.cls)] +=
                            fwd[i][j] * a.weight * bwd[i + 1][j + static_cast<size_t>(a.length)] /
                            total;
            }
        }
        // New probabilities, smoothed so that no allowed class drops out entirely.
        for (int l = 0; l < 26; ++l) {
            const auto& tree = skeleton_.tree(l);
            for (size_t node = 0; node < tree.size(); ++node) {
                // Leaves keep their probability of 1, as they have no choice to estimate.
                if (tree[node].kind != SkeletonNode::kOpen)
                    continue;
                auto& p = prob_[static_cast<size_t>(l)][node];
                const auto& c = counts[static_cast<size_t>(l)][node];
                // Counts of 3 and 0 give a sum of 3.2 and probabilities of about 0.97 and 0.03. A
                // node that no word reached falls back to a uniform split, and its sum is still
                // above zero.
                double sum = 0;
                for (int cls : tree[node].classes)
                    sum += c[static_cast<size_t>(cls)] + 0.1;
                for (int cls : tree[node].classes)
                    p[static_cast<size_t>(cls)] = (c[static_cast<size_t>(cls)] + 0.1) / sum;
            }
        }
    }
}

bool Aligner::align(const DictEntry& entry, std::vector<int>& classes) const {
    std::vector<std::vector<std::vector<Arc>>> arcs;
    std::vector<std::pair<int, int>> places;
    lattice(entry, arcs, places);
    const size_t n = arcs.size();
    const size_t m = entry.phones.size();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The cheapest way found to reach a grid point, with the arc that led there: from is the phone
    // position before the letter, and an infinite cost marks a point not reached.
    struct Cell {
        double cost = kInf;
        int from = -1;
        int cls = -1;
        int length = -1;
    };
    std::vector<std::vector<Cell>> best(n + 1, std::vector<Cell>(m + 1));
    best[0][0].cost = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j <= m; ++j) {
            if (best[i][j].cost == kInf)
                continue;
            for (const Arc& a : arcs[i][j]) {
                // The 1e-9 margin treats costs that differ only by rounding as ties. An unreached
                // cell costs infinity, so the first arc into it is taken.
                Cell& to = best[i + 1][j + static_cast<size_t>(a.length)];
                // Negative logarithms turn the product of weights into a sum to minimise; a stress
                // mismatch of 0.05 adds about 3.
                const double cost = best[i][j].cost - std::log(a.weight);
                // On a tie the later letter takes the sound: of a double consonant the first
                // is the silent one.
                if (cost < to.cost - 1e-9 || (cost <= to.cost + 1e-9 && a.length > to.length)) {
                    to.cost = cost;
                    to.from = static_cast<int>(j);
                    to.cls = a.cls;
                    to.length = a.length;
                }
            }
        }
    }
    // Success needs every letter used and every phone covered. On failure the caller's classes are
    // left as they were.
    if (best[n][m].cost == kInf)
        return false;
    classes.assign(n, 0);
    size_t j = m;
    // Follows the stored positions back from the end of the word; the cell in row i + 1 describes
    // the arc taken by letter i.
    for (size_t i = n; i-- > 0;) {
        const Cell& c = best[i + 1][j];
        classes[i] = c.cls;
        j = static_cast<size_t>(c.from);
    }
    return true;
}

} // namespace ltstool
