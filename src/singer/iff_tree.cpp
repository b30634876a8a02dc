/*
 * Parses chunked files of the IFF and RIFF kind into a tree of named nodes that hold offsets and
 * sizes, not data. process picks a load method, settles byte order and field widths from the first
 * four bytes, and walks the chunks through parseLevel. The parser's reads and seeks go through
 * IFF_READ and IFF_SEEK, which serve memory and streams alike. GetChunkPtr and GetChunkPtrOffset
 * later turn a node or a range into bytes, so the data must still be loaded then; for a stream
 * they make copies, which ReleaseChunkPtr or the destructor frees.
 */
#include "singer/iff_tree.h"

#include "singer/mem_file.h"

#include "base/whole_file.h"

#include <cstring>
#include <limits>
#include <new>

namespace zelvar {

namespace {

void message(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

// Compares exactly four bytes, so neither side needs a terminator, and case counts: "LIST" and
// "list" differ.
bool sameId(const char* id, const char* want) {
    return std::memcmp(id, want, 4) == 0;
}

// Decides whether parseLevel descends into a chunk or keeps it as a leaf. Of a 16-byte id only the
// first four bytes are compared.
bool isListId(const char* id) {
    static const char* const kLists[] = {"FORM", "LIST", "CAT ", "PROP", "RIFF",
                                         "RIFX", "list", "riff", "IF64", "if64"};
    for (const char* list : kLists)
        if (sameId(id, list))
            return true;
    return false;
}

// Takes the most significant byte first, whichever end it lies at. The bytes 0, 0, 1, 2 give 258
// as big-endian and 33,619,968 as little-endian. A width of up to 8 fits the result.
uint64_t decodeSize(const unsigned char* bytes, uint64_t width, bool bigEndian) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < width; ++i) {
        const uint64_t byte = bigEndian ? bytes[i] : bytes[width - 1 - i];
        value = (value << 8) | byte;
    }
    return value;
}

std::string fourChars(const unsigned char* bytes) {
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

} // namespace

// Looks at direct children only and returns the first in file order when names repeat. A list's
// name includes its form type, as in "FORM(AIFF)". The node stays owned by the tree.
IFFTreeNode* IFFTreeNode::findFirstChild(const std::string& wanted) const {
    for (const auto& child : children)
        if (child->name == wanted)
            return child.get();
    return nullptr;
}

// Children are held through unique_ptr, so a node keeps its address when the vector grows; the
// parent links and returned pointers rely on that.
IFFTreeNode* IFFTreeNode::AddChildObject(IFFTreeNode* parentNode, const char* childName,
                                         uint64_t childOffset, uint64_t childSize) {
    auto node = std::make_unique<IFFTreeNode>();
    node->parent = parentNode;
    node->name = childName;
    node->offset = childOffset;
    node->size = childSize;
    children.push_back(std::move(node));
    return children.back().get();
}

IFFTree::IFFTree(const void* data, uint64_t size)
    : method_(IFF_LOAD_MEMORY), data_(static_cast<const unsigned char*>(data)), dataSize_(size),
      path_("ram not owner") {}

IFFTree::IFFTree(const std::string& path, FILE* stream) : stream_(stream), path_(path) {}

IFFTree::~IFFTree() {
    // Callers release every copy they took; anything left is freed rather than leaked.
    for (auto& entry : ramChunks_)
        delete[] entry.second;
    ramChunks_.clear();
    ramChunkKeys_.clear();
    releaseLoaded();
    root_.reset();
}

void IFFTree::FreeWholeFile::operator()(unsigned char* block) const {
    binFileFree(block);
}

bool IFFTree::setLoadMethod(IFF_LOAD_METHOD method) {
    switch (method) {
    case IFF_LOAD_WHOLE_FILE: {
        method_ = method;
        wholeFile_.reset();
        data_ = nullptr;
        dataSize_ = 0;
        readPos_ = 0;
        // Zero-filled, with 32 bytes of slack behind the file's bytes; a missing or unreadable
        // file shows as missing data in process.
        unsigned long size = 0, slack = 32;
        // The size argument is filled in by the call and is used only if a block came back.
        wholeFile_.reset(binFileInternalize(path_, size, slack));
        if (wholeFile_) {
            data_ = wholeFile_.get();
            dataSize_ = size;
        }
        return true;
    }
    case IFF_LOAD_MAPPED: {
        uint64_t size = 0;
        // The mapping is made before any member changes, so a failure leaves the earlier load
        // state as it was.
        const unsigned char* base = AllocMemFile(path_, size);
        if (base == nullptr)
            return false;
        method_ = method;
        mapping_.reset(base, [](const unsigned char* mapped) { FreeMemFile(mapped); });
        data_ = base;
        dataSize_ = size;
        readPos_ = 0;
        return true;
    }
    case IFF_LOAD_STREAM: {
        if (stream_ == nullptr) {
            std::string why;
            stream_ = openInputStream(path_, why);
            if (stream_ == nullptr) {
                message("Error opening file");
                return false;
            }
            // Only a stream opened here is closed by releaseLoaded; one handed to the constructor
            // stays the caller's.
            ownsStream_ = true;
        }
        method_ = method;
        dataSize_ = 0;
        // The length is found by seeking to the end. If that fails, the size stays 0 and parsing
        // finds no chunks.
        if (fseeko(stream_, 0, SEEK_END) == 0) {
            const off_t end = ftello(stream_);
            dataSize_ = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        fseeko(stream_, 0, SEEK_SET);
        parsePos_ = 0;
        return true;
    }
    case IFF_LOAD_MEMORY:
        method_ = method;
        readPos_ = 0;
        return true;
    // Any other value leaves method_ alone, so process goes on with the method set before.
    default:
        return true;
    }
}

size_t IFFTree::IFF_READ(void* buffer, size_t elementSize, size_t count) {
    if (method_ == IFF_LOAD_STREAM)
        return stream_ == nullptr ? 0 : std::fread(buffer, elementSize, count, stream_);
    if (data_ == nullptr || elementSize == 0)
        return 0;
    const uint64_t left = readPos_ < dataSize_ ? dataSize_ - readPos_ : 0;
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    // A product that wrapped around is replaced by the largest value, which the next step cuts
    // down to the bytes left.
    if (count != 0 && bytes / count != elementSize)
        bytes = std::numeric_limits<uint64_t>::max();
    if (bytes > left)
        bytes = left;
    if (bytes == 0)
        return 0;
    std::memcpy(buffer, data_ + readPos_, static_cast<size_t>(bytes));
    readPos_ += bytes;
    return static_cast<size_t>(bytes);
}

int IFFTree::IFF_SEEK(int64_t offset, int whence) {
    if (method_ == IFF_LOAD_STREAM) {
        if (stream_ == nullptr)
            return 1;
        return fseeko(stream_, static_cast<off_t>(offset), whence);
    }
    if (data_ == nullptr)
        return 0;
    switch (whence) {
    case SEEK_SET:
        // Positions are not checked here: one beyond the end makes the next IFF_READ return 0.
        readPos_ = static_cast<uint64_t>(offset);
        break;
    case SEEK_CUR:
        // A negative offset works through unsigned wrap-around: from 10, an offset of -4 gives 6.
        readPos_ += static_cast<uint64_t>(offset);
        break;
    case SEEK_END:
        readPos_ = dataSize_ + static_cast<uint64_t>(offset);
        break;
    default:
        break;
    }
    return 0;
}

int64_t IFFTree::IFF_TELL() {
    if (method_ == IFF_LOAD_STREAM)
        return stream_ == nullptr ? -1 : static_cast<int64_t>(ftello(stream_));
    return static_cast<int64_t>(readPos_);
}

// With an element size of 1 the result of IFF_READ is a byte count for every load method, so a
// short read shows as a mismatch.
bool IFFTree::readExact(void* buffer, uint64_t count) {
    return IFF_READ(buffer, 1, static_cast<size_t>(count)) == count;
}

bool IFFTree::seekTo(uint64_t position) {
    // IFF_SEEK takes a signed offset, and a larger position would turn negative in the cast.
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    return IFF_SEEK(static_cast<int64_t>(position), SEEK_SET) == 0;
}

bool IFFTree::process(IFF_LOAD_METHOD method) {
    root_.reset();
    if (!setLoadMethod(method))
        return false;
    if (method_ == IFF_LOAD_NONE)
        return false;
    unsigned char first[4];
    // This is also where a file that could not be loaded, or one shorter than four bytes, is
    // turned away.
    if (IFF_SEEK(0, SEEK_SET) != 0 || !readExact(first, 4)) {
        releaseLoaded();
        return false;
    }
    std::memcpy(&firstFour_, first, 4);
    IFF_SEEK(0, SEEK_SET);

    // The root stands for the whole file and is not a chunk itself; a leading FORM or RIFF chunk
    // becomes its child.
    root_ = std::make_unique<IFFTreeNode>();
    root_->name = path_;
    root_->size = dataSize_;
    parsePos_ = 0;

    const std::string id = fourChars(first);
    IFFTreeNode* top = root_.get();
    uint64_t remaining = dataSize_;
    // Set afresh on each run, because an earlier run on another kind of file may have left
    // different widths.
    padToEven_ = true;
    wave64_ = false;
    idSize_ = 4;
    sizeWidth_ = 4;
    formTypeSize_ = 4;
    if (id == "FORM" || id == "LIST" || id == "CAT " || id == "RIFX") {
        bigEndian_ = true;
    } else if (id == "RIFF") {
        bigEndian_ = false;
    } else if (id == "IF64" || id == "RF64") {
        bigEndian_ = false;
        sizeWidth_ = 8;
    } else if (id == "riff") {
        bigEndian_ = false;
        idSize_ = 16;
        sizeWidth_ = 8;
        formTypeSize_ = 16;
        wave64_ = true;
    } else if (id == "caff" || id == "CAF ") {
        bigEndian_ = true;
        sizeWidth_ = 8;
        padToEven_ = false;
        top = root_->AddChildObject(root_.get(), "caff", 0, dataSize_);
        // The chunks start after an 8-byte file header, which has no size field and so cannot be
        // parsed as a chunk.
        parsePos_ = 8;
        remaining = dataSize_ >= 8 ? dataSize_ - 8 : 0;
        IFF_SEEK(8, SEEK_SET);
    } else if (id == "MThd") {
        bigEndian_ = true;
        // With no form type to read, the tracks and the header chunk all hang directly under the
        // "MIDI" node.
        formTypeSize_ = 0;
        padToEven_ = false;
        top = root_->AddChildObject(root_.get(), "MIDI", 0, dataSize_);
    } else {
        message("Not an IFF-like file");
        root_.reset();
        releaseLoaded();
        return false;
    }
    // The host is little-endian.
    swap_ = bigEndian_;

    if (!parseLevel(top, remaining, 0)) {
        root_.reset();
        releaseLoaded();
        return false;
    }
    return true;
}

bool IFFTree::ParseChunk(IFFTreeNode* parent, uint64_t remaining) {
    return parseLevel(parent, remaining, 0);
}

// Reads chunks one after another from parsePos_ until remaining is used up, calling itself for
// lists. parsePos_ is shared by all levels. The depth limit keeps deeply nested input from
// exhausting the stack.
bool IFFTree::parseLevel(IFFTreeNode* parent, uint64_t remaining, int depth) {
    if (depth >= kMaxDepth) {
        message("Tree Error: lists nested too deeply");
        return false;
    }
    unsigned char idBytes[16];
    unsigned char sizeBytes[8];
    while (remaining > 0) {
        const uint64_t chunkStart = parsePos_;
        if (!seekTo(chunkStart) || !readExact(idBytes, idSize_)) {
            message("Not enough space in real file for new chunks!!");
            return false;
        }
        if (!readExact(sizeBytes, sizeWidth_)) {
            message(sizeWidth_ == 4 ? "Tree Error2" : "Tree Error3");
            return false;
        }
        uint64_t size = decodeSize(sizeBytes, sizeWidth_, bigEndian_);
        // Here the stored size counts the 24 bytes of id and size field as well, so a smaller
        // value is invalid and the header is taken off.
        if (wave64_) {
            if (size < 24) {
                message("Tree Error3");
                return false;
            }
            size -= 24;
        }
        // An odd chunk is followed by a pad byte: size 5 becomes 6, so with an 8-byte header the
        // next chunk starts 14 bytes on. The node keeps the padded size. The largest value is left
        // out because adding 1 would wrap to 0.
        if (padToEven_ && (size & 1u) && size != std::numeric_limits<uint64_t>::max())
            size += 1;

        // A chunk that claims more than its parent has left ends the parent: the count stops at
        // 0 rather than wrapping around.
        const uint64_t header = headerSize();
        // The header is compared first so that remaining - header cannot wrap. An overrunning leaf
        // is still added with its claimed size, and GetChunkPtrOffset checks the range later.
        const bool overruns = remaining < header || remaining - header < size;
        remaining = overruns ? 0 : remaining - header - size;
        const uint64_t dataStart = chunkStart + header;
        const uint64_t chunkEnd = size > std::numeric_limits<uint64_t>::max() - dataStart
                                      ? std::numeric_limits<uint64_t>::max()
                                      : dataStart + size;

        const char* id = reinterpret_cast<const char*>(idBytes);
        if (isListId(id)) {
            // Zeroed: a MIDI file's lists have no form type, and those read as the zero type.
            unsigned char type[16] = {};
            if (size < formTypeSize_ || !readExact(type, formTypeSize_)) {
                message("Tree Error4");
                return false;
            }
            bool allZero = true;
            for (int i = 0; i < 4; ++i)
                allZero = allZero && type[i] == 0;
            const std::string name =
                fourChars(idBytes) + "(" + (allZero ? std::string("NULL") : fourChars(type)) + ")";
            IFFTreeNode* node = parent->AddChildObject(parent, name.c_str(), chunkStart, size);
            // The form type counts as part of the list's size, so the children start after it and
            // get that much less.
            parsePos_ = dataStart + formTypeSize_;
            if (!parseLevel(node, size - formTypeSize_, depth + 1))
                return false;
        } else {
            parent->AddChildObject(parent, fourChars(idBytes).c_str(), chunkStart, size);
        }
        // Set from the chunk's own size, whatever position the nested call ended at.
        parsePos_ = chunkEnd;
    }
    return true;
}

// For a node at offset 12 with size 6 and an 8-byte header, the range is 14 bytes from 12 with the
// header, or 6 bytes from 20 without it. Sums that would overflow give null.
const unsigned char* IFFTree::GetChunkPtr(const IFFTreeNode* node, bool withHeader) {
    if (node == nullptr)
        return nullptr;
    const uint64_t header = headerSize();
    if (withHeader) {
        if (node->size > std::numeric_limits<uint64_t>::max() - header)
            return nullptr;
        return GetChunkPtrOffset(node->offset, node->size + header);
    }
    if (node->offset > std::numeric_limits<uint64_t>::max() - header)
        return nullptr;
    return GetChunkPtrOffset(node->offset + header, node->size);
}

const unsigned char* IFFTree::GetChunkPtrOffset(uint64_t offset, uint64_t size) {
    // Written as a subtraction so that offset + size is never formed and cannot overflow.
    if (offset > dataSize_ || size > dataSize_ - offset)
        return nullptr;
    if (method_ != IFF_LOAD_STREAM)
        return data_ == nullptr ? nullptr : data_ + offset;
    if (size == 0 || stream_ == nullptr)
        return nullptr;
    // Asking again for the same range returns the same copy, and a single ReleaseChunkPtr ends it
    // for all holders.
    const auto key = std::make_pair(offset, size);
    auto found = ramChunks_.find(key);
    if (found != ramChunks_.end())
        return found->second;
    // A size too large to allocate gives null instead of an exception.
    unsigned char* copy = new (std::nothrow) unsigned char[size]();
    if (copy == nullptr)
        return nullptr;
    // This moves the stream position, which parsing tolerates because parseLevel seeks before each
    // chunk.
    if (!seekTo(offset) || std::fread(copy, 1, static_cast<size_t>(size), stream_) != size) {
        delete[] copy;
        return nullptr;
    }
    ramChunks_[key] = copy;
    ramChunkKeys_[copy] = key;
    return copy;
}

// Goes from pointer to range to copy, and clears both maps together so that they stay in step. It
// returns false for pointers into loaded data, which are not separate allocations.
bool IFFTree::ReleaseChunkPtr(const void* chunk) {
    if (method_ != IFF_LOAD_STREAM)
        return false;
    auto found = ramChunkKeys_.find(chunk);
    if (found == ramChunkKeys_.end())
        return false;
    auto copy = ramChunks_.find(found->second);
    delete[] copy->second;
    ramChunks_.erase(copy);
    ramChunkKeys_.erase(found);
    return true;
}

void IFFTree::releaseLoaded() {
    mapping_.reset();
    if (ownsStream_ && stream_ != nullptr)
        std::fclose(stream_);
    if (ownsStream_)
        stream_ = nullptr;
    ownsStream_ = false;
    wholeFile_.reset();
    // Memory given by the caller is kept so that process can run again. The size also survives for
    // a caller's stream, since GetChunkPtrOffset checks ranges against it.
    if (method_ != IFF_LOAD_MEMORY) {
        data_ = nullptr;
        if (method_ != IFF_LOAD_STREAM || stream_ == nullptr)
            dataSize_ = 0;
    }
    readPos_ = 0;
}

// Also lets go of the caller's memory, without freeing it. The node tree remains, but its chunks
// can no longer be fetched from data that was released.
void IFFTree::closeFile() {
    releaseLoaded();
    if (method_ == IFF_LOAD_MEMORY)
        data_ = nullptr;
}

} // namespace zelvar
