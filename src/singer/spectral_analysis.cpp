// Loading and saving a voice database file.

#include "singer/spectral_analysis.h"

#include "singer/voice_db_file.h"
#include "singer/voice_db_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

namespace acme {

// loadSpectrumFile hands on the results of openVoiceDbForm and loadVoiceDbWaveData unchanged and
// compares them with kLoaded, so the class's codes and the shared ones must have equal values.
static_assert(SpectralAnalysisCv2::kLoaded == kVoiceDbLoaded &&
              SpectralAnalysisCv2::kBadFormat == kVoiceDbBadFormat &&
              SpectralAnalysisCv2::kBadRecord == kVoiceDbBadRecord &&
              SpectralAnalysisCv2::kUnreadable == kVoiceDbUnreadable &&
              SpectralAnalysisCv2::kNoFile == kVoiceDbNoFile);

size_t SpectralAnalysisCv2::frameBytes() const {
    // Float frames take four bytes per value; the others take one byte per value plus four for
    // each block of 32. A waveDataSize of 64 thus gives 256 or 64 + 8 = 72 bytes.
    return floatFrames ? size_t{waveDataSize} * 4 : size_t{waveDataSize} + waveDataSize / 32 * 4;
}

// Takes one frame record, without looking at the wave data it points to; framesFitWaveData checks
// that once the data is loaded. A refused chunk leaves the frame list as it was.
bool SpectralAnalysisCv2::addWave(const unsigned char* chunk, int size) {
    if (chunk == nullptr || size < kFrameSize)
        return false;
    // The record starts zeroed and the copy is bounded by both sizes, so fields beyond the end of
    // a short chunk read as 0 and extra bytes of a long one are ignored.
    VoiceDbFrame record{};
    std::memcpy(&record, chunk, std::min<size_t>(static_cast<size_t>(size), sizeof record));
    // The first frame fixes the size for the whole voice, because frameBytes has a single value
    // for all frames; a later frame with another size is refused.
    if (frames.empty())
        waveDataSize = record.waveDataSize;
    else if (record.waveDataSize != waveDataSize)
        return false;
    SpectralWaveCv2 frame;
    frame.time = record.time;
    frame.dataOffset = record.dataOffset;
    frame.pitch = record.pitch;
    frame.noiseLimit = record.noiseLimit;
    frames.push_back(frame);
    // lpcData runs parallel to frames, entry i belonging to frame i. That makes lpcNoise a setting
    // that must be known before the first frame is added.
    if (lpcNoise != 0)
        lpcData.push_back(voiceDbFrameLpc<SpectralLpcDataCv2>(record, size));
    return true;
}

// Holds the conditions under which a frame can be read without a bounds test. A voice without
// frames passes, whatever its waveDataSize.
bool SpectralAnalysisCv2::framesFitWaveData() const {
    if (frames.empty())
        return true;
    // This comes before frameBytes is used: a size that is no multiple of 32 would lose its last
    // partial block in the division there.
    if (waveDataSize < 32 || waveDataSize % 32 != 0 || waveDataSize > kMaxWaveDataBytes)
        return false;
    if (lpcNoise != 0 && lpcData.size() != frames.size())
        return false;
    const uint64_t bytes = frameBytes();
    // dataOffset counts floats in a float file and bytes otherwise. With a waveDataSize of 64,
    // offset 64 needs 64 * 4 + 256 = 512 bytes of float data but only 64 + 72 = 136 bytes in the
    // other format. The sum is done in 64 bits so that a large offset cannot wrap round and pass.
    const uint64_t unit = floatFrames ? 4 : 1;
    // Starting at minus infinity lets the first frame have any finite time. Equal times are
    // accepted, only a step backwards is refused.
    double previous = -INFINITY;
    for (const auto& frame : frames) {
        if (!std::isfinite(frame.time) || frame.time < previous)
            return false;
        previous = frame.time;
        // Written as a negated comparison so that NaN fails along with zero and negative pitches.
        if (!(frame.pitch > 0.0f) || !std::isfinite(frame.pitch))
            return false;
        if (uint64_t{frame.dataOffset} * unit + bytes > waveData.size())
            return false;
    }
    return true;
}

// Returns a description of the first value found that is not finite, or an empty string when there
// is none. Each later group is searched only while where is still empty, so the first find is the
// one reported.
std::string SpectralAnalysisCv2::nonFiniteValue() const {
    // The crossfade shape and the field at byte 88 are only kept for saving: never read here.
    std::string where = nonFiniteSetting({{"startMargin", startMargin},
                                          {"startFade", startFade},
                                          {"loopMargin", loopMargin},
                                          {"loopFade", loopFade},
                                          {"formantFade", formantFade},
                                          {"windowSquarify", windowSquarify},
                                          {"windowKeytrack", windowKeytrack},
                                          {"spliceGainMax", spliceGainMax},
                                          {"spliceGainMin", spliceGainMin},
                                          {"voiceSampleRate", voiceSampleRate}});
    for (auto p = segmenter.phonemes.begin(); where.empty() && p != segmenter.phonemes.end(); ++p)
        where = nonFinitePhonemeValue(p->first, p->second.formants, p->second.loopStart,
                                      p->second.loopEnd);
    for (auto s = segmenter.segments.begin(); where.empty() && s != segmenter.segments.end(); ++s)
        where = nonFiniteDiphoneValue(s->first, s->second.startTime, s->second.endTime);
    // loadSpectrumFile calls this before framesFitWaveData has compared the two list lengths, so a
    // frame without an lpcData entry passes null for its gain.
    for (size_t i = 0; where.empty() && i < frames.size(); ++i)
        where = nonFiniteFrameValue(i, frames[i].time, frames[i].pitch, frames[i].noiseLimit,
                                    i < lpcData.size() ? &lpcData[i].gain : nullptr);
    if (where.empty())
        where = nonFiniteFrameData(waveData, frames, floatFrames, waveDataSize);
    return where;
}

// Settings come first, then the chunks in file order, then the wave data, and last the checks that
// need all of them. Frames are appended to those already held, and a failed load keeps what it had
// read up to that point.
int SpectralAnalysisCv2::loadSpectrumFile(const std::string& path) {
    refusedValue.clear();
    zelvar::IFFTree tree(path, nullptr);
    VoiceDbHeader header;
    if (const int opened = openVoiceDbForm(tree, path, header); opened != kLoaded)
        return opened;
    const zelvar::IFFTreeNode* list = header.form;
    {
        const VoiceDbInfo& info = header.info;
        const uint64_t size = header.infoSize;
        floatFrames = header.floatFrames;

        const int32_t frameCount = static_cast<int32_t>(info.frameCount);
        // The stored count is unsigned, so a count of 2^31 or more shows up here as negative.
        if (frameCount < 0)
            return kUnreadable;
        // Every frame needs a record of at least 40 file bytes, so the count is only believed
        // as far as the file can hold.
        try {
            // This only reserves room: a count of 1000000 in a tree of 4000 bytes reserves 100
            // entries. The real number of frames comes from the chunks read below.
            frames.reserve(frames.size() + static_cast<size_t>(std::min<uint64_t>(
                                               uint64_t(frameCount), tree.dataSize() / 40)));
        } catch (const std::exception&) {
            return kUnreadable;
        }

        // Each group of settings is taken only if the info chunk is long enough to hold it;
        // otherwise the members keep their values. A chunk of 112 bytes sets everything up to
        // useXsampaIds but leaves the splice gains and lpcNoise alone. All this has to precede the
        // chunk loop, which uses useXsampaIds and lpcNoise.
        if (size >= 88) {
            startMargin = info.startMargin;
            startFade = info.startFade;
            loopMargin = info.loopMargin;
            loopFade = info.loopFade;
            formantFade = info.formantFade;
            interpolationMode = info.interpolationMode;
            noiseInterpolationMode = info.noiseInterpolationMode;
            noiseCalcMode = info.noiseCalcMode;
            crossfadeShape = info.crossfadeShape;
        }
        if (size >= 108) {
            reserved88 = info.reserved88;
            spliceMode = info.spliceMode;
            lenghtMode = info.lenghtMode;
            windowSquarify = info.windowSquarify;
        }
        if (size >= 112)
            useXsampaIds = info.useXsampaIds != 0;
        if (size >= 128) {
            spliceGainMax = info.spliceGainMax;
            spliceGainMin = info.spliceGainMin;
            lpcNoise = info.lpcNoise;
            voiceSampleRate = info.voiceSampleRate;
        }
        if (size >= 132)
            lowestNoiseHarmonic = info.lowestNoiseHarmonic;
        if (size >= 136)
            formantMode = info.formantMode;
        if (size >= 140)
            windowKeytrack = info.windowKeytrack;
        // Only the exact value 1 turns the switch on, and no value turns it off.
        if (size >= 144 && info.pitchGroupSwitch == 1)
            segmenter.pitchGroupSwitch = true;
    }

    std::vector<const zelvar::IFFTreeNode*> children;
    for (const auto& child : list->children)
        children.push_back(child.get());
    for (const zelvar::IFFTreeNode* child : children) {
        const std::string& id = child->name;
        const bool known =
            id == "phon" || id == "diph" || id == "pfrm" || id == "wave" || id == "pgrp";
        // Chunks with other names are skipped without an error, so a file may carry additional
        // ones.
        if (!known)
            continue;
        // The add methods take the size as an int, so a larger chunk is refused before the cast
        // below.
        if (child->size > static_cast<uint64_t>(INT_MAX))
            return kBadRecord;
        ChunkBytes chunk(tree, child);
        if (chunk.get() == nullptr)
            return kUnreadable;
        const int size = static_cast<int>(child->size);
        bool accepted = false;
        if (id == "phon")
            accepted = segmenter.addPhoneme(chunk.get(), size, useXsampaIds);
        else if (id == "diph")
            accepted = segmenter.addDiphone(chunk.get(), size, useXsampaIds);
        else if (id == "pgrp")
            accepted = segmenter.pitchSelector.addPitchGroup(chunk.get(), size);
        else
            accepted = addWave(chunk.get(), size);
        if (!accepted)
            return kBadRecord;
    }

    // This waits until the loop has added all the phonemes, since the chunks may come in any
    // order.
    segmenter.createFallbackMap();
    // The default group starts at key 0 with folders 0, so it serves every note. Saving such a
    // voice writes this group out as a chunk of its own.
    if (segmenter.pitchSelector.groups.empty())
        segmenter.pitchSelector.groups.push_back(PitchGroupCv2{0, 0, 0});

    if (const int loaded = loadVoiceDbWaveData(tree, *list, waveData); loaded != kLoaded)
        return loaded;
    // A value that is not a finite number would reach the output as full scale.
    refusedValue = nonFiniteValue();
    // Both refusals from here on return kBadFormat; a non-empty refusedValue marks the one caused
    // by a value that is not finite.
    if (!refusedValue.empty())
        return kBadFormat;
    // Frames are read at render time without further checks: every one must lie inside the
    // wave data, with a usable size, pitch and time order.
    if (!framesFitWaveData())
        return kBadFormat;
    return kLoaded;
}

// Builds the whole chunk tree in memory and writes it at the end, so the file at path is not
// touched while the tree is being put together.
bool SpectralAnalysisCv2::saveSpectrumFile(const std::string& path) const {
    zelvar::RiffWriter root = zelvar::RiffWriter::list("RIFF", "ZSWT");

    VoiceDbInfo info{};
    // The magic records which frame layout the wave data has, and it must agree with floatFrames
    // because loading derives frame sizes and offsets from that flag.
    std::memcpy(info.magic, floatFrames ? kMagicFloat : kMagic8Bit, 16);
    // The counts are taken from the containers at this moment, not from what a loaded file once
    // stated.
    info.phonemeCount = static_cast<uint32_t>(segmenter.phonemes.size());
    info.diphoneCount = static_cast<uint32_t>(segmenter.segments.size());
    info.frameCount = static_cast<uint32_t>(frames.size());
    info.startMargin = startMargin;
    info.startFade = startFade;
    info.loopMargin = loopMargin;
    info.loopFade = loopFade;
    info.formantFade = formantFade;
    info.interpolationMode = interpolationMode;
    info.noiseInterpolationMode = noiseInterpolationMode;
    info.noiseCalcMode = noiseCalcMode;
    info.crossfadeShape = crossfadeShape;
    info.reserved88 = reserved88;
    info.spliceMode = spliceMode;
    info.lenghtMode = lenghtMode;
    info.windowSquarify = windowSquarify;
    info.useXsampaIds = useXsampaIds ? 1 : 0;
    info.spliceGainMax = spliceGainMax;
    info.spliceGainMin = spliceGainMin;
    info.lpcNoise = lpcNoise;
    info.voiceSampleRate = voiceSampleRate;
    info.lowestNoiseHarmonic = lowestNoiseHarmonic;
    info.formantMode = formantMode;
    info.windowKeytrack = windowKeytrack;
    info.pitchGroupSwitch = segmenter.pitchGroupSwitch ? 1 : 0;
    {
        std::vector<unsigned char> bytes(kInfoSize);
        std::memcpy(bytes.data(), &info, kInfoSize);
        root.children.emplace_back("info", std::move(bytes));
    }

    // The flag passed here must be the one stored in info above, since loading hands that stored
    // flag to addPhoneme and addDiphone to read these chunks.
    segmenter.writePhonemes(root.children, useXsampaIds);
    segmenter.writeDiphones(root.children, useXsampaIds);
    segmenter.pitchSelector.savePitchGroups(root.children);

    appendVoiceDbFrames(root.children, frames, lpcData, waveDataSize, lpcNoise != 0);
    root.children.emplace_back("data", waveData.toVector());
    return root.writeFile(path);
}

} // namespace acme
