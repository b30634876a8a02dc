/*
 * Checks the chunk-tree parser against files made by sox and against byte vectors built by hand,
 * then checks the chunk writer by reading its output back. Each parse check builds or writes
 * bytes, calls `process()` with a load method, and only then looks at the tree, either as the text
 * from `dump()` or through chunk pointers. The hand-made cases sit in one table that two tests
 * walk, so an edit there affects both. Files go into one scratch folder shared by the whole run,
 * so tests keep apart by file name. Several tests end by checking that no memory file is still
 * counted once their trees are destroyed.
 */
#include "singer/iff_tree.h"
#include "singer/mem_file.h"
#include "singer/riff_writer.h"
#include "voice_file_edit.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using voice_file_edit::readAll;
using voice_file_edit::writeAll;
using zelvar::IFFTree;
using zelvar::IFFTreeNode;

namespace {

// One scratch folder per run, removed at exit.
struct ScratchDir {
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path path = fs::temp_directory_path() / ("zv_iff_" + std::to_string(::getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        // With an error code `remove_all` reports a failure instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The static is built on the first call and destroyed at normal program exit, so every test in the
// process gets the same folder and it outlives them all.
fs::path scratchDir() {
    static const ScratchDir dir;
    return dir.path;
}

// "name@offset+size{children}" for the whole tree below the root.
std::string dump(const IFFTreeNode* node) {
    // The node passed in is not printed itself. Offsets are those of the chunk's header in the
    // file, while sizes count what follows the header: a 2-byte leaf right after a 12-byte list
    // header prints as "abcd@12+2;".
    std::string text;
    for (const auto& child : node->children) {
        text +=
            child->name + "@" + std::to_string(child->offset) + "+" + std::to_string(child->size);
        if (!child->children.empty())
            text.append(1, '{').append(dump(child.get())).append(1, '}');
        text += ";";
    }
    return text;
}

// Little builders for hand-made chunk files.
void put32le(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// High byte first: 14 becomes 00 00 00 0E.
void put32be(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64be(std::vector<unsigned char>& b, uint64_t v) {
    for (int i = 7; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Reads exactly four characters, so `id` must have at least four; short names carry their blanks,
// as in "odd ".
void putId(std::vector<unsigned char>& b, const char* id) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(id[i]));
}
// The size field counts the data alone, without the 8 header bytes. No pad byte is added for odd
// data, so a caller that puts another chunk behind must add it.
std::vector<unsigned char> leafLE(const char* id, std::vector<unsigned char> data) {
    std::vector<unsigned char> b;
    putId(b, id);
    put32le(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// The stated size covers the form type as well as the body. A body of one 2-byte leaf is 10 bytes,
// so the size is 14 and the file 22 bytes long; the leaf's header starts at 12, its size field at
// 16 and its data at 20. Tests that patch single bytes rely on these positions.
std::vector<unsigned char> riff(const char* type, const std::vector<unsigned char>& body) {
    std::vector<unsigned char> b;
    putId(b, "RIFF");
    put32le(b, static_cast<uint32_t>(body.size() + 4));
    putId(b, type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// ---- real files made by sox, cross-checked with libsndfile ----

struct SoxCase {
    const char* extension;
    const char* list;      // the node that holds the sample chunk ("" = below the root)
    const char* dataChunk; // chunk holding the samples
    // AIFF's SSND chunk starts with two 4-byte fields, offset and block size, hence 8; CAF's data
    // chunk starts with a 4-byte edit count, hence 4.
    size_t dataPrefix;     // bytes before the first sample inside that chunk
    bool bigEndian;
};

class SoxFiles : public ::testing::TestWithParam<SoxCase> {};

// The decoded samples from libsndfile serve as the independent answer: the tree is right when the
// bytes at its data chunk, read in the format's byte order, give the same values. The chunk's size
// must match too, so a node that starts correctly but is too long or short also fails.
TEST_P(SoxFiles, TreeLocatesTheSamplesLibsndfileDecodes) {
    const SoxCase& c = GetParam();
    const fs::path file = scratchDir() / (std::string("tone.") + c.extension);
    // The tone is synthesised from no input file. The two channels get different frequencies, so
    // swapped or shifted samples would not compare equal.
    const std::string command = "sox -q -n -r 8000 -b 16 -e signed-integer -c 2 '" + file.string() +
                                "' synth 0.0503 sine 440 sine 660";
    // The test needs sox on the path; without it the shell returns a nonzero status and the test
    // fails here rather than being skipped.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    SF_INFO info{};
    SNDFILE* snd = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(snd, nullptr);
    // Samples are interleaved, so the count is frames times channels.
    std::vector<short> expected(static_cast<size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_readf_short(snd, expected.data(), info.frames), info.frames);
    sf_close(snd);

    const std::vector<unsigned char> bytes = readAll(file);
    std::string reference;
    // The mapped load comes first and so supplies the reference shape that the other three are
    // compared with.
    const zelvar::IFF_LOAD_METHOD methods[] = {zelvar::IFF_LOAD_MAPPED, zelvar::IFF_LOAD_STREAM,
                                               zelvar::IFF_LOAD_WHOLE_FILE,
                                               zelvar::IFF_LOAD_MEMORY};
    for (auto method : methods) {
        SCOPED_TRACE(method);
        // Only the memory method takes the bytes themselves; the others get the path, with a null
        // stream because no open one is handed over.
        std::unique_ptr<IFFTree> tree = method == zelvar::IFF_LOAD_MEMORY
                                            ? std::make_unique<IFFTree>(bytes.data(), bytes.size())
                                            : std::make_unique<IFFTree>(file.string(), nullptr);
        ASSERT_TRUE(tree->process(method));
        const std::string shape = dump(tree->root());
        if (reference.empty())
            reference = shape;
        EXPECT_EQ(shape, reference); // every load method sees the same tree

        IFFTreeNode* holder = tree->root();
        // The loop stays on the root's children although `holder` changes inside it, because a
        // range-for evaluates its range once. If no child has the name, `holder` is still the root
        // and the assertion below stops the test.
        for (const auto& child : holder->children)
            if (child->name == c.list)
                holder = child.get();
        ASSERT_NE(holder, tree->root()) << shape;
        IFFTreeNode* data = holder->findFirstChild(c.dataChunk);
        ASSERT_NE(data, nullptr) << shape;
        // Two bytes per 16-bit sample. A stereo frame takes 4 bytes, so the length is even and
        // padding never alters this sum.
        ASSERT_EQ(data->size, c.dataPrefix + expected.size() * 2) << shape;
        const unsigned char* p = tree->GetChunkPtr(data, false);
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < expected.size(); ++i) {
            const unsigned char* s = p + c.dataPrefix + 2 * i;
            // The two bytes are joined as an int, and the cast then restores the sign: big-endian
            // FF FE gives 65534, which becomes -2.
            const int16_t v =
                static_cast<int16_t>(c.bigEndian ? (s[0] << 8) | s[1] : (s[1] << 8) | s[0]);
            ASSERT_EQ(v, expected[i]) << "sample " << i;
        }
        // With `true` the pointer starts at the chunk's header instead of its data, so the first
        // four bytes are the chunk's name.
        const unsigned char* whole = tree->GetChunkPtr(data, true);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(std::memcmp(whole, c.dataChunk, 4), 0);
        // The results are not checked because they depend on the method: a mapped tree returns
        // false, having no copy to give back. The count of held copies must be zero for every
        // method.
        tree->ReleaseChunkPtr(p);
        tree->ReleaseChunkPtr(whole);
        EXPECT_EQ(tree->ramChunkCount(), 0u);
    }
    // Each tree is destroyed at the end of its loop pass, so by now none may still hold a memory
    // file.
    EXPECT_EQ(zelvar::MemFileCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxFiles,
                         ::testing::Values(SoxCase{"wav", "RIFF(WAVE)", "data", 0, false},
                                           SoxCase{"aiff", "FORM(AIFF)", "SSND", 8, true},
                                           SoxCase{"w64", "riff(wave)", "data", 0, false},
                                           SoxCase{"caf", "caff", "data", 4, true}),
                         [](const auto& info) { return std::string(info.param.extension); });

// ---- hand-made files: the parse rules and their edges ----

struct ShapeCase {
    const char* what;
    // A function rather than stored bytes, so each use builds a fresh vector.
    std::function<std::vector<unsigned char>()> make;
    // When false, the test also expects `root()` to be null: a failed parse leaves no partial
    // tree.
    bool parses;
    // A null pointer means that only success is checked, not the shape.
    const char* shape; // dump() of the tree when it parses
};

// Each level adds a 12-byte header and must state the size of everything inside it. With depth 2
// and the 10-byte leaf, the outer list states 4 + 12 + 10 = 26 and the inner one 4 + 10 = 14. The
// outer RIFF adds one more level of nesting.
std::vector<unsigned char> nestedLists(int depth) {
    const std::vector<unsigned char> leaf = leafLE("abcd", {1, 2});
    std::vector<unsigned char> body;
    for (int i = 0; i < depth; ++i) {
        putId(body, "LIST");
        put32le(body, static_cast<uint32_t>(4 + 12 * (depth - 1 - i) + leaf.size()));
        putId(body, "nest");
    }
    body.insert(body.end(), leaf.begin(), leaf.end());
    return riff("TEST", body);
}

const ShapeCase kShapes[] = {
    {"odd leaf is padded to even",
     [] {
         // The leaf states 3 bytes but its node reports the padded 4, so the next header is found
         // at 12 + 8 + 4 = 24. The zero byte pushed here is that padding.
         auto body = leafLE("odd ", {1, 2, 3});
         body.push_back(0);
         auto next = leafLE("next", {9, 9});
         body.insert(body.end(), next.begin(), next.end());
         return riff("TEST", body);
     },
     true, "RIFF(TEST)@0+26{odd @12+4;next@24+2;};"},
    {"zero form type is named NULL",
     [] {
         std::vector<unsigned char> b;
         putId(b, "RIFF");
         put32le(b, 4);
         put32le(b, 0);
         return b;
     },
     true, "RIFF(NULL)@0+4;"},
    {"big-endian FORM",
     [] {
         std::vector<unsigned char> b;
         putId(b, "FORM");
         put32be(b, 4 + 8 + 2);
         putId(b, "TEST");
         putId(b, "abcd");
         put32be(b, 2);
         b.push_back(7);
         b.push_back(8);
         return b;
     },
     true, "FORM(TEST)@0+14{abcd@12+2;};"},
    {"core audio file gets a virtual caff list",
     [] {
         // The list's size is the whole file, 37 bytes, since no chunk encloses the others. Chunks
         // begin after the 8-byte file header and have 12-byte headers of their own, so "data"
         // starts at 8 + 12 + 3 = 23, an odd offset that padding would have moved.
         std::vector<unsigned char> b;
         putId(b, "caff");
         put32be(b, 0x00010000);
         putId(b, "desc");
         put64be(b, 3); // no padding in this format
         b.insert(b.end(), {1, 2, 3});
         putId(b, "data");
         put64be(b, 2);
         b.insert(b.end(), {4, 5});
         return b;
     },
     true, "caff@0+37{desc@8+3;data@23+2;};"},
    {"MIDI file gets a virtual MIDI list",
     [] {
         // The list starts at 0, the same offset as its first child, because the file has no
         // enclosing header. The tracks follow at 8 + 6 = 14 and 14 + 8 + 4 = 26.
         std::vector<unsigned char> b;
         putId(b, "MThd");
         put32be(b, 6);
         b.insert(b.end(), {0, 1, 0, 2, 0, 96});
         for (int track = 0; track < 2; ++track) {
             putId(b, "MTrk");
             put32be(b, 4);
             b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
         }
         return b;
     },
     true, "MIDI@0+38{MThd@0+6;MTrk@14+4;MTrk@26+4;};"},
    {"MIDI file holding a list without a form type names it from no bytes",
     [] {
         std::vector<unsigned char> b;
         putId(b, "MThd");
         put32be(b, 6);
         b.insert(b.end(), {0, 0, 0, 1, 0, 0x60});
         putId(b, "RIFF"); // MIDI lists have no form type: nothing is read for it
         put32be(b, 0);
         return b;
     },
     true, "MIDI@0+22{MThd@0+6;RIFF(NULL)@14+0;};"},
    {"last leaf running past the end keeps its node",
     [] {
         auto b = riff("TEST", leafLE("data", {1, 2}));
         // Byte 16 is the low byte of the leaf's size. The enclosing list still fits the file, so
         // the parse succeeds and the node keeps the claimed 100.
         b[16] = 100; // the leaf now claims 100 bytes
         return b;
     },
     true, "RIFF(TEST)@0+14{data@12+100;};"},
    {"child overrunning its parent ends the parent",
     [] {
         // Parsing goes on from the end the list states, 12 + 8 + 14 = 34, not from the end its
         // child claims, so "tail" is still found as a sibling of the list.
         std::vector<unsigned char> list;
         putId(list, "LIST");
         put32le(list, 4 + 8 + 2);
         putId(list, "frm1");
         putId(list, "big ");
         put32le(list, 100); // claims far more than its list holds
         list.insert(list.end(), {1, 1});
         auto tail = leafLE("tail", {5, 6});
         list.insert(list.end(), tail.begin(), tail.end());
         return riff("TEST", list);
     },
     true, "RIFF(TEST)@0+36{LIST(frm1)@12+14{big @24+100;};tail@34+2;};"},
    {"file shorter than four bytes",
     [] {
         return std::vector<unsigned char>{'R', 'I', 'F'};
     },
     false, ""},
    {"unknown first bytes",
     [] { return std::vector<unsigned char>{'J', 'U', 'N', 'K', 0, 0, 0, 0}; }, false, ""},
    {"header cut short", [] { return std::vector<unsigned char>{'R', 'I', 'F', 'F', 8, 0}; }, false,
     ""},
    {"chunks promised but missing",
     [] {
         auto b = riff("TEST", leafLE("data", {1, 2}));
         // Byte 4 is the low byte of the list's own size. Unlike a leaf that overruns the end, a
         // list that does so fails the whole parse.
         b[4] = 200; // the list claims far more than the file has
         return b;
     },
     false, ""},
    {"list smaller than its form type",
     [] {
         std::vector<unsigned char> b;
         putId(b, "RIFF");
         put32le(b, 2);
         b.insert(b.end(), {'a', 'b'});
         return b;
     },
     false, ""},
    {"Wave64 size below its own header",
     [] {
         // A Wave64 header is a 16-byte identifier and an 8-byte size, and that size includes
         // these 24 bytes. A stated 10 would leave a negative length; the file is filled to 64
         // bytes so that shortness is not what makes it fail.
         std::vector<unsigned char> b = {'r', 'i', 'f', 'f'};
         b.resize(16, 0);
         for (int i = 0; i < 8; ++i)
             b.push_back(i == 0 ? 10 : 0);
         b.resize(64, 0);
         return b;
     },
     false, ""},
    {"32-bit size at its top is padded without wrapping",
     [] {
         // The size 4294967295 is odd, and its padded value 4294967296 needs 33 bits; in 32-bit
         // arithmetic it would become 0.
         auto b = riff("TEST", leafLE("data", {1, 2}));
         for (int i = 16; i < 20; ++i)
             b[i] = 0xFF;
         return b;
     },
     true, "RIFF(TEST)@0+14{data@12+4294967296;};"},
    {"64-bit size near its top wraps nothing",
     [] {
         // The leaf's size is 2^64 - 15, padded to 2^64 - 14, which still fits. Its data starts at
         // 16 + 12 = 28, so start plus size exceeds 2^64 and would wrap to 14, a position inside
         // the file.
         std::vector<unsigned char> b;
         putId(b, "IF64");
         for (uint64_t v = 4 + 12 + 2, i = 0; i < 8; ++i)
             b.push_back(static_cast<unsigned char>(v >> (8 * i)));
         putId(b, "TEST");
         putId(b, "abcd");
         for (int i = 0; i < 8; ++i)
             b.push_back(i == 0 ? 0xF1 : 0xFF); // odd: padding would carry past 2^64
         b.insert(b.end(), {1, 2});
         return b;
     },
     true, "IF64(TEST)@0+18{abcd@16+18446744073709551602;};"},
    {"nesting at the depth limit parses", [] { return nestedLists(IFFTree::kMaxDepth - 2); }, true,
     nullptr},
    {"nesting beyond the depth limit fails", [] { return nestedLists(5000); }, false, ""},
};

// Every case runs through three load methods, which must agree on both success and shape. The same
// file name is rewritten for each case.
TEST(IFFTree, HandMadeFilesParseAsExpected) {
    for (const auto& c : kShapes) {
        SCOPED_TRACE(c.what);
        const auto bytes = c.make();
        const fs::path file = scratchDir() / "shape.bin";
        writeAll(file, bytes);
        for (auto method :
             {zelvar::IFF_LOAD_MAPPED, zelvar::IFF_LOAD_STREAM, zelvar::IFF_LOAD_MEMORY}) {
            SCOPED_TRACE(method);
            std::unique_ptr<IFFTree> tree =
                method == zelvar::IFF_LOAD_MEMORY
                    ? std::make_unique<IFFTree>(bytes.data(), bytes.size())
                    : std::make_unique<IFFTree>(file.string(), nullptr);
            // Failed parses print a message; capturing keeps it out of the test log, and the text
            // is dropped here because another test checks it.
            testing::internal::CaptureStdout();
            const bool ok = tree->process(method);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(ok, c.parses);
            if (!ok) {
                EXPECT_EQ(tree->root(), nullptr);
            } else if (c.shape != nullptr) {
                EXPECT_EQ(dump(tree->root()), c.shape);
            }
        }
    }
    EXPECT_EQ(zelvar::MemFileCount(), 0u);
}

// A streamed tree hands out copies that must be released, while a mapped one hands out addresses
// inside the mapping that need no release. The file is 24 bytes: a 12-byte list header, an 8-byte
// leaf header and 4 data bytes.
TEST(IFFTree, ChunkPointersFollowTheLoadMethod) {
    const auto bytes = riff("TEST", leafLE("abcd", {1, 2, 3, 4}));
    const fs::path file = scratchDir() / "pointers.bin";
    writeAll(file, bytes);

    IFFTree streamed(file.string(), nullptr);
    ASSERT_TRUE(streamed.process(zelvar::IFF_LOAD_STREAM));
    const IFFTreeNode* leaf = streamed.root()->children[0]->findFirstChild("abcd");
    ASSERT_NE(leaf, nullptr);
    const unsigned char* first = streamed.GetChunkPtr(leaf, false);
    const unsigned char* second = streamed.GetChunkPtr(leaf, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second); // one copy per chunk while it is held
    EXPECT_EQ(first[3], 4);
    const unsigned char foreign = 0;
    // An address the tree never handed out is refused.
    EXPECT_FALSE(streamed.ReleaseChunkPtr(&foreign));
    EXPECT_TRUE(streamed.ReleaseChunkPtr(first));
    // The two requests above were not counted: a single release gave up the copy, so the second
    // one finds nothing.
    EXPECT_FALSE(streamed.ReleaseChunkPtr(first));
    // A length of zero gives no pointer, even at a valid offset.
    EXPECT_EQ(streamed.GetChunkPtrOffset(0, 0), nullptr);
    // Offset 23 is the last byte, so a length of 2 runs one byte past the end.
    EXPECT_EQ(streamed.GetChunkPtrOffset(bytes.size() - 1, 2), nullptr);

    IFFTree mapped(file.string(), nullptr);
    ASSERT_TRUE(mapped.process(zelvar::IFF_LOAD_MAPPED));
    const unsigned char* a =
        mapped.GetChunkPtr(mapped.root()->children[0]->children[0].get(), false);
    const unsigned char* whole = mapped.GetChunkPtr(mapped.root()->children[0].get(), true);
    ASSERT_NE(a, nullptr);
    // `whole` points at the list's header, the start of the file, and the leaf's data lies 12 + 8
    // bytes further on.
    EXPECT_EQ(a, whole + 20); // both point into the mapping
    EXPECT_FALSE(mapped.ReleaseChunkPtr(a));
    // Offset 2^64 - 3 plus 8 wraps to 5, which would pass a plain comparison with the 24-byte
    // size.
    EXPECT_EQ(mapped.GetChunkPtrOffset(~0ull - 2, 8), nullptr); // no wrap-around
}

// A stream the caller hands in is read but stays the caller's: open after the tree is gone.
TEST(IFFTree, GivenStreamIsNotClosed) {
    const auto bytes = riff("TEST", leafLE("abcd", {1, 2, 3, 4}));
    const fs::path file = scratchDir() / "given.bin";
    writeAll(file, bytes);
    FILE* stream = std::fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    {
        // The inner block ends the tree's life before the stream is used again; the seek and read
        // below work only if the tree left it open.
        IFFTree tree(file.string(), stream);
        ASSERT_TRUE(tree.process(zelvar::IFF_LOAD_STREAM));
        EXPECT_EQ(tree.getFileHandle(), stream);
        const unsigned char* p =
            tree.GetChunkPtr(tree.root()->children[0]->children[0].get(), false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 1);
        EXPECT_TRUE(tree.ReleaseChunkPtr(p));
    }
    // Offset 8 is the form type. The explicit seek is needed because the tree's reads have moved
    // the stream's position.
    ASSERT_EQ(std::fseek(stream, 8, SEEK_SET), 0);
    char type[4];
    ASSERT_EQ(std::fread(type, 1, 4, stream), 4u);
    EXPECT_EQ(std::memcmp(type, "TEST", 4), 0);
    std::fclose(stream);
}

TEST(IFFTree, EmptyAndMissingFilesFailEveryMethod) {
    const fs::path empty = scratchDir() / "empty.bin";
    writeAll(empty, {});
    // One tree takes all four calls, so a failed load must leave it able to fail again in the next
    // method.
    IFFTree tree(empty.string(), nullptr);
    EXPECT_FALSE(tree.process(zelvar::IFF_LOAD_MAPPED));
    EXPECT_FALSE(tree.process(zelvar::IFF_LOAD_STREAM));
    EXPECT_FALSE(tree.process(zelvar::IFF_LOAD_WHOLE_FILE));
    EXPECT_FALSE(tree.process(zelvar::IFF_LOAD_NONE));

    IFFTree missing((scratchDir() / "nothing-here").string(), nullptr);
    EXPECT_FALSE(missing.process(zelvar::IFF_LOAD_MAPPED));
    // Only the stream load is captured, and its output must be exactly this one message.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(missing.process(zelvar::IFF_LOAD_STREAM));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file\n");
    EXPECT_EQ(zelvar::MemFileCount(), 0u);
}

TEST(RiffWriter, SizesAndBytesReadBack) {
    auto root = zelvar::RiffWriter::list("RIFF", "ZSWT");
    root.children.emplace_back("info", std::vector<unsigned char>(144, 1));
    root.children.emplace_back("phon", std::vector<unsigned char>(60, 2));
    // The root counts its form type and both children with their headers: 4 + (8 + 144) + (8 + 60)
    // = 224. Its own 8-byte header is left out, so the file has 232 bytes.
    EXPECT_EQ(root.getSize(), 224u);

    const fs::path file = scratchDir() / "written.bin";
    ASSERT_TRUE(root.writeFile(file.string()));
    const auto bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 232u);
    // 224 is E0 and 144 is 90 in hexadecimal. The text contains zero bytes, so the length 20 is
    // given explicitly; a string comparison would stop at the first of them.
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF\xE0\0\0\0ZSWTinfo\x90\0\0\0", 20), 0);
    IFFTree tree(bytes.data(), bytes.size());
    ASSERT_TRUE(tree.process(zelvar::IFF_LOAD_MEMORY));
    EXPECT_EQ(dump(tree.root()), "RIFF(ZSWT)@0+224{info@12+144;phon@164+60;};");
}

TEST(RiffWriter, FailedWriteReportsFailureAndLeavesNoFile) {
    zelvar::RiffWriter leaf("data", std::vector<unsigned char>(16, 0));
    EXPECT_FALSE(leaf.writeFile((scratchDir() / "no-such-folder" / "x.bin").string()));
    if (fs::exists("/dev/full")) {
        // A device that is always full: the bytes cannot be written, so the rename never happens.
        EXPECT_FALSE(leaf.writeFile("/dev/full/x"));
    }
    // A folder where the file should go: the rename fails, the folder stays and no temporary is
    // left beside it.
    const fs::path blocked = scratchDir() / "blocked";
    // The folder inside makes the target a folder with content, which the failed write must leave
    // as it was.
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(leaf.writeFile(blocked.string()));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // `rfind` with position 0 matches only at the start of a name. The folder "blocked" has no dot
    // and so does not match; a leftover name such as "blocked.x" would.
    for (const auto& entry : fs::directory_iterator(scratchDir()))
        EXPECT_EQ(entry.path().filename().string().rfind("blocked.", 0), std::string::npos)
            << entry.path();
}

// Writers of one file each write under a temporary name of their own: whichever renames last
// wins, the file is always one writer's whole output, and no temporary is left behind.
TEST(RiffWriter, WritersOfOneFileNeverShareATemporary) {
    const fs::path dir = scratchDir() / "writers";
    fs::create_directories(dir);
    const fs::path target = dir / "voice.zvdb";
    std::vector<std::vector<unsigned char>> outputs;
    std::vector<std::thread> writers;
    // The threads only count failures; the check is made on the main thread after all have been
    // joined.
    std::atomic<int> failures{0};
    for (unsigned char w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            // Writer `w` writes 4096 * (w + 1) bytes, each of value `w`, so both length and
            // content name the writer and a mix of two outputs cannot pass unnoticed. `w` is
            // captured by value because the loop changes it while threads run.
            const zelvar::RiffWriter leaf("data", std::vector<unsigned char>(4096 * (w + 1), w));
            for (int i = 0; i < 20; ++i) {
                if (!leaf.writeFile(target.string()))
                    ++failures;
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const auto bytes = readAll(target);
    // Guards the subtraction and the reads of byte 8 below.
    ASSERT_GE(bytes.size(), 8u + 4096u);
    const size_t n = bytes.size() - 8; // "data", size, then one writer's bytes
    EXPECT_EQ(n % 4096, 0u);
    // 12288 data bytes, for example, belong to writer 2: 12288 / 4096 - 1.
    EXPECT_EQ(bytes[8], n / 4096 - 1);
    EXPECT_TRUE(std::all_of(bytes.begin() + 8, bytes.end(),
                            [&](unsigned char b) { return b == bytes[8]; }));
    // Must run before "fresh" is created below, since the target has to be the folder's only
    // entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A new file gets the mode of any other new file, not a temporary's private one.
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::none);
    const fs::path fresh = dir / "fresh";
    std::ofstream(fresh.string()) << "x";
    // Both files were created by the same process under the same umask, so equal modes show that
    // the writer applied the usual one.
    EXPECT_EQ(fs::status(target).permissions(), fs::status(fresh).permissions());
}

// Chunks whose stated sizes reach the top of their size field get nodes, but never a pointer.
TEST(IFFTree, HugeStatedSizesGiveNoChunkPointer) {
    // Cases are picked by words in their titles. Renaming those titles would make this loop skip
    // them without any failure.
    for (const ShapeCase& c : kShapes) {
        const std::string what = c.what;
        if (what.find("near its top") == std::string::npos &&
            what.find("at its top") == std::string::npos)
            continue;
        SCOPED_TRACE(what);
        const auto bytes = c.make();
        IFFTree tree(bytes.data(), bytes.size());
        ASSERT_TRUE(tree.process(zelvar::IFF_LOAD_MEMORY));
        const IFFTreeNode* leaf = tree.root()->children[0]->children[0].get();
        EXPECT_EQ(tree.GetChunkPtr(leaf, false), nullptr);
        EXPECT_EQ(tree.GetChunkPtr(leaf, true), nullptr);
        // The enclosing list states a size that fits the bytes, so it still gets a pointer
        // although its child does not.
        EXPECT_NE(tree.GetChunkPtr(tree.root()->children[0].get(), false), nullptr);
    }
}

// What a failed parse says on standard output.
TEST(IFFTree, ParseFailuresPrintTheirMessage) {
    // Only three of the eight size bytes are present after the name.
    std::vector<unsigned char> truncated64 = {'I', 'F', '6', '4', 8, 0, 0};
    // Each input fails at a different step of the parse, and the printed text is compared whole,
    // so an additional message would fail the test too.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"unknown first bytes", {'J', 'U', 'N', 'K', 0, 0, 0, 0}, "Not an IFF-like file\n"},
        {"4-byte size cut short", {'R', 'I', 'F', 'F', 8, 0}, "Tree Error2\n"},
        {"8-byte size cut short", truncated64, "Tree Error3\n"},
        {"form type missing", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'a', 'b'}, "Tree Error4\n"},
        {"chunks promised but missing",
         [] {
             // The lambda is called on the spot, because the built bytes need one patch before
             // they go into the table.
             auto b = riff("TEST", leafLE("data", {1, 2}));
             b[4] = 200;
             return b;
         }(),
         "Not enough space in real file for new chunks!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IFFTree tree(c.bytes.data(), c.bytes.size());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tree.process(zelvar::IFF_LOAD_MEMORY));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

} // namespace
