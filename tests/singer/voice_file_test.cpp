#include "fixture_voice.h"
#include "voice_file_edit.h"

#include "phonetics/phoneme.h"
#include "singer/iff_tree.h"
#include "singer/mem_file.h"
#include "singer/riff_writer.h"
#include "singer/spectral_analysis.h"
#include "singer/voice_db_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using acme::PhonemeKey;
using acme::SegmentKey;
using acme::SpectralAnalysisCv2;
using voice_file_edit::Chunk;
using voice_file_edit::chunksOf;
using voice_file_edit::fileOf;
using voice_file_edit::first;
using voice_file_edit::forFrames;
using voice_file_edit::poke;
using voice_file_edit::readAll;
using voice_file_edit::scratch;
using voice_file_edit::writeAll;

namespace {

int32_t code(const char* s) {
    return zelvar::makePhonemeCode(s);
}

std::vector<unsigned char> fixtureFile(const fixture::VoiceOptions& options = {}) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice, options);
    const fs::path path = scratch("fixture.qvrfmt");
    EXPECT_TRUE(voice.saveSpectrumFile(path.string()));
    return readAll(path);
}

int loadBytes(const std::vector<unsigned char>& bytes, SpectralAnalysisCv2& voice) {
    const fs::path path = scratch("candidate.qvrfmt");
    writeAll(path, bytes);
    testing::internal::CaptureStdout();
    const int result = voice.loadSpectrumFile(path.string());
    testing::internal::GetCapturedStdout();
    return result;
}

// ---- round trip through every getter ----

struct Variant {
    const char* name;
    fixture::VoiceOptions options;
};

class VoiceRoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(VoiceRoundTrip, SavedVoiceLoadsBackIdenticallyThroughEveryGetter) {
    const auto& options = GetParam().options;
    SpectralAnalysisCv2 original;
    fixture::buildVoice(original, options);
    const fs::path first = scratch("first.qvrfmt"), second = scratch("second.qvrfmt");
    ASSERT_TRUE(original.saveSpectrumFile(first.string()));

    SpectralAnalysisCv2 loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(first.string()), SpectralAnalysisCv2::kLoaded);
    ASSERT_TRUE(loaded.saveSpectrumFile(second.string()));
    EXPECT_EQ(readAll(first), readAll(second)); // byte-identical

    // Settings and records.
    EXPECT_EQ(loaded.floatFrames, options.floatFrames);
    EXPECT_EQ(loaded.useXsampaIds, options.useXsampaIds);
    EXPECT_EQ(loaded.lpcNoise, original.lpcNoise);
    EXPECT_EQ(loaded.interpolationMode, 2u);
    EXPECT_EQ(loaded.noiseCalcMode, 3u);
    EXPECT_EQ(loaded.formantMode, 1u);
    EXPECT_EQ(loaded.windowKeytrack, 0.5f);
    EXPECT_EQ(loaded.voiceSampleRate, 22050.0f);
    EXPECT_EQ(loaded.waveDataSize, 512u);
    EXPECT_EQ(loaded.waveData, original.waveData);
    ASSERT_EQ(loaded.frames.size(), original.frames.size());
    ASSERT_EQ(loaded.lpcData.size(), original.lpcData.size());
    EXPECT_EQ(loaded.segmenter.phonemes.size(), fixture::phonemeSymbols().size());
    EXPECT_EQ(loaded.segmenter.segments.size(), original.segmenter.segments.size());
    EXPECT_EQ(loaded.segmenter.pitchSelector.groups, original.segmenter.pitchSelector.groups);
    for (const auto& [key, info] : original.segmenter.phonemes) {
        auto it = loaded.segmenter.phonemes.find(key);
        ASSERT_NE(it, loaded.segmenter.phonemes.end()) << zelvar::phonemeCodeToString(key.id);
        EXPECT_EQ(it->second.loopStart, info.loopStart);
        EXPECT_EQ(it->second.formants.given, info.formants.given);
        EXPECT_EQ(it->second.formants.formants[1], info.formants.formants[1]);
        EXPECT_EQ(it->second.labelFlags[3], 1);
    }

    // Frame getters. A time equal to frame i's lies at the end of the pair (i - 1, i).
    for (size_t i = 1; i < loaded.frames.size(); i += 5) {
        const double t = loaded.frames[i].time;
        int hint = 0;
        float fraction = -1.0f;
        loaded.getSliceIndex(t, hint, fraction);
        EXPECT_EQ(hint, static_cast<int>(i) - 1);
        EXPECT_EQ(fraction, 1.0f);
        EXPECT_EQ(loaded.getPitch(t, hint), options.pitch);
        EXPECT_FLOAT_EQ(loaded.getNoiseLimit(t, hint), original.frames[i].noiseLimit);

        std::vector<float> fromLoaded(512), fromOriginal(512);
        int h1 = 0, h2 = 0;
        loaded.getWave(t, 256, fromLoaded.data(), h1, false);
        original.getWave(t, 256, fromOriginal.data(), h2, false);
        EXPECT_EQ(fromLoaded, fromOriginal);
        if (options.floatFrames) { // the cubic blend at fraction 1 is frame i itself
            const float* stored = reinterpret_cast<const float*>(loaded.waveData.data()) +
                                  loaded.frames[i].dataOffset;
            for (int v = 0; v < 512; v += 37)
                EXPECT_EQ(fromLoaded[v], stored[v]) << v;
        }
        float ladder[33];
        loaded.getFilterLadder(t, hint, ladder);
        if (options.lpc) {
            EXPECT_FLOAT_EQ(ladder[0], original.lpcData[i].gain);
            EXPECT_FLOAT_EQ(ladder[5], original.lpcData[i].coefficients[4] / 128.0f);
        } else {
            EXPECT_EQ(ladder[0], 0.0f);
        }
    }

    // The inventory answers a context of the recorded sequence.
    acme::ContextKey context;
    context.keys[0] = {code("#"), 0};
    context.keys[3] = {code("m"), 0};
    context.keys[4] = {code("A"), 0};
    context.keys[1] = {code("i"), 0};
    context.keys[2] = {code("s"), 0};
    acme::PlayableSegmenttCv2 segment;
    ASSERT_TRUE(loaded.getContextDiphone(context, segment, false, 200.0f));
    ASSERT_TRUE(segment.found);
    ASSERT_NE(segment.source, nullptr);
    EXPECT_EQ(segment.source->leftContext, (PhonemeKey{code("#"), 0}));
    EXPECT_EQ(segment.current.loopStart, loaded.segmenter.phonemes.at({code("A"), 0}).loopStart);
    EXPECT_EQ(segment.sourceSecondFormants.formants[0], 0.71f);
}

