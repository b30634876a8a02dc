// The first-generation voice database file: what is written, what is read back, files of the
// second generation, and files that are damaged or made up.
#include "db_fixture.h"

#include "cantovox/spectral_analysis.h"
#include "generated_voice.h"
#include "phonetics/phoneme.h"
#include "singer/spectral_analysis.h"
#include "singer/voice_db_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

using acme::PhonemeKey;
using acme::SegmentKey;
using acme::SpectralAnalysis;
using g1fixture::Chunk;
using g1fixture::chunksOf;
using g1fixture::fileOf;
using g1fixture::readAll;
using g1fixture::scratch;
using g1fixture::writeAll;
using voice_file_edit::first;
using voice_file_edit::forFrames;
using voice_file_edit::peek;
using voice_file_edit::poke;

namespace {

// Returns the saved bytes rather than the voice, so a test can patch the file in memory and hand
// it back through loadBytes. The save is checked with EXPECT because ASSERT returns nothing from
// its function and so does not compile in one that returns a value.
std::vector<unsigned char> fixtureFile(const g1fixture::Options& options = {}) {
    SpectralAnalysis voice;
    g1fixture::build(voice, options);
    const std::string path = scratch("fixture.qvrfmt");
    EXPECT_TRUE(voice.saveSpectrumFile(path));
    return readAll(path);
}

// Goes through a real file because loading takes a path. The status comes back unchecked, so
// refusals can be tested as well as successes, and the caller's voice shows what a load left
// behind even when it failed.
int loadBytes(const std::vector<unsigned char>& bytes, SpectralAnalysis& voice) {
    const std::string path = scratch("candidate.qvrfmt");
    writeAll(path, bytes);
    return voice.loadSpectrumFile(path);
}

// Floats and doubles are compared exactly, not within a tolerance: the file holds their binary
// values, so a round trip must bring back the same number. A setting added to the file format
// needs a line here too.
void expectSameSettings(const SpectralAnalysis& a, const SpectralAnalysis& b) {
    EXPECT_EQ(a.startMargin, b.startMargin);
    EXPECT_EQ(a.startFade, b.startFade);
    EXPECT_EQ(a.loopMargin, b.loopMargin);
    EXPECT_EQ(a.loopFade, b.loopFade);
    EXPECT_EQ(a.formantFade, b.formantFade);
    EXPECT_EQ(a.eqFade, b.eqFade);
    EXPECT_EQ(a.waveInterpolationMode, b.waveInterpolationMode);
    EXPECT_EQ(a.noisyWaveInterpolationMode, b.noisyWaveInterpolationMode);
    EXPECT_EQ(a.noiseCalcMode, b.noiseCalcMode);
    EXPECT_EQ(a.lowestNoiseHarmonic, b.lowestNoiseHarmonic);
    EXPECT_EQ(a.crossfadeShape, b.crossfadeShape);
    EXPECT_EQ(a.windowSquarify, b.windowSquarify);
    EXPECT_EQ(a.spliceMode, b.spliceMode);
    EXPECT_EQ(a.spliceGainMax, b.spliceGainMax);
    EXPECT_EQ(a.spliceGainMin, b.spliceGainMin);
    EXPECT_EQ(a.lenghtMode, b.lenghtMode);
    EXPECT_EQ(a.useXsampaIds, b.useXsampaIds);
    EXPECT_EQ(a.lpcNoise, b.lpcNoise);
    EXPECT_EQ(a.voiceSampleRate, b.voiceSampleRate);
    EXPECT_EQ(a.waveDataSize, b.waveDataSize);
    EXPECT_EQ(a.floatFrames, b.floatFrames);
}

// The size checks are ASSERTs because the loops index both sides by the first one's size. ASSERT
// leaves only this function, so a caller carries on after a mismatch here.
void expectSameContents(const SpectralAnalysis& a, const SpectralAnalysis& b) {
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i].time, b.frames[i].time) << i;
        EXPECT_EQ(a.frames[i].dataOffset, b.frames[i].dataOffset) << i;
        EXPECT_EQ(a.frames[i].pitch, b.frames[i].pitch) << i;
        EXPECT_EQ(a.frames[i].noiseLimit, b.frames[i].noiseLimit) << i;
    }
    ASSERT_EQ(a.lpcData.size(), b.lpcData.size());
    for (size_t i = 0; i < a.lpcData.size(); ++i) {
        EXPECT_EQ(a.lpcData[i].gain, b.lpcData[i].gain) << i;
        // The coefficients are 32 values of one byte each, so 32 is both their count and the byte
        // length compared.
        EXPECT_EQ(0, std::memcmp(a.lpcData[i].coefficients, b.lpcData[i].coefficients, 32)) << i;
    }
    EXPECT_EQ(a.waveData, b.waveData);
    ASSERT_EQ(a.segmenter.phonemes.size(), b.segmenter.phonemes.size());
    // Both iterators advance together and only the first is tested against its end, which the
    // equal sizes make enough. Comparing the keys first shows whether the two entries belong
    // together at all. The diphones below are walked the same way.
    for (auto i = a.segmenter.phonemes.begin(), j = b.segmenter.phonemes.begin();
         i != a.segmenter.phonemes.end(); ++i, ++j) {
        EXPECT_EQ(i->first, j->first);
        const acme::PhonemeInfo &x = i->second, &y = j->second;
        EXPECT_EQ(0, std::memcmp(x.formants.formants, y.formants.formants, 16));
        EXPECT_EQ(x.formants.noise, y.formants.noise);
        EXPECT_EQ(x.formants.given, y.formants.given);
        EXPECT_EQ(x.substitute, y.substitute);
        EXPECT_EQ(x.loopStart, y.loopStart);
        EXPECT_EQ(x.loopEnd, y.loopEnd);
        EXPECT_EQ(x.randomLoopStart, y.randomLoopStart);
        EXPECT_EQ(x.noLoopFades, y.noLoopFades);
        EXPECT_EQ(x.fadeOut, y.fadeOut);
        EXPECT_EQ(x.pingPong, y.pingPong);
    }
    ASSERT_EQ(a.segmenter.diphones.size(), b.segmenter.diphones.size());
    for (auto i = a.segmenter.diphones.begin(), j = b.segmenter.diphones.begin();
         i != a.segmenter.diphones.end(); ++i, ++j) {
        EXPECT_EQ(i->first, j->first);
        const acme::SegmentInfo &x = i->second, &y = j->second;
        EXPECT_EQ(x.context.left, y.context.left);
        EXPECT_EQ(x.context.right, y.context.right);
        EXPECT_EQ(x.context.secondRight, y.context.secondRight);
        EXPECT_EQ(x.source, y.source);
        EXPECT_EQ(x.start, y.start);
        EXPECT_EQ(x.end, y.end);
    }
}

