// The inventory's "phon" and "diph" records of the voice database.

#include "singer/voice_db_format.h"
#include "singer/wave_segmenter.h"

#include "phonetics/phoneme.h"

#include <algorithm>
#include <cstring>

namespace acme {

// The early return matters for base identifiers, which would otherwise go through the conversion;
// with phoneme codes the cast alone would turn 0xFFFFFFFF into -1.
int32_t readVoiceDbId(uint32_t stored, bool useXsampaIds) {
    if (stored == kAnyPhonemeId)
        return -1;
    return useXsampaIds ? static_cast<int32_t>(stored) : zelvar::ID2xsampa(stored);
}

// The inverse of readVoiceDbId. A file must be read with the same useXsampaIds it was written
// with, or its ids mean other phonemes.
uint32_t writeVoiceDbId(int32_t code, bool useXsampaIds) {
    if (code == -1)
        return kAnyPhonemeId;
    return useXsampaIds ? static_cast<uint32_t>(code) : zelvar::xsampa2ID(code);
}

namespace {

// Copies no more than the smaller of the two sizes, so a larger size is padded with zeros and a
// smaller one cuts off the record's tail.
template <typename Record>
std::vector<unsigned char> recordBytes(const Record& record, size_t size) {
    std::vector<unsigned char> bytes(size, 0);
    std::memcpy(bytes.data(), &record, std::min(size, sizeof record));
    return bytes;
}

} // namespace

// Refuses a missing chunk, one under 56 bytes and a phoneme whose key is already present, so the
// first record of a key wins. Nothing is stored when it returns false.
bool WaveSegmenterCv2::addPhoneme(const unsigned char* chunk, int size, bool useXsampaIds) {
    if (chunk == nullptr || size < kPhonemeMinSize)
        return false;
    VoiceDbPhoneme record{};
    // A 56-byte chunk ends just before the noise field, which then stays 0; bytes beyond the 60 of
    // the record are ignored.
    std::memcpy(&record, chunk, std::min<size_t>(static_cast<size_t>(size), sizeof record));
    const PhonemeKey key{readVoiceDbId(record.id, useXsampaIds), record.alt};
    if (phonemes.count(key) != 0)
        return false;
    PhonemeInfoCv2 info;
    // Without bit 0 the stored formants are ignored and info keeps its initial ones; the noise
    // value is taken either way.
    if (record.flags & 1u) {
        std::copy(record.formants, record.formants + 4, info.formants.formants);
        info.formants.given = 1;
    }
    info.formants.noise = record.noise;
    info.soundKey = PhonemeKey{readVoiceDbId(record.soundId, useXsampaIds), record.soundAlt};
    info.loopStart = record.loopStart;
    info.loopEnd = record.loopEnd;
    // Bit 0 is already used for the formants, hence the shift by i + 1. Flags of 11 (binary 01011)
    // mean formants given and label flags 1, 0, 1, 0.
    for (int i = 0; i < 4; ++i)
        info.labelFlags[i] = (record.flags >> (i + 1)) & 1u;
    phonemes.emplace(key, info);
    return true;
}

// Accepts records from 48 bytes, which end after the times. Unlike addPhoneme it does not look for
// an existing key, and it returns true whatever emplace does.
bool WaveSegmenterCv2::addDiphone(const unsigned char* chunk, int size, bool useXsampaIds) {
    if (chunk == nullptr || size < kDiphoneMinSize)
        return false;
    VoiceDbDiphone record{};
    std::memcpy(&record, chunk, std::min<size_t>(static_cast<size_t>(size), sizeof record));
    const SegmentKey key{{readVoiceDbId(record.firstId, useXsampaIds), record.firstAlt},
                         {readVoiceDbId(record.secondId, useXsampaIds), record.secondAlt}};
    SegmentInfoCv2 info;
    info.sourceKey =
        SegmentKey{{readVoiceDbId(record.sourceFirstId, useXsampaIds), record.sourceFirstAlt},
                   {readVoiceDbId(record.sourceSecondId, useXsampaIds), record.sourceSecondAlt}};
    info.startTime = record.startTime;
    info.endTime = record.endTime;
    // Contexts are taken only when all three are there. In a shorter record the zeroed ids would
    // read as the pause instead of leaving the contexts at their initial values.
    if (size >= kDiphoneContextSize) {
        PhonemeKey* contexts[3] = {&info.leftContext, &info.rightContext, &info.secondRightContext};
        for (int i = 0; i < 3; ++i)
            *contexts[i] = PhonemeKey{readVoiceDbId(record.context[i].id, useXsampaIds),
                                      record.context[i].alt};
    }
    // A 72-byte record has no folder index, so it reads as 0.
    info.pitchFolderIndex = static_cast<int32_t>(record.pitchFolderIndex);
    segments.emplace(key, std::move(info));
    return true;
}

// Appends one full 60-byte record for each phoneme, the form addPhoneme reads back.
void WaveSegmenterCv2::writePhonemes(std::vector<zelvar::RiffWriter>& out,
                                     bool useXsampaIds) const {
    for (const auto& [key, info] : phonemes) {
        VoiceDbPhoneme record{};
        record.id = writeVoiceDbId(key.id, useXsampaIds);
        record.alt = key.alt;
        const uint8_t* label = info.labelFlags;
        // Packs the bits as addPhoneme unpacks them, with label flag i at bit i + 1. The formants
        // are written even when bit 0 is clear, and the reader then skips them.
        record.flags = (info.formants.given ? 1u : 0u) | (label[0] ? 2u : 0u) |
                       (label[1] ? 4u : 0u) | (label[2] ? 8u : 0u) | (label[3] ? 16u : 0u);
        std::copy(info.formants.formants, info.formants.formants + 4, record.formants);
        record.soundId = writeVoiceDbId(info.soundKey.id, useXsampaIds);
        record.soundAlt = info.soundKey.alt;
        record.loopStart = info.loopStart;
        record.loopEnd = info.loopEnd;
        record.noise = info.formants.noise;
        out.emplace_back("phon", recordBytes(record, kPhonemeSize));
    }
}

// Writes the full 76 bytes for every segment, so one loaded from a shorter record is saved with
// its contexts and folder index spelled out.
void WaveSegmenterCv2::writeDiphones(std::vector<zelvar::RiffWriter>& out,
                                     bool useXsampaIds) const {
    for (const auto& [key, info] : segments) {
        VoiceDbDiphone record{};
        record.firstId = writeVoiceDbId(key.first.id, useXsampaIds);
        record.firstAlt = key.first.alt;
        record.secondId = writeVoiceDbId(key.second.id, useXsampaIds);
        record.secondAlt = key.second.alt;
        record.sourceFirstId = writeVoiceDbId(info.sourceKey.first.id, useXsampaIds);
        record.sourceFirstAlt = info.sourceKey.first.alt;
        record.sourceSecondId = writeVoiceDbId(info.sourceKey.second.id, useXsampaIds);
        record.sourceSecondAlt = info.sourceKey.second.alt;
        record.startTime = info.startTime;
        record.endTime = info.endTime;
        // The order left, right, second right has to match the pointer array in addDiphone, or
        // contexts would change places after a save and load.
        const PhonemeKey contexts[3] = {info.leftContext, info.rightContext,
                                        info.secondRightContext};
        for (int i = 0; i < 3; ++i) {
            record.context[i].id = writeVoiceDbId(contexts[i].id, useXsampaIds);
            record.context[i].alt = contexts[i].alt;
        }
        // The cast keeps the bits, so a negative index comes back unchanged through the opposite
        // cast in addDiphone.
        record.pitchFolderIndex = static_cast<uint32_t>(info.pitchFolderIndex);
        out.emplace_back("diph", recordBytes(record, kDiphoneSize));
    }
}

} // namespace acme
