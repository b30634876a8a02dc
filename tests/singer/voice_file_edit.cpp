/*
 * Turns a voice file into an editable list of chunks and back again, so a test can load it, change
 * a few bytes and write out a new file. The record finders return references or pointers into the
 * caller's list, so an edit through them lands in what is later assembled, and inserting or
 * erasing chunks can leave them dangling. Assembly passes through a scratch file on disk.
 */
#include "voice_file_edit.h"

#include "singer/iff_tree.h"
#include "singer/riff_writer.h"
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace voice_file_edit {

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test processes that run side by side out of each other's files.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("zv_voice_" + std::to_string(::getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

std::vector<Chunk> chunksOf(const std::vector<unsigned char>& file) {
    zelvar::IFFTree tree(file.data(), file.size());
    if (!tree.process(zelvar::IFF_LOAD_MEMORY) || tree.root()->children.empty())
        throw std::runtime_error("not a chunk file");
    std::vector<Chunk> chunks;
    for (const auto& node : tree.root()->children[0]->children) {
        // The bytes are copied out, so the chunks outlive the tree.
        const unsigned char* p = tree.GetChunkPtr(node.get(), false);
        chunks.push_back({node->name, std::vector<unsigned char>(p, p + node->size)});
    }
    return chunks;
}

std::vector<unsigned char> fileOf(const std::vector<Chunk>& chunks, const char* form) {
    auto root = zelvar::RiffWriter::list("RIFF", form);
    for (const auto& c : chunks)
        root.children.emplace_back(c.id.c_str(), c.data);
    // Each call overwrites this same file, which is harmless because its bytes are read back
    // before returning.
    const fs::path path = scratch("assembled.tmp");
    if (!root.writeFile(path.string()))
        throw std::runtime_error("cannot write " + path.string());
    return readAll(path);
}

Chunk* first(std::vector<Chunk>& chunks, const std::string& id) {
    for (auto& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

Chunk& phonemeRecord(std::vector<Chunk>& chunks, int32_t code) {
    // The id is tested first because peek checks no bounds: a "phon" record needs at least 8 bytes
    // here.
    for (auto& c : chunks)
        if (c.id == "phon" && peek<int32_t>(c.data, 0) == code && peek<int32_t>(c.data, 4) == 0)
            return c;
    throw std::runtime_error("no such phoneme record");
}

Chunk& diphoneRecord(std::vector<Chunk>& chunks, int32_t firstCode, int32_t secondCode) {
    for (auto& c : chunks)
        if (c.id == "diph" && peek<int32_t>(c.data, 0) == firstCode &&
            peek<int32_t>(c.data, 4) == 0 && peek<int32_t>(c.data, 8) == secondCode &&
            peek<int32_t>(c.data, 12) == 0)
            return c;
    throw std::runtime_error("no such diphone record");
}

Chunk& frameRecord(std::vector<Chunk>& chunks, int index) {
    Chunk* found = nullptr;
    forFrames(chunks, [&](Chunk& c, int i) {
        if (i == index)
            found = &c;
    });
    if (found == nullptr)
        throw std::runtime_error("no such frame record");
    return *found;
}

size_t frameFloatsAt(std::vector<Chunk>& chunks, int index, bool floatFrames) {
    const Chunk& frame = frameRecord(chunks, index);
    const size_t offset = peek<uint32_t>(frame.data, 8), size = peek<uint32_t>(frame.data, 16);
    // Float frames store their offset in floats, so offset 64 is byte 256. For 8-bit frames it is
    // in bytes: offset 1024 with size 512 gives 1536.
    return floatFrames ? offset * 4 : offset + size;
}

std::vector<unsigned char> readAll(const fs::path& path) {
    return test_support::readFileBytes<std::vector<unsigned char>>(path);
}

void writeAll(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

fs::path scratch(const std::string& name) {
    // Created on the first call and destroyed at normal exit, taking the folder with it.
    static const ScratchDir dir;
    return dir.path / name;
}

// The bytes must not be empty, since their size is used as a divisor.
void damage(std::vector<unsigned char>& bytes, std::mt19937& rng) {
    const int kind = static_cast<int>(rng() % 3);
    if (kind != 1) { // flip a few bytes, often in headers and counts
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            const size_t at =
                rng() % (rng() % 2 ? bytes.size() : std::min<size_t>(bytes.size(), 400));
            bytes[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
            if (rng() % 4 == 0)
                bytes[at] = static_cast<unsigned char>(rng());
        }
    }
    // The new length is below the old one, so at least one byte goes and possibly all.
    if (kind != 0) // truncate
        bytes.resize(rng() % bytes.size());
}

} // namespace voice_file_edit