// ---- round trip and the layout written ----

class VoiceDatabaseRoundTrip : public ::testing::TestWithParam<g1fixture::Options> {};

// A load that fails ends the test at once, since comparing a half-filled voice would only bury the
// real failure under many others.
TEST_P(VoiceDatabaseRoundTrip, SavedDatabaseLoadsBackTheSame) {
    SpectralAnalysis voice;
    g1fixture::build(voice, GetParam());
    const std::string path = scratch("round.qvrfmt");
    ASSERT_TRUE(voice.saveSpectrumFile(path));
    SpectralAnalysis loaded;
    ASSERT_EQ(loaded.loadSpectrumFile(path), SpectralAnalysis::kLoaded);
    expectSameSettings(voice, loaded);
    expectSameContents(voice, loaded);
    // Settings the file does not hold keep what a new database starts with.
    EXPECT_EQ(loaded.noiseAngleGain, 1.0f);
    EXPECT_EQ(loaded.lpcNoiseGain, 1.0f);
    // Saved again: the same bytes.
    const std::string again = scratch("round-again.qvrfmt");
    // Saving the loaded voice covers what the field comparisons do not list: any value that is
    // written but lost or changed by the load would alter these bytes.
    ASSERT_TRUE(loaded.saveSpectrumFile(again));
    EXPECT_EQ(readAll(again), readAll(path));
}

// The forms cover float and 8-bit frames, LPC data, both kinds of phoneme id, and a frame of 512
// values besides the default 64, so a size fixed anywhere in the save or load path would show up.
INSTANTIATE_TEST_SUITE_P(Forms, VoiceDatabaseRoundTrip,
                         ::testing::Values(g1fixture::Options{},
                                           g1fixture::Options{.floatFrames = false, .lpc = true},
                                           g1fixture::Options{.useXsampaIds = false},
                                           g1fixture::Options{.floatFrames = false,
                                                              .useXsampaIds = false,
                                                              .waveDataSize = 512}));

