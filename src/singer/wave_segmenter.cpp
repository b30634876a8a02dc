#include "singer/wave_segmenter.h"

#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"

namespace acme {

namespace {

using zelvar::ID2xsampa;
using zelvar::makePhonemeCode;

constexpr int32_t kPause = makePhonemeCode("#");

// Code of the base phoneme of a code (the subtype folded away).
int32_t baseCode(int32_t code) {
    int subtype = 0;
    return ID2xsampa(zelvar::xsampa2IDVAR(code, subtype));
}

// Stand-ins the approximate pass tries for the previous (P) and current (C) phoneme.
void approximatePair(int32_t& p, int32_t& c) {
    struct Map {
        int32_t from, to;
    };
    // Applies at most one rule to p: the first match ends the search, so a replaced phoneme is not
    // mapped again.
    auto apply = [&p](std::initializer_list<Map> rules) {
        for (const auto& r : rules)
            if (p == r.from) {
                p = r.to;
                return;
            }
    };
    const auto code = [](const char* s) { return makePhonemeCode(s); };
    const bool pIsVowel = zelvar::isAVowel(zelvar::phoneme_t(p));
    // There is no return in this branch, so p still goes through the general table below: h before
    // N ends up as the pair T, n.
    if (c == code("N") && p != code("#") && !pIsVowel) {
        c = code("n");
    } else if (c == code("U")) {
        // This table replaces the general one when the current phoneme is U. A previous e becomes
        // j here, not I, and a previous o, which is not listed, stays o.
        apply({{code("I"), code("j")},
               {code("e"), code("j")},
               {code("i"), code("j")},
               {code("A"), code("{")},
               {code("E"), code("{")},
               {code("V"), code("{")},
               {code("@"), code("o")},
               {code("O"), code("o")},
               {code("u"), code("w")},
               {code("@`"), code("r\\")}});
        return;
    }
    apply({{code("e"), code("I")},
           {code("h"), code("T")},
           {code("j"), code("i")},
           {code("w"), code("u")},
           {code("o"), code("U")}});
}

// Context terms of a candidate record.
int contextScore(const SegmentInfoCv2& record, const PhonemeKey& left, const PhonemeKey& right,
                 const PhonemeKey& secondRight) {
    // A context that differs adds nothing but does not rule the record out. An exact match beats
    // "any phoneme", which beats a mismatch, and the right side weighs about twice the left. The
    // second right context counts only once the right one matches exactly. The largest sum is 1000
    // + 2020 = 3020, which callers rely on to keep context below their pitch folder terms.
    int score = 0;
    if (record.leftContext.id == -1)
        score += 900;
    else if (record.leftContext == left)
        score += 1000;
    if (record.rightContext.id == -1) {
        score += 1800;
    } else if (record.rightContext == right) {
        if (record.secondRightContext.id == -1)
            score += 2010;
        else if (record.secondRightContext == secondRight)
            score += 2020;
        else
            score += 2000;
    }
    return score;
}

} // namespace

void WaveSegmenterCv2::createFallbackMap() {
    fallbackMap.fill(PhonemeKey{0, 0});
    const char* row0 = fallbackProximityArray[0];
    for (unsigned b = 0; b < 36; ++b) {
        const PhonemeKey own{ID2xsampa(b), 0};
        if (phonemes.count(own) != 0) {
            fallbackMap[b] = own;
            continue;
        }
        // Distances run from 0 to 36, so starting at 37 lets even a phoneme whose symbol is absent
        // from the column be taken. An entry therefore stays {0, 0} only when the voice has no
        // phonemes.
        int best = 37;
        for (const auto& entry : phonemes) {
            const char symbol = row0[zelvar::xsampa2ID(entry.first.id)];
            int distance = 36;
            // The row where the candidate's symbol stands in column b is its distance: a symbol in
            // row 3 beats one in row 7. On a tie the phoneme that comes first in map order stays.
            for (int r = 0; r < 36; ++r)
                if (fallbackProximityArray[r][b] == symbol) {
                    distance = r;
                    break;
                }
            if (distance < best) {
                best = distance;
                fallbackMap[b] = entry.first;
            }
        }
    }
}

// Tries the base phoneme first, with the subtype added to the variant (variant 0 with subtype 2
// looks for variant 2), then the entry of the fallback map. The result is true even when both
// fail, so the caller has to compare found with phonemes.end().
bool WaveSegmenterCv2::getFallbackPhoneme(const PhonemeKey* key,
                                          PhonemeMap::const_iterator& found) const {
    int subtype = 0;
    const unsigned base = zelvar::xsampa2IDVAR(key->id, subtype);
    found = phonemes.find(PhonemeKey{ID2xsampa(base), key->alt + subtype});
    if (found == phonemes.end())
        found = phonemes.find(fallbackMap[base]);
    return true;
}

bool WaveSegmenterCv2::getPhonemeSub(PhonemeKey* key, SFormants* formants,
                                     PhonemeInfoCv2* info) const {
    if (key->id == 0)
        key->id = kPause;
    auto entry = phonemes.find(*key);
    if (entry == phonemes.end()) {
        getFallbackPhoneme(key, entry);
        if (entry == phonemes.end())
            return false;
    }
    auto sound = phonemes.find(entry->second.soundKey);
    if (sound == phonemes.end())
        return false;
    if (formants != nullptr)
        *formants = entry->second.formants;
    if (info != nullptr)
        *info = sound->second;
    *key = entry->second.soundKey;
    return true;
}

bool WaveSegmenterCv2::getDiphone(const ContextKey& context, PlayableSegmenttCv2& segment,
                                  bool /*unused*/, float pitch) const {
    const int note = noteForPitch(pitch);
    int group = 0, diphoneFolder = 0, loopFolder = 0;
    const auto& groups = pitchSelector.groups;
    if (!groups.empty()) {
        // Takes the last group whose lowest key is not above the note: with lowest keys 0, 60 and
        // 72, note 65 gives group 1. A note below all of them keeps group 0.
        for (int g = static_cast<int>(groups.size()) - 1; g >= 0; --g)
            if (groups[g].lowestKey <= note) {
                group = g;
                break;
            }
        diphoneFolder = groups[group].diphoneFolder;
        loopFolder = groups[group].loopFolder;
    }

    // The caller's segment is cleared before anything can fail, so no result of an earlier lookup
    // remains in it.
    segment.source = nullptr;
    segment.sourceFirstFormants = SFormants::neutral();
    segment.sourceSecondFormants = SFormants::neutral();
    segment.currentFormants = SFormants::neutral();
    segment.previousFormants = SFormants::neutral();
    segment.current = PhonemeInfoCv2{};
    segment.previous = PhonemeInfoCv2{};
    segment.found = 0;
    segment.pitchGroup = group;

    // Works on a copy because getPhonemeSub rewrites the keys. Keys 3 and 4 are the pair itself, 0
    // is its left context, and 1 and 2 are the right contexts. All five must resolve, or the
    // lookup fails.
    ContextKey keys = context;
    PhonemeKey* k = keys.keys;
    if (!getPhonemeSub(&k[0], nullptr, nullptr) ||
        !getPhonemeSub(&k[3], &segment.previousFormants, &segment.previous) ||
        !getPhonemeSub(&k[4], &segment.currentFormants, &segment.current) ||
        !getPhonemeSub(&k[1], nullptr, nullptr) || !getPhonemeSub(&k[2], nullptr, nullptr))
        return false;

    int bestScore = -999999999;
    const SegmentMap::value_type* best = nullptr;
    auto visit = [&](const SegmentKey& wanted, int inFolder, int elsewhere) {
        auto range = segments.equal_range(wanted);
        for (auto it = range.first; it != range.second; ++it) {
            const SegmentInfoCv2& record = it->second;
            // The folder terms are further apart than any context score, which gives a strict
            // ranking: exact pair in the wanted folder (from 100000), approximate pair there
            // (90000 to 93020), exact pair elsewhere (0 to 3020), approximate pair elsewhere
            // (-10000 to -6980). Among equal scores the record visited first stays.
            const int score = (record.pitchFolderIndex == diphoneFolder ? inFolder : elsewhere) +
                              contextScore(record, k[0], k[1], k[2]);
            if (score > bestScore) {
                bestScore = score;
                best = &*it;
            }
        }
    };
    int32_t p = baseCode(k[3].id), c = baseCode(k[4].id);
    approximatePair(p, c);
    visit(SegmentKey{{p, k[3].alt}, {c, k[4].alt}}, 90000, -10000);
    visit(SegmentKey{k[3], k[4]}, 100000, 0);

    // Finding no record is not a failure: found stays 0, source stays null and the function can
    // still return true, so callers must check found.
    if (best != nullptr) {
        segment.found = 1;
        const SegmentInfoCv2* source = &best->second;
        const SegmentKey& sourceKey = best->second.sourceKey;
        // A record may play the frames of another pair. Its own key and context decide the choice,
        // but times and formants then come from the source.
        if (!(sourceKey == best->first)) {
            // The first record with that key: equal keys keep their insertion order.
            auto it = segments.lower_bound(sourceKey);
            if (it == segments.end() || !(it->first == sourceKey))
                return false;
            source = &it->second;
        }
        segment.source = source;
        auto first = phonemes.find(sourceKey.first);
        auto second = phonemes.find(sourceKey.second);
        if (first == phonemes.end() || second == phonemes.end())
            return false;
        segment.sourceFirstFormants = first->second.formants;
        segment.sourceSecondFormants = second->second.formants;
    }

    // Replaces the current phoneme's loop points with those of a recorded loop, stored as a
    // segment from the phoneme to itself. The wanted folder outweighs any context, yet a loop from
    // another folder is still taken if there is no better one. Without a loop record the phoneme's
    // own points stay.
    if (pitchGroupSwitch) {
        const SegmentInfoCv2* loop = nullptr;
        int loopScore = 0;
        auto range = segments.equal_range(SegmentKey{k[4], k[4]});
        for (auto it = range.first; it != range.second; ++it) {
            const int score = (it->second.pitchFolderIndex == loopFolder ? 100000 : 0) +
                              contextScore(it->second, k[3], k[1], k[2]);
            if (loop == nullptr || score > loopScore) {
                loop = &it->second;
                loopScore = score;
            }
        }
        if (loop != nullptr) {
            segment.current.loopStart = loop->startTime;
            segment.current.loopEnd = loop->endTime;
            segment.current.loopFolder = static_cast<uint32_t>(loopFolder);
        }
    }
    return true;
}

// Returns the first loop in the wanted folder, else the phoneme's first loop in any folder, else
// null. Context is ignored here, unlike in getDiphone. The pointer refers to a record inside
// segments and lasts only as long as that record.
const SegmentInfoCv2* WaveSegmenterCv2::findLoopForPitch(PhonemeKey key, int loopFolder) const {
    const SegmentInfoCv2* best = nullptr;
    int bestScore = 0;
    auto range = segments.equal_range(SegmentKey{key, key});
    for (auto it = range.first; it != range.second; ++it) {
        const int score = it->second.pitchFolderIndex == loopFolder ? 100000 : 0;
        if (best == nullptr || score > bestScore) {
            best = &it->second;
            bestScore = score;
        }
    }
    return best;
}

bool WaveSegmenterCv2::getLoopForPitch(PhonemeKey key, int loopFolder, SegmentInfoCv2& out) const {
    const SegmentInfoCv2* best = findLoopForPitch(key, loopFolder);
    if (best == nullptr)
        return false;
    out = *best;
    return true;
}

void WaveSegmenterCv2::fillSpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices) const {
    fillSpectrumEqSliceCv2Vec(slices, [this](PhonemeKey key, int loopFolder) {
        return findLoopForPitch(key, loopFolder);
    });
}