INSTANTIATE_TEST_SUITE_P(Forms, VoiceRoundTrip,
                         ::testing::Values(Variant{"float", {}},
                                           Variant{"bytesWithLpc",
                                                   {.floatFrames = false, .lpc = true}},
                                           Variant{"baseIds", {.useXsampaIds = false}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a load refuses ----

struct Rejection {
    const char* what;
    std::function<void(std::vector<Chunk>&)> edit;
    int expected;
};

const Rejection kRejections[] = {
    {"unknown magic", [](auto& c) { first(c, "info")->data[0] = 'X'; }, 6},
    {"info shorter than 32 bytes", [](auto& c) { first(c, "info")->data.resize(30); }, 6},
    {"no info", [](auto& c) { c.erase(c.begin()); }, 6},
    {"duplicate phoneme", [](auto& c) { c.insert(c.begin() + 1, *first(c, "phon")); }, 7},
    {"phoneme record too short", [](auto& c) { first(c, "phon")->data.resize(54); }, 7},
    {"diphone record too short", [](auto& c) { first(c, "diph")->data.resize(46); }, 7},
    {"pitch group too short", [](auto& c) { first(c, "pgrp")->data.resize(10); }, 7},
    {"frame record too short", [](auto& c) { first(c, "pfrm")->data.resize(30); }, 7},
    {"frames of different sizes",
     [](auto& c) {
         forFrames(c, [](Chunk& f, int i) {
             if (i == 3)
                 poke<uint32_t>(f.data, 16, 256);
         });
     },
     7},
    {"no data chunk", [](auto& c) { c.pop_back(); }, 7},
    {"negative frame count", [](auto& c) { poke<int32_t>(first(c, "info")->data, 28, -1); }, 8},
    // Offsets, sizes, pitches and times that would be read out of bounds or divide by zero.
    {"frame data past the end",
     [](auto& c) {
         forFrames(c, [](Chunk& f, int i) {
             if (i == 2)
                 poke<uint32_t>(f.data, 8, 0x7FFFFFF0u);
         });
     },
     6},
    {"last frame one value short",
     [](auto& c) { first(c, "data")->data.resize(first(c, "data")->data.size() - 4); }, 6},
    {"frame size not a multiple of 32",
     [](auto& c) { forFrames(c, [](Chunk& f, int) { poke<uint32_t>(f.data, 16, 500); }); }, 6},
    {"frame size zero",
     [](auto& c) { forFrames(c, [](Chunk& f, int) { poke<uint32_t>(f.data, 16, 0); }); }, 6},
    {"pitch zero",
     [](auto& c) {
         forFrames(c, [](Chunk& f, int i) {
             if (i == 4)
                 poke<float>(f.data, 20, 0.0f);
         });
     },
     6},
    {"pitch not a number",
     [](auto& c) {
         forFrames(c, [](Chunk& f, int i) {
             if (i == 4)
                 poke<float>(f.data, 20, NAN);
         });
     },
     6},
    {"frame times descend",
     [](auto& c) {
         forFrames(c, [](Chunk& f, int i) {
             if (i == 5)
                 poke<double>(f.data, 0, -1.0);
         });
     },
     6},
};

TEST(VoiceFile, LoadRefusesDamagedFiles) {
    const auto chunks = chunksOf(fixtureFile());
    for (const auto& r : kRejections) {
        SCOPED_TRACE(r.what);
        auto edited = chunks;
        r.edit(edited);
        SpectralAnalysisCv2 voice;
        EXPECT_EQ(loadBytes(fileOf(edited), voice), r.expected);
    }
}

TEST(VoiceFile, LoadRefusesFilesThatAreNotVoices) {
    SpectralAnalysisCv2 voice;
    EXPECT_EQ(voice.loadSpectrumFile(scratch("absent.qvrfmt").string()), 11);
    EXPECT_EQ(loadBytes({'n', 'o', 'p', 'e', 0, 0, 0, 0}, voice), 8);
    EXPECT_EQ(loadBytes({}, voice), 8); // cannot be mapped, and the stream finds no header
    fs::create_directories(scratch("folder.qvrfmt"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(voice.loadSpectrumFile(scratch("folder.qvrfmt").string()), 8);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loadBytes(fileOf(chunksOf(fixtureFile()), "WAVE"), voice), 6);

    // A "data" chunk stating more than 0x3FFFFFFF bytes as the last leaf.
    auto chunks = chunksOf(fixtureFile());
    chunks.back().data.resize(16);
    auto bytes = fileOf(chunks);
    poke<uint32_t>(bytes, bytes.size() - 20, 0x40000000u);
    SpectralAnalysisCv2 big;
    EXPECT_EQ(loadBytes(bytes, big), 6);

    // The load adds to the voice: a second load of the same file finds its phonemes present.
    SpectralAnalysisCv2 twice;
    const auto file = fixtureFile();
    EXPECT_EQ(loadBytes(file, twice), 1);
    EXPECT_EQ(loadBytes(file, twice), 7);
}

// ---- rules for older and shorter records ----

TEST(VoiceFile, ShorterRecordsKeepDefaults) {
    const auto chunks = chunksOf(fixtureFile({.lpc = true}));
    {
        SCOPED_TRACE("first-generation file: 132-byte info, 72-byte diphones, no pitch groups");
        auto edited = chunks;
        first(edited, "info")->data.resize(132);
        std::vector<Chunk> kept;
        for (auto& c : edited) {
            if (c.id == "diph")
                c.data.resize(72);
            if (c.id != "pgrp")
                kept.push_back(c);
        }
        SpectralAnalysisCv2 voice;
        ASSERT_EQ(loadBytes(fileOf(kept), voice), 1);
        EXPECT_EQ(voice.segmenter.pitchSelector.groups,
                  (std::vector<acme::PitchGroupCv2>{{0, 0, 0}}));
        EXPECT_EQ(voice.formantMode, 0u);
        EXPECT_EQ(voice.windowKeytrack, 1.0f);
        EXPECT_FALSE(voice.segmenter.pitchGroupSwitch);
        for (const auto& [key, info] : voice.segmenter.segments)
            EXPECT_EQ(info.pitchFolderIndex, 0);
        int group = -1, d = -1, l = -1;
        voice.segmenter.pitchSelector.getPitchGroup(440.0f, group, d, l);
        EXPECT_EQ(group, 0);
    }
    {
        SCOPED_TRACE("36-byte frames with LPC load with LPC data 0");
        auto edited = chunks;
        forFrames(edited, [](Chunk& f, int) { f.data.resize(36); });
        SpectralAnalysisCv2 voice;
        ASSERT_EQ(loadBytes(fileOf(edited), voice), 1);
        ASSERT_EQ(voice.lpcData.size(), voice.frames.size());
        EXPECT_EQ(voice.lpcData[3].gain, 0.0f);
        EXPECT_EQ(voice.lpcData[3].coefficients[0], 0);
    }
}

TEST(VoiceFile, InfoGroupsFollowTheChunkSize) {
    // Base identifiers, so that the ids still read right when the flag at 108 is cut off.
    auto chunks = chunksOf(fixtureFile({.useXsampaIds = false}));
    auto& info = first(chunks, "info")->data;
    poke<uint32_t>(info, 72, 0); // interpolationMode, inside the 88-byte group
    info.resize(100);            // spliceMode (1 in the fixture) and the rest are cut off
    SpectralAnalysisCv2 voice;
    ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
    EXPECT_EQ(voice.interpolationMode, 0u);
    EXPECT_EQ(voice.noiseCalcMode, 3u);
    EXPECT_EQ(voice.spliceMode, 0u);
    EXPECT_FALSE(voice.useXsampaIds);
    EXPECT_EQ(voice.segmenter.phonemes.size(), fixture::phonemeSymbols().size());
    EXPECT_EQ(voice.voiceSampleRate, 44100.0f);
}

TEST(VoiceFile, RecordDetailsSurviveTheFile) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice, {.useXsampaIds = false});
    // Two diphones with one key are both kept, in the order they were added.
    const SegmentKey key{{code("m"), 0}, {code("A"), 0}};
    acme::SegmentInfoCv2 extra = voice.segmenter.segments.find(key)->second;
    extra.startTime = 123.0;
    voice.segmenter.segments.emplace(key, extra);
    // A pitch group of -1 is stored in one byte and sign-extended back.
    voice.segmenter.pitchSelector.groups.push_back({-1, 2, 60});
    const fs::path path = scratch("details.qvrfmt");
    ASSERT_TRUE(voice.saveSpectrumFile(path.string()));

    const auto chunks = chunksOf(readAll(path));
    int groups = 0;
    for (const auto& c : chunks)
        if (c.id == "pgrp" && ++groups == 2) {
            EXPECT_EQ(c.data, (std::vector<unsigned char>{0xFF, 0, 0, 0, 2, 0, 0, 0, 60, 0, 0, 0}));
        }

    SpectralAnalysisCv2 loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(path.string()), 1);
    auto range = loaded.segmenter.segments.equal_range(key);
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_NE(range.first->second.startTime, 123.0);
    EXPECT_EQ(std::next(range.first)->second.startTime, 123.0);
    EXPECT_EQ(loaded.segmenter.pitchSelector.groups[1], (acme::PitchGroupCv2{-1, 2, 60}));
    // Stored as base identifiers, an "any" context stays "any" (it used to come back as the
    // pause, which changed which segment a context chose once the voice had been saved).
    EXPECT_EQ(range.first->second.secondRightContext, (PhonemeKey{-1, 0}));
    int group = -1, d = -1, l = -1;
    EXPECT_EQ(loaded.segmenter.pitchSelector.getPitchGroup(440.0f, group, d, l), 2);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(d, -1);
}

// A voice saved with base identifiers before "any" was stored as itself holds 0 there: it
// still loads, and reads that context as the pause as it always did.
TEST(VoiceFile, AnyContextsOfOlderBaseIdentifierFiles) {
    auto chunks = chunksOf(fixtureFile({.useXsampaIds = false}));
    Chunk* diph = first(chunks, "diph");
    ASSERT_EQ(diph->data.size(), 76u);
    EXPECT_EQ((std::vector<unsigned char>(diph->data.begin() + 48, diph->data.begin() + 52)),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
    poke<uint32_t>(diph->data, 48, 0);
    SpectralAnalysisCv2 voice;
    ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
    EXPECT_EQ(voice.segmenter.segments.begin()->second.leftContext, (PhonemeKey{code("#"), 0}));
    EXPECT_EQ(voice.segmenter.segments.begin()->second.rightContext, (PhonemeKey{-1, 0}));
}

TEST(VoiceFile, SpliceEqualisersCoverEveryJoin) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice);
    voice.segmenter.pitchSelector.groups = {{0, 0, 0}, {1, 0, 60}, {0, 0, 72}};
    voice.generateSpectrumEq();
    // Every record is in folder 0, which groups 0 and 2 use.
    ASSERT_EQ(voice.eqSlices.size(), 2 * voice.segmenter.segments.size());
    for (const auto& slice : voice.eqSlices) {
        ASSERT_EQ(slice.startGains.size(), 512u);
        ASSERT_EQ(slice.endGains.size(), 512u);
        EXPECT_EQ(slice.startGains[0], voice.spliceGainMax); // bin 0 is silent on both sides
        // (Below 1e-12 of segment energy the ratio may fall under the minimum.)
        for (float g : slice.endGains)
            ASSERT_TRUE(g >= 0.0f && g <= voice.spliceGainMax) << g;
    }
    // A join out of the silent pause: its loop side is the quieter, so the gain is below 1.
    const auto pauseToM =
        std::find_if(voice.eqSlices.begin(), voice.eqSlices.end(), [](const auto& s) {
            return s.first == PhonemeKey{code("#"), 0} && s.second == PhonemeKey{code("m"), 0};
        });
    ASSERT_NE(pauseToM, voice.eqSlices.end());
    EXPECT_LT(pauseToM->startGains[3], 1.0f);
    EXPECT_EQ(pauseToM->startGains[3], pauseToM->startGains[256 + 3]);
    for (const auto& [key, record] : voice.segmenter.segments) {
        ASSERT_EQ(record.endEqualisers.size(), 3u);
        EXPECT_NE(record.endEqualisers[0], nullptr);
        EXPECT_EQ(record.endEqualisers[1], nullptr);
    }
    const auto& mToA =
        voice.segmenter.segments.find(SegmentKey{{code("m"), 0}, {code("A"), 0}})->second;
    EXPECT_NE(mToA.startEqualisers[2], mToA.startEqualisers[0]);
}