TEST(VoiceDatabaseFile, WrittenLayout) {
    for (const bool lpc : {false, true}) {
        SCOPED_TRACE(lpc);
        SpectralAnalysis voice;
        // The LPC pass also switches to 8-bit frames, so the two passes check two whole file forms
        // rather than one option at a time.
        g1fixture::build(voice, {.floatFrames = !lpc, .lpc = lpc});
        const std::string path = scratch("layout.qvrfmt");
        ASSERT_TRUE(voice.saveSpectrumFile(path));
        const auto bytes = readAll(path);
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "ZSWT");
        // A RIFF size counts what follows it, so the 4-byte id and the 4-byte size itself are left
        // out: a file of 1000 bytes stores 992.
        EXPECT_EQ(peek<uint32_t>(bytes, 4), bytes.size() - 8);
        // Chunks in order: info, the phonemes, the diphones, the frames, data; no pitch groups.
        const auto chunks = chunksOf(bytes);
        std::string order;
        // Runs of chunks that start with the same letter shrink to one letter, which makes the
        // order readable whatever the number of records. phon and pfrm share a letter, as do diph
        // and data, so the expected size is chosen by the full id.
        for (const auto& c : chunks) {
            if (order.empty() || order.back() != c.id[0])
                order += c.id[0];
            // An LPC frame is 72 bytes: the 32 of a plain frame, 8 more that end with the
            // coefficient count, and 32 coefficients. Anything with another id is held to the size
            // of the wave data.
            const size_t want = c.id == "info"   ? 132
                                : c.id == "phon" ? 60
                                : c.id == "diph" ? 72
                                : c.id == "pfrm" ? (lpc ? 72 : 32)
                                                 : voice.waveData.size();
            EXPECT_EQ(c.data.size(), want) << c.id;
        }
        EXPECT_EQ(order, "ipdpd"); // info phon diph pfrm data
        const auto& info = chunks.front().data;
        // The magic is exactly 16 characters with no terminating zero, so the next field starts at
        // byte 16.
        EXPECT_EQ(std::string(info.begin(), info.begin() + 16),
                  lpc ? "ZelvarFormantVoi" : "ZelvarSpectralWT");
        EXPECT_EQ(peek<uint32_t>(info, 16), 0u);
        EXPECT_EQ(peek<uint32_t>(info, 20), 4u);                  // phonemes
        EXPECT_EQ(peek<uint32_t>(info, 24), 6u);                  // diphones
        EXPECT_EQ(peek<uint32_t>(info, 28), voice.frames.size()); // frames
        EXPECT_EQ(peek<double>(info, 64), 0.0216);                // formantFade
        EXPECT_EQ(peek<float>(info, 84), 1.0f);                   // crossfade shape
        // The fixture sets values that differ from those a new voice starts with, here 0.11
        // against 0.08 and below 5 against 4, so a writer that dropped the setting and stored a
        // default would be noticed.
        EXPECT_EQ(peek<double>(info, 88), 0.11);                  // EQ fade
        EXPECT_EQ(peek<float>(info, 104), 8.0f);                  // windowSquarify
        EXPECT_EQ(peek<uint32_t>(info, 108), 1u);                 // useXsampaIds
        EXPECT_EQ(peek<float>(info, 124), 48000.0f);              // voice sample rate
        EXPECT_EQ(peek<uint32_t>(info, 128), 5u);                 // lowestNoiseHarmonic
        const auto& frame = chunks[12].data; // the second frame (after info, 4 phon, 6 diph)
        // A frame record holds its time as a double at byte 0, its data offset at 8, its number of
        // values at 16 and its pitch at 20. The damage tests further down patch these same places.
        EXPECT_EQ(peek<double>(frame, 0), 0.005);
        EXPECT_EQ(peek<uint32_t>(frame, 16), 64u);
        if (lpc) {
            // The count sits at byte 36 and the coefficients start at 40, so byte 41 is
            // coefficient 1. The cast matters because the coefficients are signed while the file
            // bytes are not.
            EXPECT_EQ(peek<uint32_t>(frame, 36), 32u);
            EXPECT_EQ(static_cast<int8_t>(frame[41]), voice.lpcData[1].coefficients[1]);
        }
    }
}

