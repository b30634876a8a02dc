// Recordings lent to plugins through host opcodes 1 and 2: samples, labelled regions, damaged
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "engine_test_support.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/recording.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;
using testing::ScratchDir;

// Little RIFF WAVE images: PCM 16-bit, with cue points, labels and region lengths as asked.
class WaveBuilder {
public:
    // One cue point. The id is what ties the point to its label and its region length, which are
    // written as separate chunks.
    struct Cue {
        uint32_t id;
        uint32_t start;
        std::string label; // none when empty
        // Signed and wider than the 32-bit field it fills, so that a negative value can mean
        // "none" while 0 still writes a region of no length.
        int64_t length;    // no region length when negative
    };

    // Lays down the format chunk and then the sample chunk, so whatever cues() or raw() adds comes
    // after the audio. The samples must hold one value per channel for each frame. Rates are in
    // bytes: 16000 Hz in stereo gives 16000 * 2 * 2 = 64000 bytes a second and 4 bytes a frame.
    WaveBuilder(int rate, int channels, const std::vector<int16_t>& interleaved) {
        Bytes fmt;
        // Format code 1 is integer PCM; the other constructor writes 3, IEEE float.
        put16(fmt, 1);
        put16(fmt, channels);
        put32(fmt, rate);
        put32(fmt, rate * channels * 2);
        put16(fmt, channels * 2);
        put16(fmt, 16);
        chunk(body_, "fmt ", fmt);
        Bytes data;
        for (int16_t s : interleaved)
            put16(data, static_cast<uint16_t>(s));
        chunk(body_, "data", data);
    }
    // IEEE float samples of 32 or 64 bits.
    WaveBuilder(int rate, int channels, int floatBits, const std::vector<double>& interleaved) {
        // Only 32 and 64 are meant here: the result, 4 or 8, picks the branch below and must not
        // pass the 8 bytes of raw.
        const int bytes = floatBits / 8;
        Bytes fmt;
        put16(fmt, 3);
        put16(fmt, channels);
        put32(fmt, rate);
        put32(fmt, rate * channels * bytes);
        put16(fmt, channels * bytes);
        put16(fmt, floatBits);
        chunk(body_, "fmt ", fmt);
        Bytes data;
        for (double v : interleaved) {
            uint8_t raw[8];
            if (bytes == 4) {
                // A value must fit a float when 32 bits are asked for, as a conversion out of
                // range is undefined; 3e38 still fits, 1e300 needs the 64-bit form.
                const float f = static_cast<float>(v);
                // memcpy keeps the machine's byte order, which is the order of a WAVE file on a
                // little-endian machine.
                std::memcpy(raw, &f, 4);
            } else {
                std::memcpy(raw, &v, 8);
            }
            data.insert(data.end(), raw, raw + bytes);
        }
        chunk(body_, "data", data);
    }
    // Collects the points in one chunk and the labels and lengths in another during a single pass,
    // keeping the order of the list, so a test can store regions out of order. Both are appended
    // after the loop because a chunk's size is written before its content.
    WaveBuilder& cues(const std::vector<Cue>& list) {
        Bytes cue;
        // The count leads, followed by 24 bytes a point: id, position, the tag of the sample
        // chunk, two zero offsets and the sample offset, which repeats the start.
        put32(cue, static_cast<uint32_t>(list.size()));
        Bytes adtl(4);
        // The list type is four bare characters with no size after them, so it cannot go through
        // chunk().
        std::memcpy(adtl.data(), "adtl", 4);
        for (const Cue& c : list) {
            put32(cue, c.id);
            put32(cue, c.start);
            cue.insert(cue.end(), {'d', 'a', 't', 'a'});
            put32(cue, 0);
            put32(cue, 0);
            put32(cue, c.start);
            if (!c.label.empty()) {
                Bytes labl;
                put32(labl, c.id);
                labl.insert(labl.end(), c.label.begin(), c.label.end());
                // The closing NUL belongs to the chunk's size: the label "#a" makes 4 + 2 + 1 = 7
                // bytes, and chunk() then adds a pad byte.
                labl.push_back(0);
                chunk(adtl, "labl", labl);
            }
            // A region length takes 20 bytes: id, length, the "rgn " purpose and four 16-bit
            // zeros.
            if (c.length >= 0) {
                Bytes ltxt;
                put32(ltxt, c.id);
                put32(ltxt, static_cast<uint32_t>(c.length));
                ltxt.insert(ltxt.end(), {'r', 'g', 'n', ' '});
                for (int i = 0; i < 4; ++i)
                    put16(ltxt, 0);
                chunk(adtl, "ltxt", ltxt);
            }
        }
        chunk(body_, "cue ", cue);
        chunk(body_, "LIST", adtl);
        return *this;
    }
    // Appends bytes exactly as given, with no size and no padding, which lets a test add a chunk
    // that is cut or lies about its length. The outer RIFF size still counts them.
    WaveBuilder& raw(const std::vector<uint8_t>& bytes) {
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The header is made anew on each call, so it fits whatever has been added by then. Its size
    // counts "WAVE" and the chunks but not the first 8 bytes: ramp(10) in mono gives 24 + 28 = 52
    // bytes of chunks, a size of 56 and a file of 64.
    std::vector<uint8_t> bytes() const {
        Bytes out = {'R', 'I', 'F', 'F'};
        put32(out, static_cast<uint32_t>(body_.size() + 4));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }
    // Hands the path back so that it can end a chain of calls. The stream is a temporary that
    // closes with its statement, so the file is complete on return.
    std::string write(const std::string& path) const {
        const auto b = bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path;
    }

private:
    using Bytes = std::vector<uint8_t>;
    // Writes the low byte first and drops anything above 16 bits.
    static void put16(Bytes& b, uint32_t v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    }
    // The low half goes first, so 0x01020304 is stored as 04 03 02 01.
    static void put32(Bytes& b, uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    }
    // Appends a chunk whose size is true, unlike the free function of the same name further down,
    // which takes the size as an argument. The tag must have at least four characters.
    static void chunk(Bytes& b, const char* tag, const Bytes& content) {
        b.insert(b.end(), tag, tag + 4);
        put32(b, static_cast<uint32_t>(content.size()));
        b.insert(b.end(), content.begin(), content.end());
        // Chunks start at even offsets, and the pad byte is not part of the size just written.
        if (content.size() & 1)
            b.push_back(0);
    }
    // The chunks that follow "WAVE", in file order and without the RIFF header, which bytes() puts
    // in front.
    Bytes body_;
};

// Sample i is i * 100, which fits 16 bits up to i = 327. Longer ramps no longer rise throughout,
// so they suit only tests that look at the regions and not at the samples.
std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int16_t>(i * 100));
    return v;
}

