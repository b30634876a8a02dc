// Loading and saving the voice database file.

#include "cantovox/spectral_analysis.h"

#include "singer/voice_db_file.h"
#include "singer/voice_db_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace acme {

namespace {

// Frames larger than this many values are not a voice this singer made.
constexpr int32_t kMaxWaveDataSize = 1 << 20;
} // namespace

// loadSpectrumFile hands the results of the shared file helpers on unchanged and compares them
// with its own kLoaded, so both sets of codes must have equal values.
static_assert(SpectralAnalysis::kLoaded == kVoiceDbLoaded &&
              SpectralAnalysis::kBadFormat == kVoiceDbBadFormat &&
              SpectralAnalysis::kBadRecord == kVoiceDbBadRecord &&
              SpectralAnalysis::kUnreadable == kVoiceDbUnreadable &&
              SpectralAnalysis::kNoFile == kVoiceDbNoFile);

size_t SpectralAnalysis::frameBytes() const {
    const size_t values = static_cast<size_t>(std::max(waveDataSize, 0));
    // An 8-bit frame takes one byte per value plus a four-byte scale for each block of 32: 512
    // values need 512 + 16 * 4 = 576 bytes, and 2048 as floats.
    return floatFrames ? values * 4 : values + values / 32 * 4;
}

bool SpectralAnalysis::addWave(const unsigned char* chunk, int length) {
    if (chunk == nullptr || length < kFrameSize)
        return false;
    // With LPC noise on, filters and frames are found by the same index, so both lists must have
    // grown in step before another pair is added.
    if (lpcNoise != 0 && lpcData.size() != frames.size())
        return false;
    VoiceDbFrame record{};
    // The copy stops at the shorter of chunk and record: a short chunk leaves the zeros of the
    // tail in place, and extra bytes at the end of a long one are not copied.
    std::memcpy(&record, chunk, std::min(static_cast<size_t>(length), sizeof record));
    const auto size = static_cast<int32_t>(record.waveDataSize);
    if (frames.empty()) {
        // The first frame fixes the size for the whole database. It must be a multiple of 32
        // because the 8-bit form scales its values in blocks of 32, and a negative size fails the
        // lower bound.
        if (size < 32 || size % 32 != 0 || size > kMaxWaveDataSize)
            return false;
        waveDataSize = size;
    } else if (size != waveDataSize) {
        return false;
    }
    SpectralWave frame;
    frame.time = record.time;
    frame.dataOffset = static_cast<int32_t>(record.dataOffset);
    frame.pitch = record.pitch;
    frame.noiseLimit = record.noiseLimit;
    frames.push_back(frame);
    if (lpcNoise != 0)
        lpcData.push_back(voiceDbFrameLpc<SpectralLpcData>(record, length));
    return true;
}

bool SpectralAnalysis::framesFitWaveData() const {
    if (frames.empty())
        return true;
    if (lpcNoise != 0 && lpcData.size() != frames.size())
        return false;
    // Sixty-four bits keep the sum below from wrapping: an offset of up to 2^31 - 1 floats is
    // nearly 2^33 bytes.
    const uint64_t bytes = frameBytes();
    // Starting at minus infinity lets the first frame have any finite time. Equal neighbouring
    // times pass; a step backwards does not.
    double previous = -INFINITY;
    for (const SpectralWave& frame : frames) {
        if (frame.dataOffset < 0)
            return false;
        // Offsets of float frames count floats, so 512 means byte 2048; those of 8-bit frames are
        // bytes already.
        const uint64_t offset = floatFrames ? uint64_t(frame.dataOffset) * 4 : frame.dataOffset;
        // An 8-bit frame's block scales are floats and must lie on a float boundary.
        if (offset % 4 != 0 || offset + bytes > waveData.size())
            return false;
        if (!std::isfinite(frame.time) || frame.time < previous)
            return false;
        previous = frame.time;
        if (!std::isfinite(frame.pitch) || !(frame.pitch > 0.0f) ||
            !std::isfinite(frame.noiseLimit))
            return false;
    }
    return true;
}