// The same file walked by Python's own RIFF chunk reader: every chunk's id and size, in order.
TEST(VoiceDatabaseFile, PythonsChunkReaderWalksTheFile) {
    // Newer Python releases have dropped the chunk module, so importing it is tried first. A
    // missing interpreter and a missing module both give a non-zero result, and the test is
    // skipped instead of failing.
    if (std::system("python3 -W ignore -c 'import chunk' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with its chunk module";
    SpectralAnalysis voice;
    g1fixture::build(voice, {.floatFrames = false, .lpc = true});
    const std::string path = scratch("walked.qvrfmt");
    ASSERT_TRUE(voice.saveSpectrumFile(path));
    // RIFF numbers are little-endian, hence bigendian=False. The inner chunks are read through the
    // outer one, which stops at its own stated size, so the walk also proves that the RIFF size
    // covers all the chunks. EOFError marks the end, and skip() steps over the data and any pad
    // byte.
    const std::string script = "import chunk,sys\n"
                               "f=open(sys.argv[1],'rb')\n"
                               "r=chunk.Chunk(f,bigendian=False)\n"
                               "print(r.getname().decode(),r.getsize(),r.read(4).decode())\n"
                               "while True:\n"
                               "    try: c=chunk.Chunk(r,bigendian=False)\n"
                               "    except EOFError: break\n"
                               "    print(c.getname().decode(),c.getsize())\n"
                               "    c.skip()\n";
    const std::string scriptPath = scratch("walk.py");
    writeAll(scriptPath, std::vector<unsigned char>(script.begin(), script.end()));
    std::FILE* p = popen(("python3 -W ignore '" + scriptPath + "' '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string listing;
    char line[256];
    while (std::fgets(line, sizeof line, p) != nullptr)
        listing += line;
    // pclose waits for the script and returns its exit status, so an uncaught Python error fails
    // here, with the lines printed so far as the message.
    ASSERT_EQ(pclose(p), 0) << listing;

    // The expected listing is built from the voice's own counts and sizes, not from our chunk
    // reader, so a mistake shared by our reader and writer cannot hide.
    std::string want = "RIFF " + std::to_string(readAll(path).size() - 8) + " ZSWT\ninfo 132\n";
    for (int i = 0; i < 4; ++i)
        want += "phon 60\n";
    for (int i = 0; i < 6; ++i)
        want += "diph 72\n";
    for (size_t i = 0; i < voice.frames.size(); ++i)
        want += "pfrm 72\n";
    want += "data " + std::to_string(voice.waveData.size()) + "\n";
    EXPECT_EQ(listing, want);
}

// ---- the info chunk read by groups ----

TEST(VoiceDatabaseFile, InfoGroupsFollowTheChunkSize) {
    const SpectralAnalysis fresh;
    // A group is read only when the chunk holds all of it. At 106 bytes the EQ fade at byte 88 is
    // complete, but the float at 104 is cut, so the whole group keeps its defaults. 108 completes
    // it, 112 adds the id flag, 128 the gains and sample rate, and 132 the lowest noise harmonic.
    // 144 is the second generation's size.
    const struct {
        size_t size;
        bool durations, eqFade, xsampa, gains, lowest;
    } cases[] = {{88, true, false, false, false, false}, {106, true, false, false, false, false},
                 {108, true, true, false, false, false}, {112, true, true, true, false, false},
                 {128, true, true, true, true, false},   {132, true, true, true, true, true},
                 {144, true, true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The flag is stored as 0, so the 0 expected below holds whether the chunk is long enough
        // to contain it or not.
        auto chunks = chunksOf(fixtureFile({.useXsampaIds = false}));
        // Shorter sizes cut the end off; 144 appends 12 zero bytes, which must not disturb the
        // settings before them.
        first(chunks, "info")->data.resize(c.size, 0);
        SpectralAnalysis voice;
        ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
        EXPECT_EQ(voice.formantFade, c.durations ? 0.0216 : fresh.formantFade);
        EXPECT_EQ(voice.crossfadeShape, 1.0f);
        EXPECT_EQ(voice.noiseCalcMode, 3);
        EXPECT_EQ(voice.eqFade, c.eqFade ? 0.11 : 0.08);
        EXPECT_EQ(voice.windowSquarify, c.eqFade ? 8.0f : 1.0f);
        EXPECT_EQ(voice.spliceMode, c.eqFade ? 1u : 0u);
        EXPECT_EQ(voice.useXsampaIds, 0);
        EXPECT_EQ(voice.spliceGainMax, c.gains ? 9.0f : 10.0f);
        EXPECT_EQ(voice.voiceSampleRate, c.gains ? 48000.0f : 44100.0f);
        EXPECT_EQ(voice.lowestNoiseHarmonic, c.lowest ? 5 : 4);
        EXPECT_EQ(voice.segmenter.phonemes.size(), 4u);
    }
}

// Two different magics select 8-bit frames. The last two rows differ from a known one in a single
// character, at the end and at the start, so all 16 characters count and so does their case.
TEST(VoiceDatabaseFile, MagicChoosesTheFrameForm) {
    const struct {
        const char* magic;
        int status;
        uint8_t floatFrames;
    } cases[] = {{"ZelvarSpectralWT", 1, 1},
                 {"ZelvarFormantVoi", 1, 0},
                 {"ZelvarSpectralW8", 1, 0},
                 {"ZelvarSpectralWX", 6, 0},
                 {"zelvarSpectralWT", 6, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magic);
        auto chunks = chunksOf(fixtureFile({.floatFrames = false}));
        std::memcpy(first(chunks, "info")->data.data(), c.magic, 16);
        SpectralAnalysis voice;
        const int status = loadBytes(fileOf(chunks), voice);
        if (c.floatFrames) {
            // An 8-bit file read as floats: its frames reach past the data, so it is refused.
            EXPECT_EQ(status, SpectralAnalysis::kBadRecord);
            // The flag is already set although the load fails: the magic was accepted and only the
            // frame records were refused, which tells this refusal apart from one for an unknown
            // magic.
            EXPECT_EQ(voice.floatFrames, 1);
            continue;
        }
        EXPECT_EQ(status, c.status);
        if (status == 1) {
            EXPECT_EQ(voice.floatFrames, 0);
        }
    }
}

// ---- what a second-generation file gives, and what the second generation reads of ours ----

TEST(VoiceDatabaseCompatibility, ReadsTheSecondGenerationsGeneratedVoice) {
    for (const bool lpc : {false, true}) {
        SCOPED_TRACE(lpc);
        generated_voice::Options options;
        options.lpc = lpc;
        const std::string path = scratch(lpc ? "gen2-lpc.qvrfmt" : "gen2.qvrfmt");
        ASSERT_TRUE(generated_voice::write(path, options));
        acme::SpectralAnalysisCv2 theirs;
        // The second generation's own reader must accept the file first, so that any later
        // difference points at our reader and not at the generated input.
        ASSERT_EQ(theirs.loadSpectrumFile(path), 1);
        auto chunks = chunksOf(readAll(path));
        // These checks make sure the input really has what our files lack: a longer info chunk, a
        // diphone record of 76 bytes instead of 72, and a pitch group. Without them the test could
        // pass on a file no different from ours.
        EXPECT_EQ(first(chunks, "info")->data.size(), 144u);
        EXPECT_EQ(first(chunks, "diph")->data.size(), 76u);
        EXPECT_NE(first(chunks, "pgrp"), nullptr);

        SpectralAnalysis ours;
        ASSERT_EQ(ours.loadSpectrumFile(path), SpectralAnalysis::kLoaded);
        EXPECT_EQ(ours.segmenter.phonemes.size(), theirs.segmenter.phonemes.size());
        EXPECT_EQ(ours.segmenter.diphones.size(), theirs.segmenter.segments.size());
        // The second generation has no descriptive name for the double at byte 88; it is the value
        // that the first generation uses as its EQ fade.
        EXPECT_EQ(ours.eqFade, theirs.reserved88);
        EXPECT_EQ(ours.windowSquarify, theirs.windowSquarify);
        EXPECT_EQ(ours.useXsampaIds, theirs.useXsampaIds ? 1 : 0);
        EXPECT_EQ(ours.lpcNoise, theirs.lpcNoise);
        EXPECT_EQ(ours.floatFrames, theirs.floatFrames ? 1 : 0);
        EXPECT_EQ(ours.waveDataSize, static_cast<int32_t>(theirs.waveDataSize));
        ASSERT_EQ(ours.frames.size(), theirs.frames.size());
        // Looks at frames 0, 37, 74 and so on; the counts and the wave data are compared in full.
        // Our offsets are signed and theirs are not, hence the cast.
        for (size_t i = 0; i < ours.frames.size(); i += 37) {
            EXPECT_EQ(ours.frames[i].time, theirs.frames[i].time);
            EXPECT_EQ(ours.frames[i].pitch, theirs.frames[i].pitch);
            EXPECT_EQ(static_cast<uint32_t>(ours.frames[i].dataOffset),
                      theirs.frames[i].dataOffset);
        }
        EXPECT_EQ(ours.waveData, theirs.waveData);
        ASSERT_EQ(ours.lpcData.size(), theirs.lpcData.size());
        if (lpc) {
            EXPECT_EQ(
                0, std::memcmp(ours.lpcData[5].coefficients, theirs.lpcData[5].coefficients, 32));
        }

        // Every phoneme of the voice can be sung from a pause: the lookup finds its diphone.
        for (const auto& [key, info] : ours.segmenter.phonemes) {
            acme::ContextKey context;
            for (auto& k : context.keys)
                k = PhonemeKey{zelvar::makePhonemeCode("#"), 0};
            // This must come after the loop that fills the whole context with the pause, or the
            // loop would overwrite it. The phoneme then has a pause on both sides.
            context.keys[acme::ContextKey::kCurrent] = key;
            acme::PlayableSegment segment;
            ASSERT_TRUE(ours.getContextDiphone(context, segment, false));
            // The pause itself must still be found, but whether that result is a diphone is left
            // open.
            if (key.id != zelvar::makePhonemeCode("#")) {
                EXPECT_EQ(segment.isDiphone, 1) << key.id;
            }
        }
        // Its frames read the same through both generations' look-ups (linear mode).
        ours.waveInterpolationMode = 1;
        // Both readers need the same mode, or the comparison would measure the difference between
        // two kinds of interpolation. The field has a different name in each generation.
        theirs.interpolationMode = 1;
        std::vector<float> a(512), b(512);
        // Each reader has its own hint, kept from one time step to the next, so neither look-up
        // starts from a position left by the other.
        int hintA = 0, hintB = 0;
        for (double t = 0.0; t < ours.frames.back().time; t += 0.0371) {
            ours.getWave(t, 256, a.data(), hintA, false);
            theirs.getWave(t, 256, b.data(), hintB, false);
            // The tolerance grows with the value: 0.0001 near zero, about 0.0101 at 100. The
            // ASSERT stops at the first difference, and the message gives the time and the index.
            for (size_t k = 0; k < a.size(); ++k)
                ASSERT_NEAR(a[k], b[k], 1e-4f * (1.0f + std::fabs(b[k]))) << t << " " << k;
        }
    }
}

TEST(VoiceDatabaseCompatibility, SecondGenerationReadsOurFiles) {
    for (const bool xsampa : {true, false}) {
        SCOPED_TRACE(xsampa);
        SpectralAnalysis ours;
        g1fixture::build(ours, {.floatFrames = false, .lpc = true, .useXsampaIds = xsampa});
        const std::string path = scratch("ours.qvrfmt");
        ASSERT_TRUE(ours.saveSpectrumFile(path));
        acme::SpectralAnalysisCv2 theirs;
        ASSERT_EQ(theirs.loadSpectrumFile(path), 1);
        EXPECT_EQ(theirs.segmenter.phonemes.size(), ours.segmenter.phonemes.size());
        // The counts must match before the loop below, which steps our iterator once for each of
        // their segments and would otherwise run past its end.
        ASSERT_EQ(theirs.segmenter.segments.size(), ours.segmenter.diphones.size());
        EXPECT_EQ(theirs.reserved88, 0.11);
        EXPECT_EQ(theirs.lowestNoiseHarmonic, 5u);
        EXPECT_FALSE(theirs.floatFrames);
        EXPECT_EQ(theirs.waveData, ours.waveData);
        ASSERT_EQ(theirs.frames.size(), ours.frames.size());
        EXPECT_EQ(theirs.frames.back().time, ours.frames.back().time);
        EXPECT_EQ(theirs.lpcData.back().gain, ours.lpcData.back().gain);
        // The records keep their keys and contexts, "any" included, in both id forms.
        auto mine = ours.segmenter.diphones.begin();
        for (const auto& [key, info] : theirs.segmenter.segments) {
            EXPECT_EQ(key, mine->first);
            EXPECT_EQ(info.leftContext, mine->second.context.left);
            EXPECT_EQ(info.rightContext, mine->second.context.right);
            EXPECT_EQ(info.secondRightContext, mine->second.context.secondRight);
            EXPECT_EQ(info.sourceKey, mine->second.source);
            // Our files contain no pitch groups, so the second generation has to fall back to
            // index 0.
            EXPECT_EQ(info.pitchFolderIndex, 0);
            ++mine;
        }
        // at() throws if the phoneme did not survive under this key, which also fails the test.
        const auto& info =
            theirs.segmenter.phonemes.at(PhonemeKey{zelvar::makePhonemeCode("m"), 0});
        EXPECT_EQ(info.labelFlags[3], 1); // ping-pong
        EXPECT_EQ(info.formants.given, 1);
    }
}

// ---- refused and cut-down files ----

TEST(VoiceDatabaseFile, RefusedFiles) {
    const auto good = chunksOf(fixtureFile());
    const struct {
        const char* name;
        std::function<void(std::vector<Chunk>&)> edit;
        int status;
    } cases[] = {
        {"noInfo", [](auto& c) { c.erase(c.begin()); }, 6},
        {"shortInfo", [](auto& c) { c[0].data.resize(30); }, 6},
        {"noData", [](auto& c) { c.pop_back(); }, 7},
        {"shortPhoneme", [](auto& c) { first(c, "phon")->data.resize(55); }, 7},
        {"duplicatePhoneme", [](auto& c) { c.insert(c.begin() + 1, *first(c, "phon")); }, 7},
        {"shortDiphone", [](auto& c) { first(c, "diph")->data.resize(47); }, 7},
        {"shortFrame", [](auto& c) { first(c, "pfrm")->data.resize(31); }, 7},
        {"frameSizeDiffers",
         [](auto& c) {
             // 96 is a multiple of 32 and would do as a size; it is wrong only because the other
             // frames have 64.
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 3)
                     poke<uint32_t>(f.data, 16, 96);
             });
         },
         7},
        {"frameSizeZero",
         [](auto& c) { forFrames(c, [](Chunk& f, int) { poke<uint32_t>(f.data, 16, 0); }); }, 7},
        {"frameSizeNotMultipleOf32",
         [](auto& c) { forFrames(c, [](Chunk& f, int) { poke<uint32_t>(f.data, 16, 48); }); }, 7},
        // Offsets and sizes the wave data does not hold: refused, never read.
        {"offsetPastTheData",
         [](auto& c) {
             // The offset counts floats, so this points 4 MiB into the data.
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 7)
                     poke<uint32_t>(f.data, 8, 1u << 20);
             });
         },
         7},
        {"lastFrameOneValuePastTheData",
         [](auto& c) {
             // A frame covers 64 values. With 1000 floats in the data, this offset is 937 and the
             // frame would need indices 937 to 1000, one beyond the last, 999. An offset of 936
             // would just fit, so this tests the exact edge of the range check.
             const uint32_t floats = static_cast<uint32_t>(c.back().data.size() / 4);
             Chunk* last = nullptr;
             // The pointer is replaced at each frame and ends on the last one. It stays valid
             // because no chunk is added or removed before it is used.
             forFrames(c, [&](Chunk& f, int) { last = &f; });
             poke<uint32_t>(last->data, 8, floats - 63);
         },
         7},
        {"negativeOffset",
         [](auto& c) {
             // As a signed 32-bit number this is the lowest possible value, so adding the frame
             // size still gives something below the end of the data. Only a check for offsets
             // under zero catches it.
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 2)
                     poke<uint32_t>(f.data, 8, 0x80000000u);
             });
         },
         7},
        {"dataCutShort", [](auto& c) { c.back().data.resize(c.back().data.size() - 4); }, 7},
        {"pitchZero",
         [](auto& c) {
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 4)
                     poke<float>(f.data, 20, 0.0f);
             });
         },
         7},
        {"timeNotANumber",
         [](auto& c) {
             // Comparisons with NaN are false, so a plain test for a time earlier than the one
             // before would let it through; it needs a check of its own.
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 4)
                     poke<double>(f.data, 0, NAN);
             });
         },
         7},
        {"timesDescend",
         [](auto& c) {
             // The value is an ordinary finite number; what is wrong is that it comes after the
             // later time of frame 3.
             forFrames(c, [](Chunk& f, int i) {
                 if (i == 4)
                     poke<double>(f.data, 0, -1.0);
             });
         },
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps the edits from piling up.
        auto chunks = good;
        c.edit(chunks);
        SpectralAnalysis voice;
        EXPECT_EQ(loadBytes(fileOf(chunks), voice), c.status);
    }
    // One voice serves the three calls below, so a refused load must also leave the object fit for
    // another try.
    SpectralAnalysis voice;
    EXPECT_EQ(loadBytes(fileOf(good, "ZSWX"), voice), 6);
    EXPECT_EQ(voice.loadSpectrumFile(scratch("no-such-file.qvrfmt")), 11);
    // These 11 bytes are fewer than the 12 that a RIFF header with its form name takes.
    EXPECT_EQ(loadBytes({'n', 'o', 't', ' ', 'a', ' ', 'v', 'o', 'i', 'c', 'e'}, voice), 8);
}

