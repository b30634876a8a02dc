#pragma once
// The steps of reading and writing the voice database file that every singer takes alike: opening
// the "ZSWT" form with its "info" record, taking the "data" chunk, and writing the "pfrm" records.
// What each singer makes of the records stays with its own class.

#include "singer/iff_tree.h"
#include "singer/riff_writer.h"
#include "singer/voice_db_format.h"
#include "singer/wave_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace acme {

// Load results, the values the singers' loadSpectrumFile return.
inline constexpr int kVoiceDbLoaded = 1, kVoiceDbBadFormat = 6, kVoiceDbBadRecord = 7,
                     kVoiceDbUnreadable = 8, kVoiceDbNoFile = 11;

// Takes a chunk's bytes and gives them back on every path.
class ChunkBytes {
public:
    ChunkBytes(zelvar::IFFTree& tree, const zelvar::IFFTreeNode* node)
        : tree_(tree), bytes_(tree.GetChunkPtr(node, false)) {}
    ~ChunkBytes() {
        if (bytes_ != nullptr)
            tree_.ReleaseChunkPtr(bytes_);
    }
    ChunkBytes(const ChunkBytes&) = delete;
    ChunkBytes& operator=(const ChunkBytes&) = delete;
    const unsigned char* get() const { return bytes_; }

private:
    zelvar::IFFTree& tree_;
    const unsigned char* bytes_;
};

// What openVoiceDbForm found.
struct VoiceDbHeader {
    const zelvar::IFFTreeNode* form = nullptr; // the "RIFF(ZSWT)" form
    VoiceDbInfo info{};    // the "info" record; a shorter record leaves its tail at 0
    uint64_t infoSize = 0; // the "info" chunk's own size: which fields it holds
    bool floatFrames = false;
};

// Parses the file at path into tree (made over that path) and reads its "info" record and magic.
int openVoiceDbForm(zelvar::IFFTree& tree, const std::string& path, VoiceDbHeader& header);

// Takes the form's "data" chunk as waveData: a view into the tree's mapping, its pages made
// present now (rendering reads them), or a copy when the file was not mapped.
int loadVoiceDbWaveData(zelvar::IFFTree& tree, const zelvar::IFFTreeNode& form,
                        WaveBytes& waveData);

// The LPC noise filter of a "pfrm" record whose chunk holds size bytes: none (silent) when the
// chunk ends before the filter, and never more coefficients than the chunk holds after them.
template <class Lpc> Lpc voiceDbFrameLpc(const VoiceDbFrame& record, int size) {
    Lpc lpc;
    if (size >= 40) {
        lpc.gain = record.lpcGain;
        const int32_t count = static_cast<int32_t>(record.coefficientCount);
        const int taken = std::min({count, 32, size - 40});
        for (int i = 0; i < taken; ++i)
            lpc.coefficients[i] = record.coefficients[i];
    }
    return lpc;
}

// Appends a "pfrm" record for each frame (time, dataOffset, pitch, noiseLimit), with the frame's
// LPC noise filter (gain, coefficients) when withLpc; a frame without one gets a silent filter.
template <class Wave, class Lpc>
void appendVoiceDbFrames(std::vector<zelvar::RiffWriter>& children, const std::vector<Wave>& frames,
                         const std::vector<Lpc>& lpcData, uint32_t waveDataSize, bool withLpc) {
    const int frameSize = withLpc ? kFrameLpcSize : kFrameSize;
    for (size_t i = 0; i < frames.size(); ++i) {
        VoiceDbFrame record{};
        record.time = frames[i].time;
        record.dataOffset = static_cast<uint32_t>(frames[i].dataOffset);
        record.waveDataSize = waveDataSize;
        record.pitch = frames[i].pitch;
        record.noiseLimit = frames[i].noiseLimit;
        if (withLpc) {
            const Lpc lpc = i < lpcData.size() ? lpcData[i] : Lpc{};
            record.lpcGain = lpc.gain;
            record.coefficientCount = 32;
            std::memcpy(record.coefficients, lpc.coefficients, 32);
        }
        std::vector<unsigned char> bytes(static_cast<size_t>(frameSize));
        std::memcpy(bytes.data(), &record, bytes.size());
        children.emplace_back("pfrm", std::move(bytes));
    }
}

} // namespace acme