// A segment side without pitch joins unstretched: its gains are those of a voice whose pitch
// never changes.
TEST(VoiceFile, SpliceEqualiserWithoutPitchUsesRatioOne) {
    SpectralAnalysisCv2 steady, unpitched;
    fixture::buildVoice(steady);
    fixture::buildVoice(unpitched);
    for (auto& frame : unpitched.frames)
        frame.pitch = 0.0f;
    steady.generateSpectrumEq();
    unpitched.generateSpectrumEq();
    ASSERT_EQ(unpitched.eqSlices.size(), steady.eqSlices.size());
    for (size_t i = 0; i < steady.eqSlices.size(); ++i) {
        EXPECT_EQ(unpitched.eqSlices[i].startGains, steady.eqSlices[i].startGains) << i;
        EXPECT_EQ(unpitched.eqSlices[i].endGains, steady.eqSlices[i].endGains) << i;
    }
}

// A voice of 50,000 loop records, loaded and equalised as the singer does at start-up: each
// phoneme's loops are looked up once for each loop folder in use, not once for every segment
// and pitch group, which would cost the square of the loops. The test counts the lookups (and
// the loop records each one reads) through a lookup of its own that forwards to the real one.
TEST(VoiceFile, SpliceEqualisationLooksEachPhonemesLoopsUpOncePerFolder) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice, {.repeats = 20}); // 220 segments in folder 0
    const size_t segmentsInFolder0 = voice.segmenter.segments.size();
    const auto& symbols = fixture::phonemeSymbols();
    constexpr int kLoops = 50000;
    for (int i = 0; i < kLoops; ++i) {
        const PhonemeKey k{code(symbols[static_cast<size_t>(i) % symbols.size()].c_str()), 0};
        const auto& phoneme = voice.segmenter.phonemes.at(k);
        acme::SegmentInfoCv2 loop;
        loop.startTime = phoneme.loopStart;
        loop.endTime = phoneme.loopEnd;
        loop.pitchFolderIndex = 1 + i / static_cast<int>(symbols.size()) % 2;
        voice.segmenter.segments.emplace(SegmentKey{k, k}, loop);
    }
    voice.segmenter.pitchSelector.groups = {{0, 1, 0}, {0, 2, 60}};
    voice.segmenter.pitchGroupSwitch = true;
    const fs::path path = scratch("many_loops.qvrfmt");
    ASSERT_TRUE(voice.saveSpectrumFile(path.string()));

    SpectralAnalysisCv2 loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(path.string()), 1);
    ASSERT_EQ(loaded.segmenter.segments.size(), segmentsInFolder0 + kLoops);
    const acme::WaveSegmenterCv2& segmenter = loaded.segmenter;
    std::map<std::pair<PhonemeKey, int>, int> asked;
    uint64_t scanned = 0;
    std::vector<acme::SpectrumEqSliceCv2> slices;
    segmenter.fillSpectrumEqSliceCv2Vec(slices, [&](PhonemeKey key, int loopFolder) {
        ++asked[{key, loopFolder}];
        scanned += segmenter.segments.count(SegmentKey{key, key});
        return segmenter.findLoopForPitch(key, loopFolder);
    });
    // Both groups join the segments of folder 0; the loops themselves get no slices.
    ASSERT_EQ(slices.size(), 2 * segmentsInFolder0);
    for (const auto& [phonemeAndFolder, times] : asked)
        EXPECT_EQ(times, 1) << "folder " << phonemeAndFolder.second;
    // Every loop record (and the fixture's own loops) read once per loop folder; looking them up
    // per slice side would read about 440 x 2 x 8,300.
    EXPECT_LE(scanned, 2u * (kLoops + segmentsInFolder0));
    EXPECT_GT(scanned, 0u);

    // The singer's own build makes the same slices.
    loaded.generateSpectrumEq();
    ASSERT_EQ(loaded.eqSlices.size(), slices.size());
    for (size_t i = 0; i < slices.size(); ++i) {
        const acme::SpectrumEqSliceCv2 &a = slices[i], &b = loaded.eqSlices[i];
        EXPECT_TRUE(a.first == b.first && a.second == b.second) << i;
        EXPECT_EQ(a.firstLoopStart, b.firstLoopStart) << i;
        EXPECT_EQ(a.firstLoopEnd, b.firstLoopEnd) << i;
        EXPECT_EQ(a.secondLoopStart, b.secondLoopStart) << i;
        EXPECT_EQ(a.secondLoopEnd, b.secondLoopEnd) << i;
    }
}