// 8-bit frames start on a float boundary: their block scales are read as floats.
TEST(VoiceDatabaseFile, EightBitFrameOffByOneByteIsRefused) {
    auto chunks = chunksOf(fixtureFile({.floatFrames = false}));
    // In this form offsets count bytes. Frame 1 is followed by others, so a shift of one byte
    // stays inside the data and the lost alignment is the only reason to refuse it.
    forFrames(chunks, [](Chunk& f, int i) {
        if (i == 1)
            poke<uint32_t>(f.data, 8, peek<uint32_t>(f.data, 8) + 1);
    });
    SpectralAnalysis voice;
    EXPECT_EQ(loadBytes(fileOf(chunks), voice), 7);
}

TEST(VoiceDatabaseFile, WaveChunksReadAsFrames) {
    auto chunks = chunksOf(fixtureFile());
    for (auto& c : chunks)
        if (c.id == "pfrm")
            c.id = "wave";
    // Both insertions go right behind info, so the order becomes info, junk, pgrp, phon. The
    // loader must pass over the two and still find the records after them.
    chunks.insert(chunks.begin() + 1, Chunk{"pgrp", std::vector<unsigned char>(12, 0)});
    chunks.insert(chunks.begin() + 1, Chunk{"junk", std::vector<unsigned char>(6, 1)});
    SpectralAnalysis voice, original;
    g1fixture::build(original);
    ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
    expectSameContents(original, voice);
}

