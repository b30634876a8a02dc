#pragma once
// Editing voice database files in tests of both singers: the file's chunks taken apart and put
// back, values poked into records, scratch files, and random damage (flipped bytes, cut files).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace voice_file_edit {

// The chunks of a RIFF file, to edit and write back.
struct Chunk {
    std::string id;
    std::vector<unsigned char> data;
};
// Throws when the bytes are not a chunk file.
std::vector<Chunk> chunksOf(const std::vector<unsigned char>& file);
std::vector<unsigned char> fileOf(const std::vector<Chunk>& chunks, const char* form = "ZSWT");

// The first chunk with this id, or null.
Chunk* first(std::vector<Chunk>& chunks, const std::string& id);

// Calls edit(chunk, index) for every frame record ("pfrm"), counting from 0.
template <typename F> void forFrames(std::vector<Chunk>& chunks, F edit) {
    int index = 0;
    for (auto& c : chunks)
        if (c.id == "pfrm")
            edit(c, index++);
}

// The "phon" record of a phoneme code with alternate 0, the "diph" record of two such codes, the
// "pfrm" record of frame index; each throws when the file holds none.
Chunk& phonemeRecord(std::vector<Chunk>& chunks, int32_t code);
Chunk& diphoneRecord(std::vector<Chunk>& chunks, int32_t first, int32_t second);
Chunk& frameRecord(std::vector<Chunk>& chunks, int index);
// Where in the "data" chunk the floats of frame index begin: its spectrum for float frames, its
// block scales (after its waveDataSize bytes) for 8-bit frames.
size_t frameFloatsAt(std::vector<Chunk>& chunks, int index, bool floatFrames);

template <typename T> void poke(std::vector<unsigned char>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T> T peek(const std::vector<unsigned char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::vector<unsigned char> readAll(const std::filesystem::path& path);
void writeAll(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
// A path in a scratch folder of this test process, removed at exit.
std::filesystem::path scratch(const std::string& name);

// Damages a file the way a bad disk or a cut download would: one time in three a few flipped or
// replaced bytes (often in the first 400, where headers and counts are), one in three a cut, one
// in three both.
void damage(std::vector<unsigned char>& bytes, std::mt19937& rng);

} // namespace voice_file_edit