void WaveSegmenterCv2::fillSpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices,
                                                 const LoopLookup& lookUp) const {
    const auto& groups = pitchSelector.groups;
    // Each phoneme's loop in each loop folder is looked up once: a voice may hold thousands of
    // loop records of one phoneme, and scanning them for every segment would cost the square.
    std::map<std::pair<PhonemeKey, int>, const SegmentInfoCv2*> loops;
    auto loopFor = [&](const PhonemeKey& phoneme, int folder) {
        // A null result is remembered too, so a phoneme without loops is also looked up only once
        // per folder.
        auto [it, fresh] = loops.try_emplace({phoneme, folder}, nullptr);
        if (fresh)
            it->second = lookUp(phoneme, folder);
        return it->second;
    };
    for (const auto& [key, record] : segments) {
        for (size_t g = 0; g < groups.size(); ++g) {
            // A record gets one slice for each group that uses its folder: with group folders 5, 5
            // and 7, a record in folder 5 gets two. Slices are appended, so the vector must start
            // empty for applySpectrumEqSliceCv2Vec to match them from index 0.
            if (groups[g].diphoneFolder != record.pitchFolderIndex)
                continue;
            SpectrumEqSliceCv2 slice;
            slice.segmentStart = record.startTime;
            slice.segmentEnd = record.endTime;
            slice.first = key.first;
            slice.second = key.second;
            // Starts from the phoneme's own loop points and lets a recorded loop override them
            // when pitch group switching is on. With neither, the times stay 0.
            auto loopOf = [&](const PhonemeKey& phoneme, double& start, double& end) {
                auto it = phonemes.find(phoneme);
                if (it != phonemes.end()) {
                    start = it->second.loopStart;
                    end = it->second.loopEnd;
                }
                const SegmentInfoCv2* loop =
                    pitchGroupSwitch ? loopFor(phoneme, groups[g].loopFolder) : nullptr;
                if (loop != nullptr) {
                    start = loop->startTime;
                    end = loop->endTime;
                }
            };
            loopOf(key.second, slice.secondLoopStart, slice.secondLoopEnd);
            loopOf(key.first, slice.firstLoopStart, slice.firstLoopEnd);
            slices.push_back(std::move(slice));
        }
    }
}

void WaveSegmenterCv2::applySpectrumEqSliceCv2Vec(std::vector<SpectrumEqSliceCv2>& slices) {
    const auto& groups = pitchSelector.groups;
    size_t next = 0;
    for (auto& [key, record] : segments) {
        // One entry per pitch group, null for groups that do not use this record's folder.
        record.endEqualisers.assign(groups.size(), nullptr);
        record.startEqualisers.assign(groups.size(), nullptr);
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].diphoneFolder != record.pitchFolderIndex)
                continue;
            // The two walks visit records and groups in the same order; stop rather than read
            // past the slices if they were built from another inventory.
            if (next >= slices.size())
                return;
            // These are raw pointers into the slice's gain vectors, so the slices must outlive
            // their use here and the vectors must not be resized afterwards.
            record.endEqualisers[g] = slices[next].endGains.data();
            record.startEqualisers[g] = slices[next].startGains.data();
            ++next;
        }
    }
}

} // namespace acme
