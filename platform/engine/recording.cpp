#include "platform/engine/recording.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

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

// A chunk's tag as text: printable characters as they are, others in hexadecimal.
std::string tagText(const uint8_t* tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        static const char kHex[] = "0123456789abcdef";
        if (tag[i] >= 0x20 && tag[i] < 0x7f)
            text += static_cast<char>(tag[i]);
        else
            text += std::string("\\x") + kHex[tag[i] >> 4] + kHex[tag[i] & 15];
    }
    return text;
}

// Why the chunk list of a RIFF WAVE image is not handed to libsndfile, or "" when it may be.
// libsndfile walks the chunks of whatever it is given, and it reads the body of a second format
// chunk as further chunks, where a damaged one sends it into a loop that never ends. So every
// chunk must lie inside the file (the pad byte of the last one may be missing), and the format
// and sample chunks must be there once each, the fact chunk at most once.
std::string chunkListProblem(const std::vector<uint8_t>& file) {
    const uint8_t* p = file.data() + 12;
    const uint8_t* end = file.data() + file.size();
    int formats = 0, samples = 0, facts = 0;
    while (end - p >= 8) {
        const size_t left = static_cast<size_t>(end - p) - 8;
        const uint32_t size = le32(p + 4);
        if (size > left) {
            return "its \"" + tagText(p) + "\" chunk claims " + std::to_string(size) +
                   " bytes where the file has " + std::to_string(left) + " left";
        }
        formats += isTag(p, "fmt ");
        samples += isTag(p, "data");
        facts += isTag(p, "fact");
        p += 8 + size + std::min<size_t>(size & 1, left - size);
    }
    if (formats != 1)
        return formats == 0 ? "it has no format chunk" : "it has more than one format chunk";
    if (samples != 1)
        return samples == 0 ? "it has no sample chunk" : "it has more than one sample chunk";
    if (facts > 1)
        return "it has more than one fact chunk";
    return "";
}

// Leaves the file as libsndfile is to see it: the RIFF WAVE header with only the format, fact and
// sample chunks. libsndfile also parses the other chunks, and some damaged LIST chunks send it
// into a loop that never ends; the regions are read by readRecordingRegions instead. The chunks
// move forward in place: a recording may be gigabytes, and is decoded on several threads at once.
void keepAudioChunksOnly(std::vector<uint8_t>& file) {
    struct Kept {
        size_t at; // of the chunk's tag
        size_t size;
    };
    std::vector<Kept> kept;
    size_t total = 12;
    for (const Chunk& c : chunksOf(file.data() + 12, file.data() + file.size())) {
        if (isTag(c.tag, "fmt ") || isTag(c.tag, "fact") || isTag(c.tag, "data")) {
            kept.push_back({static_cast<size_t>(c.tag - file.data()), c.size});
            total += 8 + c.size + (c.size & 1);
        }
    }
    // Room for the pad byte the last chunk may lack; every other chunk only moves forward.
    if (total > file.size())
        file.resize(total);
    size_t to = 12;
    for (const Kept& k : kept) {
        std::memmove(file.data() + to, file.data() + k.at, 4);
        for (int i = 0; i < 4; ++i)
            file[to + 4 + i] = static_cast<uint8_t>(k.size >> (8 * i));
        std::memmove(file.data() + to + 8, file.data() + k.at + 8, k.size);
        to += 8 + k.size;
        if (k.size & 1)
            file[to++] = 0;
    }
    file.resize(to);
    const uint32_t riffSize =
        static_cast<uint32_t>(std::min<size_t>(to - 8, std::numeric_limits<uint32_t>::max()));
    for (int i = 0; i < 4; ++i)
        file[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
}

// libsndfile reading from bytes in memory.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    sf_count_t at = 0;
};

SF_VIRTUAL_IO memoryIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(user);
        const sf_count_t size = static_cast<sf_count_t>(f->bytes->size());
        const sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? size : 0;
        f->at = std::clamp<sf_count_t>(base + offset, 0, size);
        return f->at;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(user);
        const sf_count_t left = static_cast<sf_count_t>(f->bytes->size()) - f->at;
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
        std::memcpy(ptr, f->bytes->data() + f->at, static_cast<size_t>(n));
        f->at += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->at; };
    return io;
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

