// The inventory's "phon" and "diph" records of the voice database file.

#include "cantovox/wave_segmenter.h"

#include "singer/voice_db_format.h"

#include <algorithm>
#include <cstring>

namespace acme {

namespace {

// A record read by copying the chunk over a zeroed record: a shorter chunk leaves its tail 0.
template <typename Record> Record readRecord(const unsigned char* data, int size) {
    Record record{};
    std::memcpy(&record, data, std::min(static_cast<size_t>(size), sizeof record));
    return record;
}

template <typename Record> std::vector<unsigned char> recordBytes(const Record& record, int size) {
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof record));
    return bytes;
}

PhonemeKey readKey(uint32_t id, int32_t subtype, bool useXsampaIds) {
    return PhonemeKey{readVoiceDbId(id, useXsampaIds), subtype};
}

} // namespace

bool WaveSegmenter::addPhoneme(const unsigned char* data, int size, bool useXsampaIds) {
    if (data == nullptr || size < kPhonemeMinSize)
        return false;
    const auto record = readRecord<VoiceDbPhoneme>(data, size);
    const PhonemeKey key = readKey(record.id, record.alt, useXsampaIds);
    PhonemeInfo info;
    if (record.flags & 1u) {
        std::copy(record.formants, record.formants + 4, info.formants.formants);
        info.formants.given = 1;
    }
    info.randomLoopStart = (record.flags >> 1) & 1u;
    info.noLoopFades = (record.flags >> 2) & 1u;
    info.fadeOut = (record.flags >> 3) & 1u;
    info.pingPong = (record.flags >> 4) & 1u;
    info.substitute = readKey(record.soundId, record.soundAlt, useXsampaIds);
    info.loopStart = record.loopStart;
    info.loopEnd = record.loopEnd;
    if (size >= kPhonemeSize)
        info.formants.noise = record.noise;
    return insertPhoneme(key, info, "loadSpectrumFile", nullptr);
}

bool WaveSegmenter::addDiphone(const unsigned char* data, int size, bool useXsampaIds) {
    if (data == nullptr || size < kDiphoneMinSize)
        return false;
    const auto record = readRecord<VoiceDbDiphone>(data, size);
    const SegmentKey key{readKey(record.firstId, record.firstAlt, useXsampaIds),
                         readKey(record.secondId, record.secondAlt, useXsampaIds)};
    SegmentInfo info;
    info.source = SegmentKey{readKey(record.sourceFirstId, record.sourceFirstAlt, useXsampaIds),
                             readKey(record.sourceSecondId, record.sourceSecondAlt, useXsampaIds)};
    info.start = record.startTime;
    info.end = record.endTime;
    if (size >= kDiphoneContextSize) {
        const auto& c = record.context;
        info.context.left = readKey(c[0].id, c[0].alt, useXsampaIds);
        info.context.right = readKey(c[1].id, c[1].alt, useXsampaIds);
        info.context.secondRight = readKey(c[2].id, c[2].alt, useXsampaIds);
    }
    diphones.emplace(key, info); // after the entries of an equal key
    return true;
}

void WaveSegmenter::writePhonemes(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const {
    for (const auto& [key, info] : phonemes) {
        VoiceDbPhoneme record{};
        record.id = writeVoiceDbId(key.id, useXsampaIds);
        record.alt = key.alt;
        record.flags = (info.formants.given ? 1u : 0u) | (info.randomLoopStart ? 2u : 0u) |
                       (info.noLoopFades ? 4u : 0u) | (info.fadeOut ? 8u : 0u) |
                       (info.pingPong ? 16u : 0u);
        std::copy(info.formants.formants, info.formants.formants + 4, record.formants);
        record.soundId = writeVoiceDbId(info.substitute.id, useXsampaIds);
        record.soundAlt = info.substitute.alt;
        record.loopStart = info.loopStart;
        record.loopEnd = info.loopEnd;
        record.noise = info.formants.noise;
        out.emplace_back("phon", recordBytes(record, kPhonemeSize));
    }
}

void WaveSegmenter::writeDiphones(std::vector<zelvar::RiffWriter>& out, bool useXsampaIds) const {
    for (const auto& [key, info] : diphones) {
        VoiceDbDiphone record{};
        record.firstId = writeVoiceDbId(key.first.id, useXsampaIds);
        record.firstAlt = key.first.alt;
        record.secondId = writeVoiceDbId(key.second.id, useXsampaIds);
        record.secondAlt = key.second.alt;
        record.sourceFirstId = writeVoiceDbId(info.source.first.id, useXsampaIds);
        record.sourceFirstAlt = info.source.first.alt;
        record.sourceSecondId = writeVoiceDbId(info.source.second.id, useXsampaIds);
        record.sourceSecondAlt = info.source.second.alt;
        record.startTime = info.start;
        record.endTime = info.end;
        const PhonemeKey contexts[3] = {info.context.left, info.context.right,
                                        info.context.secondRight};
        for (int i = 0; i < 3; ++i) {
            record.context[i].id = writeVoiceDbId(contexts[i].id, useXsampaIds);
            record.context[i].alt = contexts[i].alt;
        }
        out.emplace_back("diph", recordBytes(record, kDiphoneSizeFirstGeneration));
    }
}

} // namespace acme
