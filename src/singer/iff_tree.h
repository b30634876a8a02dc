#pragma once
// Chunk-tree reader for IFF-like files: IFF (FORM, LIST, CAT), RIFF, big-endian RIFX, 64-bit
// forms (IF64, RF64), Sony Wave64, Core Audio files and standard MIDI files. The tree records
// where every chunk lies; chunk bytes are handed out as pointers into the loaded file (or, when
// streaming, as copies that must be released).

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelvar {

enum IFF_LOAD_METHOD {
    IFF_LOAD_NONE = 0,
    IFF_LOAD_WHOLE_FILE = 1,
    IFF_LOAD_MAPPED = 2,
    IFF_LOAD_STREAM = 3,
    IFF_LOAD_MEMORY = 4,
};

class IFFTreeNode {
public:
    IFFTreeNode() = default;
    virtual ~IFFTreeNode() = default;
    IFFTreeNode(const IFFTreeNode&) = delete;
    IFFTreeNode& operator=(const IFFTreeNode&) = delete;

    // The first child whose name equals name exactly, or null.
    IFFTreeNode* findFirstChild(const std::string& name) const;
    // Appends a new child of this node; parent becomes the child's parent field.
    IFFTreeNode* AddChildObject(IFFTreeNode* parent, const char* name, uint64_t offset,
                                uint64_t size);

    uint64_t offset = 0; // file position of the chunk's header
    uint64_t size = 0;   // data size as stated, after the format's adjustments
    std::string name;    // "id", "id(type)", the path for the root, "caff" or "MIDI"
    IFFTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<IFFTreeNode>> children;
};

class IFFTree {
public:
    // Nesting deeper than this fails the parse instead of exhausting the stack.
    static constexpr int kMaxDepth = 64;

    // A tree over bytes the caller keeps alive (load method 4).
    IFFTree(const void* data, uint64_t size);
    // A tree over a file; a given stream is used but not owned.
    IFFTree(const std::string& path, FILE* stream);
    virtual ~IFFTree();
    IFFTree(const IFFTree&) = delete;
    IFFTree& operator=(const IFFTree&) = delete;

    bool process(IFF_LOAD_METHOD method);
    bool setLoadMethod(IFF_LOAD_METHOD method);
    bool ParseChunk(IFFTreeNode* parent, uint64_t remaining);

    // Data of a chunk (or the whole chunk with its header); null when out of range.
    const unsigned char* GetChunkPtr(const IFFTreeNode* node, bool withHeader);
    const unsigned char* GetChunkPtrOffset(uint64_t offset, uint64_t size);
    // Frees a stream-mode copy; false for anything else.
    bool ReleaseChunkPtr(const void* chunk);
    void closeFile();

    size_t IFF_READ(void* buffer, size_t elementSize, size_t count);
    int IFF_SEEK(int64_t offset, int whence);
    int64_t IFF_TELL();

    FILE* getFileHandle() const { return stream_; }
    IFFTreeNode* root() const { return root_.get(); }
    IFF_LOAD_METHOD loadMethod() const { return method_; }
    uint64_t dataSize() const { return dataSize_; }
    // The file's mapping (load method 2), or null: whoever holds it keeps the chunk pointers
    // valid after the tree is gone.
    std::shared_ptr<const void> mapping() const { return mapping_; }
    size_t ramChunkCount() const { return ramChunks_.size(); }

private:
    bool parseLevel(IFFTreeNode* parent, uint64_t remaining, int depth);
    bool readExact(void* buffer, uint64_t count);
    bool seekTo(uint64_t position);
    void releaseLoaded();
    uint64_t headerSize() const { return idSize_ + sizeWidth_; }

    std::unique_ptr<IFFTreeNode> root_;
    uint32_t firstFour_ = 0;
    uint64_t idSize_ = 4, sizeWidth_ = 4, formTypeSize_ = 4;
    bool bigEndian_ = true, swap_ = false, padToEven_ = true, wave64_ = false;
    IFF_LOAD_METHOD method_ = IFF_LOAD_NONE;
    const unsigned char* data_ = nullptr;
    uint64_t dataSize_ = 0;
    uint64_t readPos_ = 0;
    struct FreeWholeFile {
        void operator()(unsigned char* block) const;
    };
    std::unique_ptr<unsigned char, FreeWholeFile> wholeFile_;
    std::shared_ptr<const unsigned char> mapping_;
    FILE* stream_ = nullptr;
    bool ownsStream_ = false;
    uint64_t parsePos_ = 0;
    std::string path_;
    // Stream-mode copies: (offset, size) -> copy, copy -> (offset, size).
    std::map<std::pair<uint64_t, uint64_t>, unsigned char*> ramChunks_;
    std::map<const void*, std::pair<uint64_t, uint64_t>> ramChunkKeys_;
};

} // namespace zelvar
