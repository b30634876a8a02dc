/*
 * Builds a labelled recording in memory and then writes it in one go. Small helpers append
 * little-endian integers, four-letter tags and padded chunks to byte vectors. writeZwav fills the
 * format, sample, cue and label bodies with them, gathers these as chunks behind "WAVE", and wraps
 * the result in the outer RIFF chunk. A chunk's size stands before its bytes, so a body must be
 * complete before it is wrapped.
 */
#include "zwav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvar::voicetools {

namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void tag(std::vector<uint8_t>& b, const char* t) {
    b.insert(b.end(), t, t + 4);
}

// A chunk with its size and the pad byte that keeps the next chunk on an even offset.
void chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    tag(out, id);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The size field leaves the pad out: the label "ab" makes a 7-byte body (id 4, text 2, NUL 1),
    // stored with size 7 but taking 8 bytes.
    if (body.size() % 2 != 0)
        out.push_back(0);
}

} // namespace

bool writeZwav(const std::string& path, const std::vector<float>& samples, uint32_t rate,
               const std::vector<ZwavRegion>& regions, std::string& error) {
    std::vector<uint8_t> fmt;
    put16(fmt, 1); // PCM
    put16(fmt, 1); // mono
    put32(fmt, rate);
    put32(fmt, rate * 2);
    put16(fmt, 2);
    put16(fmt, 16);

    std::vector<uint8_t> data;
    data.reserve(samples.size() * 2);
    for (float s : samples) {
        // Without the clamp a louder sample would not fit 16 bits. The scale is symmetric: -1
        // gives -32767 and 0.5 gives 16384.
        const float c = std::clamp(s, -1.0f, 1.0f);
        put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    }

    std::vector<uint8_t> cue;
    put32(cue, static_cast<uint32_t>(regions.size()));
    std::vector<uint8_t> adtl;
    tag(adtl, "adtl");
    for (size_t i = 0; i < regions.size(); ++i) {
        // Ids count from 1 and tie a cue point to its label and its length.
        const uint32_t id = static_cast<uint32_t>(i + 1);
        put32(cue, id);
        put32(cue, regions[i].start);
        tag(cue, "data");
        put32(cue, 0);
        put32(cue, 0);
        put32(cue, regions[i].start);

        std::vector<uint8_t> labl;
        put32(labl, id);
        labl.insert(labl.end(), regions[i].label.begin(), regions[i].label.end());
        labl.push_back(0);
        chunk(adtl, "labl", labl);

        std::vector<uint8_t> ltxt;
        put32(ltxt, id);
        put32(ltxt, regions[i].length);
        tag(ltxt, "rgn ");
        for (int k = 0; k < 4; ++k)
            put16(ltxt, 0);
        chunk(adtl, "ltxt", ltxt);
    }

    std::vector<uint8_t> body;
    tag(body, "WAVE");
    chunk(body, "fmt ", fmt);
    chunk(body, "data", data);
    if (!regions.empty()) {
        chunk(body, "cue ", cue);
        chunk(body, "LIST", adtl);
    }
    std::vector<uint8_t> file;
    chunk(file, "RIFF", body);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail only then.
    if (std::fclose(f) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace zelvar::voicetools