// Searches settings, phonemes, diphones, frame records and wave data in that order. Each later
// step runs while where is still empty, so the name returned is that of the first value found.
std::string SpectralAnalysis::nonFiniteValue() const {
    std::string where = nonFiniteSetting({{"startMargin", startMargin},
                                          {"startFade", startFade},
                                          {"loopMargin", loopMargin},
                                          {"loopFade", loopFade},
                                          {"formantFade", formantFade},
                                          {"eqFade", eqFade},
                                          {"crossfadeShape", crossfadeShape},
                                          {"windowSquarify", windowSquarify},
                                          {"spliceGainMax", spliceGainMax},
                                          {"spliceGainMin", spliceGainMin},
                                          {"voiceSampleRate", voiceSampleRate}});
    for (auto p = segmenter.phonemes.begin(); where.empty() && p != segmenter.phonemes.end(); ++p)
        where = nonFinitePhonemeValue(p->first, p->second.formants, p->second.loopStart,
                                      p->second.loopEnd);
    for (auto d = segmenter.diphones.begin(); where.empty() && d != segmenter.diphones.end(); ++d)
        where = nonFiniteDiphoneValue(d->first, d->second.start, d->second.end);
    for (size_t i = 0; where.empty() && i < frames.size(); ++i)
        where = nonFiniteFrameValue(i, frames[i].time, frames[i].pitch, frames[i].noiseLimit,
                                    i < lpcData.size() ? &lpcData[i].gain : nullptr);
    if (where.empty())
        where = nonFiniteFrameData(waveData, frames, floatFrames != 0,
                                   static_cast<uint64_t>(std::max(waveDataSize, 0)));
    return where;
}

// Fills the members as it reads and rolls nothing back, so after a result other than kLoaded the
// object may hold part of a voice and should not be played.
int SpectralAnalysis::loadSpectrumFile(const std::string& path) {
    refusedValue.clear();
    zelvar::IFFTree tree(path, nullptr);
    VoiceDbHeader header;
    if (const int opened = openVoiceDbForm(tree, path, header); opened != kLoaded)
        return opened;
    const zelvar::IFFTreeNode* form = header.form;
    {
        const VoiceDbInfo& info = header.info;
        const uint64_t size = header.infoSize;
        floatFrames = header.floatFrames ? 1 : 0;
        // Room for the frames the file says it holds, as far as the file could hold them (each
        // takes a record of at least 40 bytes with its header).
        frames.reserve(frames.size() + static_cast<size_t>(std::min<uint64_t>(
                                           info.frameCount, tree.dataSize() / 40)));

        // Each group of settings is taken when the info chunk is long enough to contain it;
        // otherwise the members keep their values. A 112-byte chunk sets everything up to
        // useXsampaIds and leaves spliceGainMax, lpcNoise and the sample rate alone.
        if (size >= 88) {
            startMargin = info.startMargin;
            startFade = info.startFade;
            loopMargin = info.loopMargin;
            loopFade = info.loopFade;
            formantFade = info.formantFade;
            waveInterpolationMode = info.interpolationMode;
            noisyWaveInterpolationMode = info.noiseInterpolationMode;
            noiseCalcMode = static_cast<int32_t>(info.noiseCalcMode);
            crossfadeShape = info.crossfadeShape;
        }
        if (size >= 108) {
            // The field called reserved88 carries the EQ fade; saveSpectrumFile writes it to the
            // same place.
            eqFade = info.reserved88;
            spliceMode = info.spliceMode;
            lenghtMode = info.lenghtMode;
            windowSquarify = info.windowSquarify;
        }
        if (size >= 112)
            useXsampaIds = info.useXsampaIds != 0 ? 1 : 0;
        if (size >= 128) {
            spliceGainMax = info.spliceGainMax;
            spliceGainMin = info.spliceGainMin;
            lpcNoise = info.lpcNoise;
            voiceSampleRate = info.voiceSampleRate;
        }
        if (size >= 132)
            lowestNoiseHarmonic = static_cast<int32_t>(info.lowestNoiseHarmonic);
    }

    // The settings have to be in place before this loop: useXsampaIds goes into each phoneme and
    // diphone read, and lpcNoise decides whether addWave keeps a filter with the frame.
    for (const auto& node : form->children) {
        const std::string& id = node->name;
        const bool phoneme = id == "phon", diphone = id == "diph";
        if (!phoneme && !diphone && id != "pfrm" && id != "wave")
            continue; // "info", "data", pitch groups and unknown chunks
        // The record readers take the length as an int, so a larger chunk is refused before the
        // cast could change its size.
        if (node->size > static_cast<uint64_t>(INT_MAX))
            return kBadRecord;
        ChunkBytes chunk(tree, node.get());
        if (chunk.get() == nullptr)
            return kUnreadable;
        const int size = static_cast<int>(node->size);
        // The last case serves both "pfrm" and "wave", the two ids left after the test above.
        const bool accepted = phoneme   ? segmenter.addPhoneme(chunk.get(), size, useXsampaIds)
                              : diphone ? segmenter.addDiphone(chunk.get(), size, useXsampaIds)
                                        : addWave(chunk.get(), size);
        if (!accepted)
            return kBadRecord;
    }

    // Runs after the loop, once the file's phonemes and diphones have all been added.
    segmenter.createFallbackMap();

    if (const int loaded = loadVoiceDbWaveData(tree, *form, waveData); loaded != kLoaded)
        return loaded;
    // A value that is not a finite number would reach the output as full scale.
    refusedValue = nonFiniteValue();
    // Tested before framesFitWaveData, which also refuses a pitch that is not finite but would
    // leave refusedValue empty, so the caller could not name the bad value.
    if (!refusedValue.empty())
        return kBadRecord;
    // The player reads frames without further checks: each must lie inside the wave data.
    if (!framesFitWaveData())
        return kBadRecord;
    return kLoaded;
}