// The LPC coefficients of a frame: as many as its count says, never more than 32 and never
// more than the chunk holds after them. (The chunk writer writes even sizes only.)
TEST(VoiceDatabaseFile, LpcCoefficientCountIsBoundedByTheChunk) {
    // Coefficients start at byte 40, so a 46-byte chunk gives 6 although its count says 32. A
    // count of -3 gives none, and 1000 is held to 32. With 80 bytes and a count of 40 the chunk
    // does hold 40, but the limit of 32 still applies.
    const struct {
        size_t chunkSize;
        int32_t count;
        int wantRead;
        bool gain;
    } cases[] = {{36, 32, 0, false}, {40, 32, 0, true},    {46, 32, 6, true},
                 {72, 32, 32, true}, {72, 5, 5, true},     {72, 0, 0, true},
                 {72, -3, 0, true},  {72, 1000, 32, true}, {80, 40, 32, true}};
    SpectralAnalysis original;
    g1fixture::build(original, {.lpc = true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunkSize);
        SCOPED_TRACE(c.count);
        auto chunks = chunksOf(fixtureFile({.lpc = true}));
        forFrames(chunks, [&](Chunk& f, int) {
            // The count is written before the resize because a chunk cut to 36 bytes no longer has
            // a byte 36 to write to.
            poke<int32_t>(f.data, 36, c.count);
            f.data.resize(c.chunkSize, 0x55);
        });
        SpectralAnalysis voice;
        ASSERT_EQ(loadBytes(fileOf(chunks), voice), 1);
        ASSERT_EQ(voice.lpcData.size(), voice.frames.size());
        const auto& want = original.lpcData[9];
        const auto& got = voice.lpcData[9];
        // A chunk that ends before the count is treated as having no LPC part at all, so its gain
        // stays 0. Coefficients that were not read must be 0 as well, not left over or taken from
        // the filler.
        EXPECT_EQ(got.gain, c.gain ? want.gain : 0.0f);
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(got.coefficients[k], k < c.wantRead ? want.coefficients[k] : 0) << k;
    }
}