namespace {

// The whole of an open file of at most limit bytes, read into one block of the size the file
// reports (growing only if the file grows meanwhile). False with the reason when it cannot be
// read or holds more than limit bytes.
bool readWhole(int fd, uint64_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    const auto tooLarge = [&](uint64_t size) {
        reason =
            "is too large: " + std::to_string(size) + " bytes, at most " + std::to_string(limit);
        return false;
    };
    // Refused before anything is read or held: a sparse file may claim any size for free.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limit)
        return tooLarge(static_cast<uint64_t>(st.st_size));
    size_t capacity = 65536;
    if (st.st_size > 0)
        capacity = static_cast<size_t>(st.st_size) + 1; // one more byte sees the end
    bytes.resize(capacity);
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit)
                return tooLarge(have);
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(2 * have, limit + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    if (have > limit)
        return tooLarge(have);
    bytes.resize(have);
    return true;
}

// "at sample N (T s)", or "at frame N (T s) of channel C" for a recording of several channels.
std::string samplePlace(sf_count_t frame, int channel, int channels, double rate) {
    std::ostringstream place;
    place << "at " << (channels > 1 ? "frame " : "sample ") << frame << " ("
          << static_cast<double>(frame) / rate << " s)";
    if (channels > 1)
        place << " of channel " << channel + 1;
    return place.str();
}

// Decodes every frame into out.samples (channels averaged), block by block. Read as doubles, so
// that a finite sample too large for a float is clamped, not turned into an infinity.
bool decodeSamples(SNDFILE* sf, const SF_INFO& info, Recording& out, std::string& reason) {
    const int channels = info.channels;
    constexpr sf_count_t kBlockValues = 65536;
    const sf_count_t blockFrames = std::max<sf_count_t>(1, kBlockValues / channels);
    std::vector<double> block(static_cast<size_t>(blockFrames) * static_cast<size_t>(channels));
    out.samples.resize(static_cast<size_t>(info.frames));
    out.clamped = 0;
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t got =
            sf_readf_double(sf, block.data(), std::min(blockFrames, info.frames - done));
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (int c = 0; c < channels; ++c) {
                double v = block[static_cast<size_t>(f * channels + c)];
                if (!std::isfinite(v)) {
                    std::ostringstream what;
                    what << "has a sample that is not a finite number (" << v << ") "
                         << samplePlace(done + f, c, channels, info.samplerate);
                    reason = what.str();
                    return false;
                }
                if (std::fabs(v) > kSampleLimit) {
                    v = std::copysign(kSampleLimit, v);
                    ++out.clamped;
                }
                sum += v;
            }
            out.samples[static_cast<size_t>(done + f)] = static_cast<float>(sum / channels);
        }
        done += got;
    }
    out.samples.resize(static_cast<size_t>(done));
    return true;
}

} // namespace

bool loadRecording(const std::string& path, Recording& out, std::string& reason) {
    std::string why;
    // A regular file only, opened without waiting on a FIFO.
    const int fd = openInputFile(path, why);
    if (fd < 0) {
        reason = "cannot be opened: " + why;
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool read = readWhole(fd, kLargestRecordingBytes, bytes, reason);
    ::close(fd);
    if (!read)
        return false;
    if (!readRecordingRegions(bytes, out.regions, why)) {
        reason = "is " + why;
        return false;
    }
    if (const std::string problem = chunkListProblem(bytes); !problem.empty()) {
        reason = "is damaged: " + problem;
        return false;
    }
    keepAudioChunksOnly(bytes);
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (sf == nullptr) {
        reason = std::string("cannot be decoded: ") + sf_strerror(nullptr);
        return false;
    }
    // No WAVE encoding holds more than a few samples per byte: a larger claim is a damaged header.
    const bool plausible =
        info.channels >= 1 && info.frames >= 0 && info.samplerate > 0 &&
        static_cast<double>(info.frames) * info.channels <= 4.0 * static_cast<double>(bytes.size());
    if (!plausible) {
        sf_close(sf);
        reason = "has no usable audio";
        return false;
    }
    out.sampleRate = info.samplerate;
    const bool decoded = decodeSamples(sf, info, out, reason);
    sf_close(sf);
    return decoded;
}

namespace {

void setNote(HostAudioFile* file, const std::string& text) {
    const size_t n = std::min(text.size(), HostAudioFile::kNoteSize - 1);
    std::memcpy(file->note, text.data(), n);
    file->note[n] = '\0';
}

} // namespace

void RecordingLender::open(HostAudioFile* file) {
    if (file == nullptr)
        return;
    release(file);
    file->ok = 0;
    if (file->path == nullptr) {
        setNote(file, "has no path");
        std::lock_guard<std::mutex> hold(lock_);
        lastError_ = "recording record without a path";
        return;
    }
    std::unique_ptr<Recording> rec;
    std::string reason;
    bool loaded = false;
    // Nothing may unwind into the plugin that called; a recording this process cannot hold is
    // refused like any other.
    try {
        rec = std::make_unique<Recording>();
        loaded = loadRecording(file->path, *rec, reason);
    } catch (const std::bad_alloc&) {
        reason = "cannot be held in memory";
    } catch (const std::length_error&) {
        reason = "cannot be held in memory";
    }
    if (!loaded) {
        setNote(file, reason);
        std::lock_guard<std::mutex> hold(lock_);
        lastError_ = "recording " + std::string(file->path) + " " + reason;
        return;
    }
    if (rec->clamped > 0) {
        std::ostringstream note;
        note << "has " << rec->clamped << " samples beyond " << kSampleLimit
             << " times full scale (+" << std::lround(20.0 * std::log10(kSampleLimit))
             << " dBFS), clamped to it";
        setNote(file, note.str());
    }
    file->sampleRate = rec->sampleRate;
    file->samples = rec->samples.data();
    file->frameCount = static_cast<int64_t>(rec->samples.size());
    file->regionCount = static_cast<int32_t>(rec->regions.size());
    file->regions = rec->regions.data();
    file->ok = 1;
    std::lock_guard<std::mutex> hold(lock_);
    lent_[file] = std::move(rec);
}

void RecordingLender::release(HostAudioFile* file) {
    if (file == nullptr)
        return;
    file->note[0] = '\0';
    std::unique_ptr<Recording> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = lent_.find(file);
        if (it == lent_.end())
            return;
        gone = std::move(it->second);
        lent_.erase(it);
    }
    // What the record pointed at is gone: leave no dangling pointers in it.
    file->ok = 0;
    file->samples = nullptr;
    file->regions = nullptr;
}

size_t RecordingLender::openCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lent_.size();
}

std::string RecordingLender::lastError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastError_;
}

} // namespace zelvar::engine
