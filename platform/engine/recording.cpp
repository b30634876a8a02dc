#include "platform/engine/recording.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/whole_file.h"

namespace zelvar::engine {

using VIMOPluginSDK::HostAudioFile;
using VIMOPluginSDK::HostAudioRegion;

namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool isTag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

struct Chunk {
    const uint8_t* tag;
    const uint8_t* data;
    size_t size;
};

// The chunks between begin and end; a chunk claiming more than is left keeps what is there.
std::vector<Chunk> chunksOf(const uint8_t* begin, const uint8_t* end) {
    std::vector<Chunk> chunks;
    const uint8_t* p = begin;
    while (end - p >= 8) {
        const size_t left = static_cast<size_t>(end - p) - 8;
        const size_t size = std::min<size_t>(le32(p + 4), left);
        chunks.push_back({p, p + 8, size});
        p += 8 + size + (size & 1);
        if (p > end)
            break;
    }
    return chunks;
}

struct CuePoint {
    uint32_t start = 0;
    bool region = false;
    uint32_t length = 0;
    std::string label;
};

} // namespace

bool readRecordingRegions(const std::vector<uint8_t>& file, std::vector<HostAudioRegion>& regions,
                          std::string& error) {
    regions.clear();
    if (file.size() < 12 || !isTag(file.data(), "RIFF") || !isTag(file.data() + 8, "WAVE")) {
        error = "not a RIFF WAVE file";
        return false;
    }
    const uint8_t* end = file.data() + file.size();
    std::map<uint32_t, CuePoint> cues;
    const std::vector<Chunk> top = chunksOf(file.data() + 12, end);
    for (const Chunk& c : top) {
        if (!isTag(c.tag, "cue ") || c.size < 4)
            continue;
        const uint32_t n =
            std::min<uint32_t>(le32(c.data), static_cast<uint32_t>((c.size - 4) / 24));
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* point = c.data + 4 + 24 * i;
            cues[le32(point)].start = le32(point + 20); // sample offset
        }
    }
    for (const Chunk& c : top) {
        if (!isTag(c.tag, "LIST") || c.size < 4 || !isTag(c.data, "adtl"))
            continue;
        for (const Chunk& s : chunksOf(c.data + 4, c.data + c.size)) {
            if (s.size < 4)
                continue;
            auto it = cues.find(le32(s.data));
            if (it == cues.end())
                continue;
            if (isTag(s.tag, "labl")) {
                const char* text = reinterpret_cast<const char*>(s.data + 4);
                it->second.label.assign(text, strnlen(text, s.size - 4));
            } else if (isTag(s.tag, "ltxt") && s.size >= 12 && isTag(s.data + 8, "rgn ")) {
                it->second.region = true;
                it->second.length = le32(s.data + 4);
            }
        }
    }
    for (const auto& [id, cue] : cues) {
        if (!cue.region)
            continue;
        HostAudioRegion r;
        r.start = cue.start;
        r.length = cue.length;
        const size_t n = std::min(cue.label.size(), sizeof r.label - 1);
        std::memcpy(r.label, cue.label.data(), n);
        r.label[n] = '\0';
        regions.push_back(r);
    }
    std::stable_sort(
        regions.begin(), regions.end(),
        [](const HostAudioRegion& a, const HostAudioRegion& b) { return a.start < b.start; });
    return true;
}

bool loadRecording(const std::string& path, Recording& out, std::string& error) {
    std::string why, text;
    bool cut = false;
    // A regular file only, opened without waiting on a FIFO; libsndfile reads the same descriptor.
    const int fd = openInputFile(path, why);
    if (fd < 0) {
        error = "cannot open recording " + path + ": " + why;
        return false;
    }
    if (!readAtMost(fd, std::numeric_limits<size_t>::max() - 1, text, cut) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        error = "cannot read recording " + path;
        return false;
    }
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    text = std::string();
    if (!readRecordingRegions(bytes, out.regions, error)) {
        ::close(fd);
        error = "recording " + path + ": " + error;
        return false;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (sf == nullptr) { // libsndfile has closed the descriptor it was handed
        error = "recording " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // No WAVE encoding holds more than a few samples per byte: a larger claim is a damaged header.
    const bool plausible =
        info.channels >= 1 && info.frames >= 0 && info.samplerate > 0 &&
        static_cast<double>(info.frames) * info.channels <= 4.0 * static_cast<double>(bytes.size());
    if (!plausible) {
        sf_close(sf);
        error = "recording " + path + " has no usable audio";
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) *
                                   static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(sf, interleaved.data(), info.frames);
    sf_close(sf);
    out.sampleRate = info.samplerate;
    out.samples.assign(static_cast<size_t>(std::max<sf_count_t>(got, 0)), 0.0f);
    for (size_t f = 0; f < out.samples.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[f * static_cast<size_t>(info.channels) + c];
        out.samples[f] = sum / static_cast<float>(info.channels);
    }
    return true;
}

void RecordingLender::open(HostAudioFile* file) {
    if (file == nullptr)
        return;
    release(file);
    file->ok = 0;
    if (file->path == nullptr) {
        lastError_ = "recording record without a path";
        return;
    }
    auto rec = std::make_unique<Recording>();
    if (!loadRecording(file->path, *rec, lastError_))
        return;
    file->sampleRate = rec->sampleRate;
    file->samples = rec->samples.data();
    file->frameCount = static_cast<int64_t>(rec->samples.size());
    file->regionCount = static_cast<int32_t>(rec->regions.size());
    file->regions = rec->regions.data();
    file->ok = 1;
    lent_[file] = std::move(rec);
}

void RecordingLender::release(HostAudioFile* file) {
    auto it = lent_.find(file);
    if (it == lent_.end())
        return;
    // What the record pointed at is gone: leave no dangling pointers in it.
    file->ok = 0;
    file->samples = nullptr;
    file->regions = nullptr;
    lent_.erase(it);
}

} // namespace zelvar::engine