// ---- saving that fails ----

TEST(VoiceDatabaseFile, SaveIntoAMissingFolderFails) {
    SpectralAnalysis voice;
    g1fixture::build(voice);
    EXPECT_FALSE(voice.saveSpectrumFile(scratch("no-folder/voice_db.qvrfmt")));
    // The failed save must not have created the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(scratch("no-folder")));
}

TEST(VoiceDatabaseFile, SaveThatRunsOutOfRoomFailsAndKeepsTheOldFile) {
    SpectralAnalysis voice;
    // With 512 floats a single frame takes 2048 bytes, so the wave data of two frames alone fills
    // the 4096 allowed below and the save is sure to hit the limit.
    g1fixture::build(voice, {.waveDataSize = 512});
    const std::string path = scratch("no-room.qvrfmt");
    writeAll(path, {1, 2, 3, 4});
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. A process may raise that again up to the hard limit without
    // special rights, which the restore below depends on.
    small.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = voice.saveSpectrumFile(path);
    // The limit applies to the whole process, including the test runner's own output, so it is
    // lifted before any result is checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    // The old bytes survive only if the save leaves the target alone until the new file is
    // complete.
    EXPECT_EQ(readAll(path), (std::vector<unsigned char>{1, 2, 3, 4}));
}

// ---- damaged files: every load succeeds or fails cleanly ----