// Puts start, length and label of the regions in one string, as in "10+90:#a;", so that a single
// comparison covers their number, order and content.
std::string describe(const std::vector<HostAudioRegion>& regions) {
    std::string s;
    for (const HostAudioRegion& r : regions) {
        s += std::to_string(r.start) + "+" + std::to_string(r.length) + ":" + r.label + ";";
    }
    return s;
}

// Neither the ids nor the starts are in order here, so sorting by id or keeping the file's order
// would both fail. The unlabelled region stays, with an empty label, and the label of 60
// characters comes back cut to 47.
TEST(RecordingRegions, LabelledRegionsSortedByStart) {
    const std::string long60(60, 'L');
    WaveBuilder w(22050, 1, ramp(1000));
    w.cues({{7, 500, "b a", 100},
            {2, 10, "#a", 90},
            {3, 300, "marker", -1}, // a label without a region length is no region
            {9, 700, "", 50},
            {4, 800, long60, 10}});
    std::vector<HostAudioRegion> regions;
    std::string error;
    ASSERT_TRUE(readRecordingRegions(w.bytes(), regions, error)) << error;
    EXPECT_EQ(describe(regions),
              "10+90:#a;500+100:b a;700+50:;800+10:" + std::string(47, 'L') + ";");
}

// Damaged or hostile chunk contents are read within the file and never crash.
TEST(RecordingRegions, DamagedChunksAreReadWithinBounds) {
    // Puts the given bytes after a sound format chunk and a sound sample chunk, so the damage in a
    // case lies in its tail alone.
    auto with = [](const std::vector<uint8_t>& tail) {
        return WaveBuilder(8000, 1, ramp(10)).raw(tail).bytes();
    };
    // The flag riff is the expected return value. Damage inside a RIFF WAVE file still returns
    // true, with fewer regions; false is for input that is not such a file at all.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool riff;
        size_t regions;
    } cases[] = {
        {"empty", {}, false, 0},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"RIFF but not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false, 0},
        {"cue claims 1000 points",
         with({'c', 'u', 'e', ' ', 28, 0, 0, 0, 0xE8, 3, 0, 0, 1, 0, 0, 0}), true, 0},
        {"chunk longer than the file",
         with({'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'd', 't', 'l'}), true, 0},
        {"half a chunk header", with({'c', 'u', 'e'}), true, 0},
        {"ltxt too short", with({'c', 'u', 'e', ' ', 28,  0,   0,   0,   1,   0,   0,  0, 5, 0, 0,
                                 0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0,   0,  0, 0, 0, 0,
                                 0,   0,   3,   0,   0,   0,   'L', 'I', 'S', 'T', 14, 0, 0, 0, 'a',
                                 'd', 't', 'l', 'l', 't', 'x', 't', 2,   0,   0,   0,  5, 0}),
         true, 0},
        {"label without NUL at the end",
         with({'c', 'u', 'e', ' ', 28,  0,   0,   0,   1,   0,   0,  0, 5, 0,   0,
               0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0,   0,  0, 0, 0,   0,
               0,   0,   3,   0,   0,   0,   'L', 'I', 'S', 'T', 46, 0, 0, 0,   'a',
               'd', 't', 'l', 'l', 't', 'x', 't', 20,  0,   0,   0,  5, 0, 0,   0,
               9,   0,   0,   0,   'r', 'g', 'n', ' ', 0,   0,   0,  0, 0, 0,   0,
               0,   'l', 'a', 'b', 'l', 6,   0,   0,   0,   5,   0,  0, 0, 'x', 'y'}),
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HostAudioRegion> regions;
        std::string error;
        EXPECT_EQ(readRecordingRegions(c.file, regions, error), c.riff);
        EXPECT_EQ(regions.size(), c.regions);
    }
    std::vector<HostAudioRegion> regions;
    std::string error;
    // Reads the last case again for its content; the index 7 has to follow if a case is put in
    // before it. Its label chunk ends right after "xy", so the terminator has to come from the
    // reader.
    readRecordingRegions(cases[7].file, regions, error);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_STREQ(regions[0].label, "xy");
    EXPECT_EQ(regions[0].start, 3u);
    EXPECT_EQ(regions[0].length, 9u);
}

TEST(RecordingLender, LendsSamplesAndRegionsUntilReleased) {
    ScratchDir dir;
    // Stereo: the lent samples are the channels' average.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 400; ++i) {
        // The channels differ, so taking just one of them would fail: frame 399 holds 15960 and
        // -7980, whose average is 3990, or about 0.1218 of full scale.
        stereo.push_back(static_cast<int16_t>(i * 40));
        stereo.push_back(static_cast<int16_t>(-i * 20));
    }
    const std::string path =
        WaveBuilder(16000, 2, stereo).cues({{1, 100, "l A", 200}}).write(dir.file("a.zwav"));
    EngineHost host;
    HostAudioFile record;
    record.sdkVersion = kSDKVersion;
    record.path = path.c_str();
    // The caller sets the path and the callback fills in the rest of the same record, which must
    // then be handed back for the release.
    host.host()->callback(host.host(), kHostOpenAudioFile, 0, &record);
    ASSERT_EQ(record.ok, 1) << host.recordings().lastError();
    EXPECT_EQ(record.sampleRate, 16000.0);
    ASSERT_EQ(record.frameCount, 400);
    EXPECT_NEAR(record.samples[399], (399 * 40 - 399 * 20) / 2 / 32768.0, 1e-6);
    ASSERT_EQ(record.regionCount, 1);
    EXPECT_EQ(record.regions[0].start, 100u);
    EXPECT_STREQ(record.regions[0].label, "l A");
    EXPECT_EQ(host.recordings().openCount(), 1u);

    host.host()->callback(host.host(), kHostReleaseAudioFile, 0, &record);
    EXPECT_EQ(host.recordings().openCount(), 0u);
    // The pointers are cleared because the lent memory is no longer the plugin's to read; the
    // second release below relies on the record showing that nothing is lent.
    EXPECT_EQ(record.samples, nullptr);
    EXPECT_EQ(record.regions, nullptr);
    EXPECT_EQ(record.sampleRate, 16000.0) << "the rest of the record stays as it was";
    host.host()->callback(host.host(), kHostReleaseAudioFile, 0, &record); // twice: nothing
}

TEST(RecordingLender, UnreadableRecordingsLeaveTheOkFlagZero) {
    ScratchDir dir;
    std::ofstream(dir.file("text.zwav")) << "not a recording";
    const std::string noFormat = dir.file("nofmt.zwav");
    {
        const auto b = WaveBuilder(8000, 1, ramp(10)).bytes();
        // The size field in these 12 bytes still speaks of the whole file, although no chunk
        // follows.
        std::vector<uint8_t> cut(b.begin(), b.begin() + 12); // RIFF WAVE and nothing else
        std::ofstream(noFormat, std::ios::binary)
            .write(reinterpret_cast<const char*>(cut.data()), 12);
    }
    // A FIFO and a folder are refused at once (a FIFO without a writer would stall the open).
    const std::string fifo = dir.file("fifo.zwav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EngineHost host;
    for (const std::string& path :
         {dir.file("missing.zwav"), dir.file("text.zwav"), noFormat, fifo, dir.file("")}) {
        SCOPED_TRACE(path);
        // A new record for each path, so nothing from an earlier open can pass for the result of
        // this one.
        HostAudioFile record;
        record.path = path.c_str();
        host.host()->callback(host.host(), kHostOpenAudioFile, 0, &record);
        EXPECT_EQ(record.ok, 0);
        EXPECT_EQ(record.samples, nullptr);
        EXPECT_FALSE(host.recordings().lastError().empty());
    }
    // A record whose path was never set must be refused like an unreadable file.
    HostAudioFile noPath;
    host.host()->callback(host.host(), kHostOpenAudioFile, 0, &noPath);
    EXPECT_EQ(noPath.ok, 0);
    // Six opens have failed by now, and none may have left a recording on loan.
    EXPECT_EQ(host.recordings().openCount(), 0u);
}

// libsndfile parses every chunk of a file it opens, and this LIST chunk (found by fuzzing) sent
// it into a loop that never ended; the decoder now sees only the format and sample chunks.
TEST(RecordingLender, ADamagedListChunkDoesNotStallTheDecoder) {
    ScratchDir dir;
    std::vector<uint8_t> bytes = {'R',  'I',  'F',  'F',  0x0e, 0x01, 0,   0,    'W',  'A',  'V',
                                  'E',  'f',  'm',  't',  ' ',  0x10, 0,   0,    0,    0x01, 0,
                                  0x01, 0,    0x80, 0x3e, 0,    0,    0,   0x7d, 0x20, 0,    0x02,
                                  0x0a, 0x5e, 0,    'L',  'I',  'S',  'T', 0x62, 0,    0,    0};
    for (int i = 0; i < 49; ++i)
        bytes.push_back(i == 33 || i == 44 ? 0xd0 : 0xff);
    bytes.push_back(0);
    const std::string path = dir.file("list.zwav");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Recording r;
    std::string error;
    // Coming back at all is the main point here, since a decoder caught in the loop would keep the
    // test from ending.
    EXPECT_FALSE(loadRecording(path, r, error));
    EXPECT_FALSE(error.empty());
}

// Gives an empty vector when the file cannot be opened, so a caller that cuts pieces out of the
// result has to check its size first.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds a chunk from a size that need not match the body, and adds no pad byte. Tests use this to
// claim more than is there or to leave out the padding of an odd chunk.
std::vector<uint8_t> chunk(const char* tag, uint32_t claimed, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(tag, tag + 4);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(claimed >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// libsndfile reads the body of a second format chunk as more chunks, and a damaged LIST chunk
// hidden there sent it into a loop that never ended (it hangs on the first file below even when
// handed the file itself). Such chunk lists are refused before libsndfile sees them.
TEST(RecordingLender, DamagedChunkListsAreRefusedBeforeDecoding) {
    ScratchDir dir;
    std::vector<uint8_t> damagedList = readBytes(ZV_SOURCE_DIR "/fuzz/corpus/recording_fuzz/"
                                                               "second_format_chunk.zwav");
    // The slice below takes bytes 44 to 101, so the length is checked before any iterator is
    // formed from it.
    ASSERT_EQ(damagedList.size(), 268u);
    // The second format chunk's body: the damaged LIST chunk, a data chunk follows.
    damagedList = std::vector<uint8_t>(damagedList.begin() + 44, damagedList.begin() + 102);
    // For the one case that has no sample chunk: WaveBuilder writes one in both of its
    // constructors, so that file is put together by hand.
    const std::vector<uint8_t> fmt = {1, 0, 1, 0, 0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 2, 0, 16, 0};
    struct Case {
        // WaveBuilder has already written a sample chunk, so the case of the one cut short holds
        // two as well. Its expected text shows that a false size is reported ahead of the repeated
        // chunk.
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"the file found by fuzzing: a second format chunk claiming more than the file",
         readBytes(ZV_SOURCE_DIR "/fuzz/corpus/recording_fuzz/second_format_chunk.zwav"),
         "claims 4294963200 bytes"},
        {"a second format chunk of the right size",
         WaveBuilder(16000, 1, ramp(10))
             .raw(chunk("fmt ", static_cast<uint32_t>(damagedList.size()), damagedList))
             .bytes(),
         "more than one format chunk"},
        {"a sample chunk cut short",
         WaveBuilder(16000, 1, ramp(10)).raw(chunk("data", 40, {1, 2})).bytes(),
         "\"data\" chunk claims 40 bytes where the file has 2 left"},
        {"two sample chunks", WaveBuilder(16000, 1, ramp(10)).raw(chunk("data", 2, {1, 2})).bytes(),
         "more than one sample chunk"},
        {"no sample chunk",
         [&] {
             // The size 28 is "WAVE" (4) plus the chunk header (8) and the format itself (16).
             std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 28, 0, 0, 0, 'W', 'A', 'V', 'E'};
             const std::vector<uint8_t> c = chunk("fmt ", 16, fmt);
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }(),
         "no sample chunk"},
        {"two fact chunks",
         WaveBuilder(16000, 1, ramp(10))
             .raw(chunk("fact", 4, {10, 0, 0, 0}))
             .raw(chunk("fact", 4, {10, 0, 0, 0}))
             .bytes(),
         "more than one fact chunk"},
        {"a chunk tag that is not text",
         WaveBuilder(16000, 1, ramp(10)).raw(chunk("\x01xy\xff", 9, {})).bytes(),
         "\"\\x01xy\\xff\" chunk claims 9 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.zwav");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        Recording r;
        std::string error;
        EXPECT_FALSE(loadRecording(path, r, error));
        EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
        // The general wording alone would let a file be refused for another reason than the one
        // its case is about.
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// What the check leaves alone: a last chunk without its pad byte, one fact chunk, chunks of
// other kinds before and after the audio.
TEST(RecordingLender, SoundChunkListsStillDecode) {
    ScratchDir dir;
    // The last chunk has an odd size of 3 and chunk() adds no padding, so the file ends without
    // its pad byte. The fact chunk's 10 agrees with the ten frames of the ramp.
    const std::string path = WaveBuilder(16000, 1, ramp(10))
                                 .raw(chunk("fact", 4, {10, 0, 0, 0}))
                                 .cues({{1, 2, "a", 4}})
                                 .raw(chunk("junk", 3, {1, 2, 3}))
                                 .write(dir.file("sound.zwav"));
    Recording r;
    std::string error;
    ASSERT_TRUE(loadRecording(path, r, error)) << error;
    EXPECT_EQ(r.samples.size(), 10u);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_STREQ(r.regions[0].label, "a");
}

// A recording made by another program decodes the same way.
TEST(RecordingLender, DecodesAFileMadeBySox) {
    ScratchDir dir;
    const std::string path = dir.file("tone.wav");
    // The shell returns a failure when it cannot find the program, and the test is then skipped
    // instead of failing.
    if (std::system(
            ("sox -n -r 22050 -c 1 -b 16 " + path + " synth 0.1 sine 441 2>/dev/null").c_str()) !=
        0) {
        GTEST_SKIP() << "sox is not installed";
    }
    Recording r;
    std::string error;
    ASSERT_TRUE(loadRecording(path, r, error)) << error;
    EXPECT_EQ(r.sampleRate, 22050.0);
    // 0.1 s at 22050 Hz is 2205 samples.
    EXPECT_EQ(r.samples.size(), 2205u);
    EXPECT_TRUE(r.regions.empty());
    float peak = 0;
    for (float s : r.samples)
        peak = std::max(peak, std::fabs(s));
    // Catches audio that has the right length but decodes to silence or on the wrong scale.
    EXPECT_GT(peak, 0.5f);
}

// Float samples may go past full scale, but beyond 8 times it (where no real take goes) they are
// clamped and counted, so that nothing derived from them overflows; a double too large for a
// float is clamped too, not turned into an infinity, and each channel before the mix.
TEST(RecordingLender, SamplesFarBeyondFullScaleAreClampedAndCounted) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int bits;
        int channels;
        std::vector<double> values;
        std::vector<float> samples;
        // Counts samples of single channels, not frames. In the stereo case the first frame clamps
        // twice and averages to 8, and the second clamps once, giving (8 - 2) / 2 = 3, so three
        // samples are counted for two frames. A value of exactly 8 or -8 is not counted.
        uint64_t clamped;
    } cases[] = {
        {"32-bit, headroom kept up to the limit",
         32,
         1,
         {0.5, -1.5, 8.0, -8.0, 9.0, 3e38, -3e38},
         {0.5f, -1.5f, 8.0f, -8.0f, 8.0f, 8.0f, -8.0f},
         3},
        {"64-bit beyond the float range", 64, 1, {1e300, -1e300, 0.25}, {8.0f, -8.0f, 0.25f}, 2},
        {"32-bit stereo", 32, 2, {3e38, 3e38, 3e38, -2.0}, {8.0f, 3.0f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            WaveBuilder(16000, c.channels, c.bits, c.values).write(dir.file("float.zwav"));
        Recording r;
        std::string reason;
        ASSERT_TRUE(loadRecording(path, r, reason)) << reason;
        EXPECT_EQ(r.samples, c.samples);
        EXPECT_EQ(r.clamped, c.clamped);
    }
}

// A sample that is no number at all cannot be clamped to anything meaningful: the recording is
// refused, and the reason says where the sample is (also past the first block decoded).
TEST(RecordingLender, NonFiniteSamplesAreRefusedWithTheirPlace) {
    ScratchDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int bits;
        int channels;
        int rate;
        size_t values;
        // In stereo, index 7 is frame 7 / 2 = 3 in the second channel, and 3 / 8000 s = 0.000375
        // s. In mono the index is the sample itself: 70000 at 1000 Hz is 70 s.
        size_t at; // of the value in the interleaved samples
        double value;
        const char* reason;
    } cases[] = {
        {32, 1, 16000, 10, 5, nan,
         "has a sample that is not a finite number (nan) at sample 5 (0.0003125 s)"},
        {32, 2, 8000, 10, 7, inf,
         "has a sample that is not a finite number (inf) at frame 3 (0.000375 s) of channel 2"},
        {64, 1, 1000, 80000, 70000, -inf,
         "has a sample that is not a finite number (-inf) at sample 70000 (70 s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The other values are finite, so the one replaced below is the only possible cause of the
        // refusal.
        std::vector<double> values(c.values, 0.125);
        values[c.at] = c.value;
        const std::string path =
            WaveBuilder(c.rate, c.channels, c.bits, values).write(dir.file("nan.zwav"));
        Recording r;
        std::string reason;
        EXPECT_FALSE(loadRecording(path, r, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// Nothing larger than a RIFF file can be is read: the size alone refuses it, before any of it is
// held (these files are sparse and cost no disk).
TEST(RecordingLender, FilesPastTheRiffLimitAreRefusedBeforeReading) {
    ScratchDir dir;
    // The largest 32-bit size, 4294967295, plus the 8 bytes in front that it does not count.
    EXPECT_EQ(kLargestRecordingBytes, 4294967303u);
    // One byte past the limit, then 200 GiB; the shift needs the 64-bit type, as the result does
    // not fit in 32 bits.
    for (const uint64_t size : {kLargestRecordingBytes + 1, uint64_t{200} << 30}) {
        // Written again in each round, because truncate has stretched the previous one. The small
        // file is sound, so only its length can be the reason for the refusal.
        const std::string path = WaveBuilder(16000, 1, ramp(10)).write(dir.file("huge.zwav"));
        if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0)
            GTEST_SKIP() << "no sparse file of " << size << " bytes here";
        Recording r;
        std::string reason;
        EXPECT_FALSE(loadRecording(path, r, reason));
        EXPECT_EQ(reason, "is too large: " + std::to_string(size) + " bytes, at most 4294967303");
        EXPECT_TRUE(r.samples.empty());
    }
}

// The decoder is handed the format, fact and sample chunks moved forward over the others in
// place: audio after other chunks, and a last sample chunk without its pad byte, decode whole.
TEST(RecordingLender, AudioAfterOtherChunksDecodesWhole) {
    ScratchDir dir;
    const std::vector<uint8_t> fmt8 = {1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0};
    // The RIFF size stays zero until the chunks are in place and is filled in below.
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The body of "junk" brings its own pad byte, a fourth byte for a size of 3, while "data" has
    // five bytes and none.
    for (const auto& c : {chunk("LIST", 6, {'a', 'd', 't', 'l', 1, 2}), chunk("fmt ", 16, fmt8),
                          chunk("junk", 3, {7, 7, 7, 0}), chunk("data", 5, {128, 192, 64, 255, 0})})
        bytes.insert(bytes.end(), c.begin(), c.end());
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    const std::string path = dir.file("late.zwav");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Recording r;
    std::string reason;
    ASSERT_TRUE(loadRecording(path, r, reason)) << reason;
    EXPECT_EQ(r.sampleRate, 8000.0);
    // 8-bit samples are unsigned with silence at 128, so a byte v becomes (v - 128) / 128: 192
    // gives 0.5, 64 gives -0.5 and 0 gives -1.
    EXPECT_EQ(r.samples, (std::vector<float>{0.0f, 0.5f, -0.5f, 127.0f / 128.0f, -1.0f}));
}

// The record carries the engine's word on its last open, for the plugin to pass on: why it was
// refused, how many samples were clamped. An open or a release clears it.
TEST(RecordingLender, TheRecordSaysWhyAnOpenFailedAndWhatWasClamped) {
    ScratchDir dir;
    const std::string damaged = WaveBuilder(16000, 1, ramp(10))
                                    .raw(chunk("data", 40, {1, 2}))
                                    .write(dir.file("damaged.zwav"));
    const std::string loud =
        WaveBuilder(16000, 1, 32, {0.5, 20.0, -20.0}).write(dir.file("loud.zwav"));
    const std::string plain = WaveBuilder(16000, 1, ramp(10)).write(dir.file("plain.zwav"));
    const std::string missing = dir.file("missing.zwav");
    EngineHost host;
    // One record serves all the calls below, so a note or flag left over from an earlier open
    // would show up in a later check.
    HostAudioFile record;
    record.sdkVersion = kSDKVersion;
    // The record keeps only a pointer to the path, so the strings are locals that outlive the
    // calls. The note is copied out because the next call overwrites it.
    const auto open = [&](const std::string& path) {
        record.path = path.c_str();
        host.host()->callback(host.host(), kHostOpenAudioFile, 0, &record);
        return std::string(record.note);
    };
    const auto release = [&] {
        host.host()->callback(host.host(), kHostReleaseAudioFile, 0, &record);
        return std::string(record.note);
    };
    EXPECT_EQ(open(damaged),
              "is damaged: its \"data\" chunk claims 40 bytes where the file has 2 left");
    EXPECT_EQ(record.ok, 0);
    // The note leaves out the file's name; the host's own message puts "recording" and the path in
    // front of the same words.
    EXPECT_EQ(host.recordings().lastError(), "recording " + damaged + " " + record.note);
    EXPECT_EQ(open(loud), "has 2 samples beyond 8 times full scale (+18 dBFS), clamped to it");
    EXPECT_EQ(record.ok, 1);
    EXPECT_EQ(release(), "");
    EXPECT_EQ(open(missing), "cannot be opened: No such file or directory");
    EXPECT_EQ(open(plain), "");
    EXPECT_EQ(record.ok, 1);
    // The plain recording is still on loan when its record is used for this open, which fails. The
    // count of 0 at the end shows that the earlier loan must not be lost by that.
    EXPECT_EQ(open(damaged).substr(0, 11), "is damaged:");
    EXPECT_EQ(release(), "");
    EXPECT_EQ(host.recordings().openCount(), 0u);
}

} // namespace
} // namespace zelvar::engine