// Builds the form as a list of chunks: info, phonemes, diphones, frames, then the wave data. The
// settings go out through the same info fields that loadSpectrumFile reads, so a setting added to
// one must be added to the other.
bool SpectralAnalysis::saveSpectrumFile(const std::string& path) const {
    zelvar::RiffWriter form = zelvar::RiffWriter::list("RIFF", "ZSWT");

    VoiceDbInfo info{};
    std::memcpy(info.magic, floatFrames ? kMagicFloat : kMagic8Bit, 16);
    info.phonemeCount = static_cast<uint32_t>(segmenter.phonemes.size());
    info.diphoneCount = static_cast<uint32_t>(segmenter.diphones.size());
    info.frameCount = static_cast<uint32_t>(frames.size());
    info.startMargin = startMargin;
    info.startFade = startFade;
    info.loopMargin = loopMargin;
    info.loopFade = loopFade;
    info.formantFade = formantFade;
    info.interpolationMode = waveInterpolationMode;
    info.noiseInterpolationMode = noisyWaveInterpolationMode;
    info.noiseCalcMode = static_cast<uint32_t>(noiseCalcMode);
    info.crossfadeShape = crossfadeShape;
    info.reserved88 = eqFade;
    info.spliceMode = spliceMode;
    info.lenghtMode = lenghtMode;
    info.windowSquarify = windowSquarify;
    info.useXsampaIds = useXsampaIds != 0 ? 1 : 0;
    info.spliceGainMax = spliceGainMax;
    info.spliceGainMin = spliceGainMin;
    info.lpcNoise = lpcNoise;
    info.voiceSampleRate = voiceSampleRate;
    info.lowestNoiseHarmonic = static_cast<uint32_t>(lowestNoiseHarmonic);
    {
        // Writes the leading part of the struct as the chunk. The copy reads that many bytes from
        // info, so the constant must not be larger than the struct.
        std::vector<unsigned char> bytes(kInfoSizeFirstGeneration);
        std::memcpy(bytes.data(), &info, bytes.size());
        form.children.emplace_back("info", std::move(bytes));
    }

    segmenter.writePhonemes(form.children, useXsampaIds != 0);
    segmenter.writeDiphones(form.children, useXsampaIds != 0);

    // The filters are matched to the frames by index, so with lpcNoise set lpcData should hold one
    // entry per frame; a reload refuses any other count.
    appendVoiceDbFrames(form.children, frames, lpcData, static_cast<uint32_t>(waveDataSize),
                        lpcNoise != 0);
    form.children.emplace_back("data", waveData.toVector());
    return form.writeFile(path);
}

} // namespace acme
