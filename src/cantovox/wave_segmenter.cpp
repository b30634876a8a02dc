// The inventory's lookups: stand-ins for missing phonemes, the diphone that best fits a phoneme
// context, the statistics of the compile log and the splice equalisation slices.

#include "cantovox/wave_segmenter.h"

#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"

#include <initializer_list>

namespace acme {

namespace {

using zelvar::ID2xsampa;
using zelvar::makePhonemeCode;
using zelvar::xsampa2ID;

constexpr int32_t kPause = makePhonemeCode("#");

// One symbol per base identifier, as the log and the statistics name them.
constexpr char kStatsSymbols[] = "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@";

// A phoneme code as the log shows it: its bytes from the most significant one up to the first
// zero byte, trailing blanks kept.
std::string codeText(int32_t code) {
    std::string text;
    for (int n = 0; n < 4; ++n) {
        const char c = zelvar::phonemeCodeChar(code, n);
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

// The code of a code's base phoneme (its subtype folded away).
int32_t baseCode(int32_t code) {
    int subtype = 0;
    return ID2xsampa(zelvar::xsampa2IDVAR(code, subtype));
}

// The stand-in pair a lower-ranked search tries for the previous (p) and current (c) phoneme
// when the voice has no diphone of the pair itself.
void approximatePair(int32_t& p, int32_t& c) {
    struct Rule {
        const char* from;
        const char* to;
    };
    auto apply = [&p](std::initializer_list<Rule> rules) {
        for (const Rule& r : rules)
            if (p == makePhonemeCode(r.from)) {
                p = makePhonemeCode(r.to);
                return;
            }
    };
    // N after a consonant becomes n; its previous phoneme is then rewritten as in the last case.
    if (c == makePhonemeCode("N") && p != kPause && !zelvar::isAVowel(zelvar::phoneme_t(p))) {
        c = makePhonemeCode("n");
    } else if (c == makePhonemeCode("U")) {
        apply({{"i", "j"},
               {"I", "j"},
               {"e", "j"},
               {"E", "{"},
               {"A", "{"},
               {"V", "{"},
               {"O", "o"},
               {"@", "o"},
               {"u", "w"},
               {"@`", "r\\"}});
        return;
    }
    apply({{"h", "T"}, {"j", "i"}, {"w", "u"}, {"e", "I"}, {"o", "U"}});
}

// Weights of a candidate's first context: "any", the phoneme two before, anything else.
struct LeftWeights {
    int any, match, other;
};
constexpr LeftWeights kMainSearch{90, 100, 0};
// Any candidate of the main search outscores every one of the lower-ranked search.
constexpr LeftWeights kApproximateSearch{-910, -900, -1000};

int candidateScore(const SegmentContextInfo& c, const ContextKey& context, LeftWeights w) {
    const PhonemeKey* k = context.keys;
    int score = c.left.id == -1                            ? w.any
                : c.left == k[ContextKey::kBeforePrevious] ? w.match
                                                           : w.other;
    if (c.right.id == -1) {
        score += 180;
    } else if (c.right == k[ContextKey::kNext]) {
        score += 200;
        if (c.secondRight.id == -1)
            score += 1;
        else if (c.secondRight == k[ContextKey::kAfterNext])
            score += 2;
    }
    return score;
}

} // namespace

bool WaveSegmenter::insertPhoneme(const PhonemeKey& key, const PhonemeInfo& info,
                                  const std::string& label, std::ostream* log) {
    const bool added = phonemes.emplace(key, info).second;
    if (log != nullptr)
        *log << (added ? "NEW  phoneme " : "DUPE phoneme ") << codeText(key.id)
             << " var:" << key.alt << " label: " << label << '\n';
    return added;
}

void WaveSegmenter::createFallbackMap() {
    fallbackMap.fill(PhonemeKey{0, 0});
    const char* symbols = fallbackProximityArray[0];
    for (unsigned b = 0; b < 36; ++b) {
        const PhonemeKey own{ID2xsampa(b), 0};
        if (phonemes.count(own) != 0) {
            fallbackMap[b] = own;
            continue;
        }
        int bestRow = 36;
        for (const auto& entry : phonemes) {
            const char symbol = symbols[xsampa2ID(entry.first.id)];
            int row = 0;
            while (row < 36 && fallbackProximityArray[row][b] != symbol)
                ++row;
            if (row < bestRow) { // the earlier phoneme keeps a tie
                bestRow = row;
                fallbackMap[b] = entry.first;
            }
        }
    }
}

bool WaveSegmenter::getFallbackPhoneme(const PhonemeKey& key,
                                       PhonemeMap::const_iterator& found) const {
    int subtype = 0;
    const unsigned base = zelvar::xsampa2IDVAR(key.id, subtype);
    found = phonemes.find(PhonemeKey{ID2xsampa(base), key.alt + subtype});
    if (found == phonemes.end())
        found = phonemes.find(fallbackMap[base]);
    return true;
}

bool WaveSegmenter::getPhonemeSub(PhonemeKey* key, SFormants* formants, PhonemeInfo* info) const {
    if (key->id == 0)
        key->id = kPause;
    auto entry = phonemes.find(*key);
    if (entry == phonemes.end()) {
        getFallbackPhoneme(*key, entry);
        if (entry == phonemes.end())
            return false;
    }
    const auto substitute = phonemes.find(entry->second.substitute);
    if (substitute == phonemes.end())
        return false;
    if (formants != nullptr)
        *formants = entry->second.formants;
    if (info != nullptr)
        *info = substitute->second;
    *key = substitute->first;
    return true;
}

bool WaveSegmenter::getDiphone(const ContextKey& context, PlayableSegment& out,
                               bool /*flag*/) const {
    out = PlayableSegment{};

    ContextKey keys = context;
    PhonemeKey* k = keys.keys;
    if (!getPhonemeSub(&k[ContextKey::kBeforePrevious], nullptr, nullptr) ||
        !getPhonemeSub(&k[ContextKey::kPrevious], &out.previousFormants, &out.previous) ||
        !getPhonemeSub(&k[ContextKey::kCurrent], &out.currentFormants, &out.current) ||
        !getPhonemeSub(&k[ContextKey::kNext], nullptr, nullptr) ||
        !getPhonemeSub(&k[ContextKey::kAfterNext], nullptr, nullptr))
        return false;
    const PhonemeKey& previous = k[ContextKey::kPrevious];
    const PhonemeKey& current = k[ContextKey::kCurrent];

    const DiphoneMap::value_type* best = nullptr;
    int bestScore = 0;
    auto visit = [&](const SegmentKey& wanted, LeftWeights weights) {
        const auto range = diphones.equal_range(wanted);
        for (auto it = range.first; it != range.second; ++it) {
            const int score = candidateScore(it->second.context, keys, weights);
            if (best == nullptr || score > bestScore) { // the first of equal scores stays
                best = &*it;
                bestScore = score;
            }
        }
    };
    visit(SegmentKey{previous, current}, kMainSearch);
    if (best == nullptr) {
        // The pair reduced to base phonemes, with the stand-ins of approximatePair.
        int32_t p = baseCode(previous.id), c = baseCode(current.id);
        approximatePair(p, c);
        visit(SegmentKey{{p, previous.alt}, {c, current.alt}}, kApproximateSearch);
    }
    if (best == nullptr)
        return true;

    out.isDiphone = 1;
    const SegmentInfo* chosen = &best->second;
    const SegmentKey& source = best->second.source;
    if (!(source == best->first)) {
        // An alias plays the first diphone recorded under its source key.
        const auto it = diphones.lower_bound(source);
        if (it == diphones.end() || !(it->first == source))
            return false;
        chosen = &it->second;
    }
    out.segment = *chosen;
    const auto first = phonemes.find(source.first);
    const auto second = phonemes.find(source.second);
    if (first == phonemes.end() || second == phonemes.end())
        return false;
    out.sourceFirstFormants = first->second.formants;
    out.sourceSecondFormants = second->second.formants;
    return true;
}

void WaveSegmenter::getPhonemeStats(PhonemeStats& stats, std::string& errors) const {
    stats = PhonemeStats{};
    for (const auto& [key, info] : phonemes) {
        const unsigned b = xsampa2ID(key.id);
        stats.count[b] += 1;
        stats.matrix[b][b] = 1;
        stats.hasFormants[b] = info.formants.formants[0] != 0.0f ? 1 : 0;
    }
    for (unsigned b = 0; b < 36; ++b) {
        if (stats.count[b] == 0)
            errors += std::string("Need phoneme ") + kStatsSymbols[b] + "\n";
        else if (stats.hasFormants[b] == 0)
            errors += std::string("Need formants for ") + kStatsSymbols[b] + "\n";
    }
    for (const auto& entry : diphones)
        stats.matrix[xsampa2ID(entry.first.first.id)][xsampa2ID(entry.first.second.id)] = 1;
}

void WaveSegmenter::fillSpectrumEqSliceVec(std::vector<SpectrumEqSlice>& slices) const {
    for (const auto& [key, info] : diphones) {
        SpectrumEqSlice slice;
        slice.start = info.start;
        slice.end = info.end;
        if (const auto second = phonemes.find(key.second); second != phonemes.end()) {
            slice.secondLoopStart = second->second.loopStart;
            slice.secondLoopEnd = second->second.loopEnd;
        }
        if (const auto first = phonemes.find(key.first); first != phonemes.end()) {
            slice.firstLoopStart = first->second.loopStart;
            slice.firstLoopEnd = first->second.loopEnd;
        }
        slices.push_back(std::move(slice));
    }
}

void WaveSegmenter::applySpectrumEqSliceVec(std::vector<SpectrumEqSlice>& slices) {
    auto slice = slices.begin();
    for (auto it = diphones.begin(); it != diphones.end() && slice != slices.end(); ++it, ++slice) {
        it->second.loopEq = slice->loopEq.empty() ? nullptr : slice->loopEq.data();
        it->second.startEq = slice->startEq.empty() ? nullptr : slice->startEq.data();
    }
}

} // namespace acme