// Flags of the information chunk: the id form counts any non-zero value, the pitch-group
// switch only a stored 1.
TEST(VoiceFile, InfoFlagsReadAsStored) {
    const struct {
        uint32_t xsampa, pitchGroups;
        bool wantXsampa, wantPitchGroups;
    } cases[] = {{1, 1, true, true}, {5, 2, true, false}, {0xFFFFFFFF, 0, true, false}};
    const auto chunks = chunksOf(fixtureFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitchGroups);
        auto edited = chunks;
        poke<uint32_t>(first(edited, "info")->data, 108, c.xsampa);
        poke<uint32_t>(first(edited, "info")->data, 140, c.pitchGroups);
        SpectralAnalysisCv2 voice;
        ASSERT_EQ(loadBytes(fileOf(edited), voice), 1);
        EXPECT_EQ(voice.useXsampaIds, c.wantXsampa);
        EXPECT_EQ(voice.segmenter.pitchGroupSwitch, c.wantPitchGroups);
    }
}

TEST(VoiceFile, FailedSaveReportsFailure) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice);
    EXPECT_FALSE(voice.saveSpectrumFile(scratch("missing-folder/voice_db.qvrfmt").string()));
}

// ---- damaged files: every load succeeds or fails cleanly ----

TEST(VoiceFile, FlippedAndTruncatedFilesLoadOrFailCleanly) {
    fixture::VoiceOptions options;
    options.framesPerPhoneme = 3;
    options.transitionFrames = 2;
    const auto good = fixtureFile(options);
    std::vector<unsigned char> lpcGood = fixtureFile(
        {.floatFrames = false, .lpc = true, .framesPerPhoneme = 3, .transitionFrames = 2});
    std::mt19937 rng(20240611u);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        auto bytes = (round % 2 == 0) ? good : lpcGood;
        voice_file_edit::damage(bytes, rng);
        SpectralAnalysisCv2 voice;
        const int result = loadBytes(bytes, voice);
        ASSERT_TRUE(result == 1 || result == 6 || result == 7 || result == 8) << result;
        if (result != 1) {
            ++refused;
            continue;
        }
        ++loaded;
        // A voice that loads can be read anywhere on its timeline.
        std::vector<float> spectrum(2 * 256);
        float ladder[33];
        int hint = 0;
        const double end = voice.frames.empty() ? 1.0 : voice.frames.back().time + 0.1;
        for (double t = -0.05; t < end; t += 0.003) {
            voice.getWave(t, 256, spectrum.data(), hint, false);
            voice.getWave(t, 256, spectrum.data(), hint, true);
            voice.getPitch(t, hint);
            voice.getFilterLadder(t, hint, ladder);
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// The resident-memory peak of this process, in kB.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// A 172-byte file whose data chunk claims a gigabyte: refused by what the file holds, before
// anything of that size is allocated (zero-filling it first cost a gigabyte and seconds).
TEST(VoiceFile, ADataChunkLargerThanTheFileIsRefusedBeforeAllocating) {
    std::vector<Chunk> chunks = chunksOf(fixtureFile());
    std::vector<Chunk> small = {*first(chunks, "info"), {"data", {}}};
    std::vector<unsigned char> bytes = fileOf(small);
    ASSERT_EQ(bytes.size(), 172u);
    poke<uint32_t>(bytes, 168, 0x3FFFFFFEu); // the data chunk's size field
    const long before = peakResidentKb();
    SpectralAnalysisCv2 voice;
    EXPECT_EQ(loadBytes(bytes, voice), SpectralAnalysisCv2::kUnreadable);
    EXPECT_LT(peakResidentKb() - before, 256 * 1024) << "kB more at the peak";
    EXPECT_TRUE(voice.waveData.empty());
}

// Not a regular file: refused by both load methods at once, never waited on (a FIFO without a
// writer would stall the open for ever).
TEST(VoiceFile, AFifoOrAFolderIsRefusedWithoutWaiting) {
    const fs::path fifo = scratch("voice.fifo");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fifo.parent_path()}) {
        SpectralAnalysisCv2 voice;
        testing::internal::CaptureStdout();
        EXPECT_EQ(voice.loadSpectrumFile(path.string()), SpectralAnalysisCv2::kUnreadable);
        testing::internal::GetCapturedStdout();
    }
    uint64_t size = 1;
    EXPECT_EQ(zelvar::AllocMemFile(fifo.string(), size), nullptr);
    EXPECT_EQ(size, 0u);
    zelvar::IFFTree streamed(fifo.string(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(streamed.process(zelvar::IFF_LOAD_STREAM));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(zelvar::MemFileCount(), 0u);
    fs::remove(fifo);
}

// ---- frame lookups at the edges of the timeline ----

// Four float frames of 16 bins; frame j holds the value j + 1 everywhere. Frames 1 and 2 share
// one time.
SpectralAnalysisCv2 steppedVoice() {
    SpectralAnalysisCv2 voice;
    voice.floatFrames = true;
    voice.waveDataSize = 32;
    const double times[4] = {0.0, 0.1, 0.1, 0.3};
    for (int j = 0; j < 4; ++j) {
        acme::SpectralWaveCv2 frame;
        frame.time = times[j];
        frame.dataOffset = static_cast<uint32_t>(32 * j);
        frame.pitch = 100.0f * static_cast<float>(j + 1);
        voice.frames.push_back(frame);
        const std::vector<float> values(32, static_cast<float>(j + 1));
        const size_t at = voice.waveData.size();
        voice.waveData.resize(at + 128);
        std::memcpy(voice.waveData.data() + at, values.data(), 128);
    }
    return voice;
}

TEST(VoiceFrames, SliceIndexAtTheEdges) {
    const SpectralAnalysisCv2 voice = steppedVoice();
    const struct {
        const char* what;
        double t;
        int hint;
        int index;
        float fraction;
    } cases[] = {
        {"before the first frame", -1.0, 0, 0, 0.0f},
        {"after the last frame", 5.0, 0, 2, 1.0f},
        {"between frames 0 and 1", 0.05, 0, 0, 0.5f},
        {"past the equal pair", 0.2, 0, 2, 0.5f},
        {"two frames with equal times around t", 0.1, 1, 1, 1.0f},
        {"a hint past the last pair is pulled back", 0.05, 3, 0, 0.5f},
        {"a negative hint", 0.25, -7, 2, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int hint = c.hint;
        float fraction = -1.0f;
        voice.getSliceIndex(c.t, hint, fraction);
        EXPECT_EQ(hint, c.index);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
    int hint = 0;
    EXPECT_FLOAT_EQ(voice.getPitch(0.25, hint), 375.0f); // 300 + (400 - 300) * 0.75
}

// The coarse steps of 4096 and 64 frames find the same pair as a plain search, from any hint.
TEST(VoiceFrames, SliceIndexFromAnyHintInALongVoice) {
    SpectralAnalysisCv2 voice;
    const int n = 20000;
    for (int j = 0; j < n; ++j) {
        acme::SpectralWaveCv2 frame;
        frame.time = 0.001 * j;
        voice.frames.push_back(frame);
    }
    std::mt19937 rng(7u);
    for (int round = 0; round < 300; ++round) {
        // Between frame times: on an exact frame time either neighbouring pair is right.
        const double t = 0.001 * (static_cast<double>(rng() % (n + 200)) - 100.0 + 0.37);
        const int start = static_cast<int>(rng() % n);
        int expected = 0;
        while (expected < n - 2 && voice.frames[expected + 1].time < t)
            ++expected;
        int hint = start;
        float fraction;
        voice.getSliceIndex(t, hint, fraction);
        ASSERT_EQ(hint, expected) << "t " << t << " from " << start;
    }
}

TEST(VoiceFrames, InterpolationModesOfGetWave) {
    SpectralAnalysisCv2 voice = steppedVoice();
    voice.interpolationMode = 0;
    voice.noiseInterpolationMode = 1;
    const struct {
        const char* what;
        uint32_t mode; // interpolationMode
        bool noise;
        double t;
        float value;
    } cases[] = {
        {"mode 0: frame i unblended", 0, false, 0.05, 1.0f},
        {"noise phonemes use their own mode (linear)", 0, true, 0.05, 1.5f},
        {"mode 1: linear", 1, false, 0.05, 1.5f},
        {"any other mode is linear", 7, false, 0.05, 1.5f},
        // Cubic at i = 0 blends frames 0, 0, 1, 2 with weights -1/16, 9/16, 9/16, -1/16.
        {"mode 2 at the first pair: frame 0 stands in for frame -1", 2, false, 0.05, 1.4375f},
        // Frames 1, 2, 3, 3 with the same weights.
        {"mode 2 at the last pair: the last frame stands in for the one after", 2, false, 0.2,
         3.5625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        voice.interpolationMode = c.mode;
        std::vector<float> out(32, 99.0f);
        int hint = 0;
        voice.getWave(c.t, 16, out.data(), hint, c.noise);
        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ(out[i], c.value) << i;
    }
}

// ---- chunk order, repeated chunks and records without optional parts ----

TEST(VoiceFile, ChunksInAnyOrderLoadTheSameVoice) {
    const auto original = fixtureFile();
    auto chunks = chunksOf(original);
    std::reverse(chunks.begin(), chunks.end()); // "data" first, "info" last
    Chunk secondInfo = *first(chunks, "info");
    secondInfo.data[0] = 'X'; // would be refused if it were read
    chunks.push_back(secondInfo);
    chunks.push_back({"data", std::vector<unsigned char>(8, 0)}); // a second, too small "data"
    std::reverse(chunks.begin() + 1, chunks.end() - 2);           // frames back in time order
    SpectralAnalysisCv2 voice;
    ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
    // Saved again, the voice is the original file: records are written in their own order.
    const fs::path again = scratch("reordered.qvrfmt");
    ASSERT_TRUE(voice.saveSpectrumFile(again.string()));
    EXPECT_EQ(readAll(again), original);
}

TEST(VoiceFile, RecordsWithoutOptionalParts) {
    auto chunks = chunksOf(fixtureFile());
    Chunk* phon = first(chunks, "phon");
    const PhonemeKey flagless{static_cast<int32_t>(phon->data[0] | phon->data[1] << 8 |
                                                   phon->data[2] << 16 | phon->data[3] << 24),
                              0};
    poke<uint32_t>(phon->data, 8, 0x10); // formants not given; label flag b kept
    poke<float>(phon->data, 16, 9.0f);   // ignored without the flag
    Chunk* diph = first(chunks, "diph");
    diph->data.resize(48); // no contexts, no pitch folder
    SpectralAnalysisCv2 voice;
    ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);

    const acme::PhonemeInfoCv2& info = voice.segmenter.phonemes.at(flagless);
    const acme::SFormants neutral = acme::SFormants::neutral();
    EXPECT_EQ(info.formants.given, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(info.formants.formants[i], neutral.formants[i]) << i;
    EXPECT_EQ(info.labelFlags[3], 1);
    EXPECT_EQ(info.labelFlags[0], 0);

    // The first "diph" chunk is the first record in key order.
    const acme::SegmentInfoCv2& segment = voice.segmenter.segments.begin()->second;
    for (const PhonemeKey& context :
         {segment.leftContext, segment.rightContext, segment.secondRightContext})
        EXPECT_EQ(context, (PhonemeKey{-1, 0}));
    EXPECT_EQ(segment.pitchFolderIndex, 0);
}

// A save that runs out of room (here: the process's file size limit) reports failure and
// leaves the voice file that was there before untouched.
TEST(VoiceFile, SaveThatRunsOutOfRoomFailsAndKeepsTheOldFile) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice);
    const fs::path path = scratch("no-room.qvrfmt");
    writeAll(path, {1, 2, 3, 4});

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = voice.saveSpectrumFile(path.string());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(readAll(path), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
}

// ---- wave data read in place from the mapped file ----

// The spectrum a voice gives between its second and third frames.
std::vector<float> spectrumOf(const SpectralAnalysisCv2& voice) {
    std::vector<float> spectrum(512);
    int hint = 0;
    voice.getWave(0.5 * (voice.frames[1].time + voice.frames[2].time), 256, spectrum.data(), hint,
                  false);
    return spectrum;
}

// The loaded wave data is the file's own bytes, mapped: it stays valid when the file is replaced
// (a save renames over it) or removed, a copy of the voice shares it, a move leaves the voice it
// came from empty, and the mapping goes with the last voice that uses it. A write through the voice
// copies the bytes and never reaches the file.
TEST(VoiceFile, LoadedWaveDataLivesInTheMappedFileUntilTheLastVoiceGoes) {
    SpectralAnalysisCv2 original;
    fixture::buildVoice(original);
    const fs::path path = scratch("mapped.qvrfmt");
    ASSERT_TRUE(original.saveSpectrumFile(path.string()));
    const std::vector<unsigned char> fileBytes = readAll(path);
    {
        auto loaded = std::make_unique<SpectralAnalysisCv2>();
        ASSERT_EQ(loaded->loadSpectrumFile(path.string()), SpectralAnalysisCv2::kLoaded);
        EXPECT_TRUE(loaded->waveData.isView());
        EXPECT_EQ(zelvar::MemFileCount(), 1u);

        SpectralAnalysisCv2 written = *loaded;
        written.waveData.data()[0] ^= 0xFF;
        EXPECT_FALSE(written.waveData.isView());
        EXPECT_NE(written.waveData, original.waveData);
        EXPECT_EQ(loaded->waveData, original.waveData);
        EXPECT_EQ(readAll(path), fileBytes);

        SpectralAnalysisCv2 other;
        fixture::VoiceOptions options;
        options.floatFrames = false;
        fixture::buildVoice(other, options);
        ASSERT_TRUE(other.saveSpectrumFile(path.string()));
        const SpectralAnalysisCv2 copy = *loaded;
        const SpectralAnalysisCv2 taken = std::move(*loaded);
        EXPECT_TRUE(loaded->waveData.empty()); // what a move leaves behind holds no view
        loaded.reset();
        fs::remove(path);
        EXPECT_EQ(zelvar::MemFileCount(), 1u);
        EXPECT_EQ(copy.waveData, original.waveData);
        EXPECT_EQ(taken.waveData, original.waveData);
        EXPECT_EQ(spectrumOf(copy), spectrumOf(original));
    }
    EXPECT_EQ(zelvar::MemFileCount(), 0u);
}

// A data chunk the file places off a float boundary (after a record another program wrote whose
// size is not a multiple of four) cannot be read in place as floats: it is copied, and the voice
// is the same.
TEST(VoiceFile, DataChunkOffAFloatBoundaryIsCopied) {
    SpectralAnalysisCv2 original;
    fixture::buildVoice(original);
    const fs::path path = scratch("aligned.qvrfmt");
    ASSERT_TRUE(original.saveSpectrumFile(path.string()));
    std::vector<Chunk> chunks = chunksOf(readAll(path));
    const auto data =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.id == "data"; });
    ASSERT_NE(data, chunks.end());
    chunks.insert(data, Chunk{"note", {1, 2}});

    SpectralAnalysisCv2 shifted;
    ASSERT_EQ(loadBytes(fileOf(chunks), shifted), SpectralAnalysisCv2::kLoaded);
    EXPECT_FALSE(shifted.waveData.isView());
    EXPECT_EQ(shifted.waveData, original.waveData);
    EXPECT_EQ(spectrumOf(shifted), spectrumOf(original));
}

} // namespace