TEST(VoiceDatabaseFile, FlippedAndTruncatedFilesLoadOrFailCleanly) {
    const std::string gen2Path = scratch("gen2-small.qvrfmt");
    generated_voice::Options small;
    small.phonemes = {"#", "m", "A", "s"};
    small.loopFrames = 4;
    small.diphoneFrames = 2;
    small.guardFrames = 2;
    small.lpc = true;
    ASSERT_TRUE(generated_voice::write(gen2Path, small));
    const std::vector<unsigned char> sources[] = {
        fixtureFile(), fixtureFile({.floatFrames = false, .lpc = true, .useXsampaIds = false}),
        readAll(gen2Path)};
    // The seed is fixed and mt19937 is defined to give the same sequence for it, so a failing
    // round comes back on the next run.
    std::mt19937 rng(20261217u);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        // The rounds take turns, 200 for each source, and work on a copy so that damage does not
        // build up.
        auto bytes = sources[round % 3];
        voice_file_edit::damage(bytes, rng);
        SpectralAnalysis voice;
        const int result = loadBytes(bytes, voice);
        // 11 is not accepted here: the file has just been written, so failing to open it would be
        // a fault of the test's surroundings.
        ASSERT_TRUE(result == 1 || result == 6 || result == 7 || result == 8) << result;
        if (result != 1) {
            ++refused;
            continue;
        }
        ++loaded;
        // A database that loads can be read anywhere on its timeline and splice-equalised.
        std::vector<float> spectrum(512);
        float ladder[33];
        int hint = 0;
        // A damaged file may load with no frames at all, and back() must not be called on an empty
        // vector. The look-ups are then tried over one second of nothing.
        const double end = voice.frames.empty() ? 1.0 : voice.frames.back().time + 0.1;
        // Starts before time zero and runs past the last frame, so both ends of the timeline are
        // crossed as well as the times between frames.
        for (double t = -0.05; t < end; t += 0.007) {
            voice.getWave(t, 256, spectrum.data(), hint, false);
            voice.getWave(t, 256, spectrum.data(), hint, true);
            voice.getPitch(t, hint);
            voice.getNoiseLimit(t, hint);
            voice.getFilterLadder(t, hint, ladder);
        }
        voice.generateSpectrumEq();
        acme::PlayableSegment segment;
        for (const auto& [key, info] : voice.segmenter.phonemes) {
            acme::ContextKey context;
            context.keys[acme::ContextKey::kCurrent] = key;
            // The substitute comes straight from the file and may name a phoneme that does not
            // exist. The result is ignored, since finding nothing is a fair answer here.
            context.keys[acme::ContextKey::kPrevious] = info.substitute;
            voice.getContextDiphone(context, segment, false);
        }
    }
    // Both outcomes must occur. If the damage were so heavy that nothing loaded, the look-ups
    // above would never run, and if it were too light, no refusal would be tested.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
