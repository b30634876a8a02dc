// The first generation refuses a voice database holding a value that is not a finite number
// (NaN, or an infinity) in any place it reads, and names the place; the EQ fade and the
// crossfade shape are among them, which the second generation never reads.
#include "db_fixture.h"

#include "cantovox/spectral_analysis.h"
#include "phonetics/phoneme.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using acme::SpectralAnalysis;
using g1fixture::Chunk;
using voice_file_edit::first;
using voice_file_edit::frameFloatsAt;
using voice_file_edit::frameRecord;
using voice_file_edit::poke;

namespace {

// Turns a phoneme's symbol into the code the record finders take, so the table below can name
// phonemes as text. The edits call it when they run, not while the table is built.
int32_t code(const char* s) {
    return zelvar::makePhonemeCode(s);
}

// Builds a voice with the given options, saves it and returns the saved bytes, so every edit
// starts from a file the voice's own save wrote. The expectation does not stop the function: after
// a failed save the read is still tried.
std::vector<unsigned char> fixtureFile(const g1fixture::Options& options) {
    SpectralAnalysis voice;
    g1fixture::build(voice, options);
    const std::string path = g1fixture::scratch("fixture.qvrfmt");
    EXPECT_TRUE(voice.saveSpectrumFile(path));
    return g1fixture::readAll(path);
}

// Puts the chunks back together as a file and loads that, so an edit goes through the same path as
// a database on disk. Returns the load's status; the place it refused stays in the caller's voice.
int load(const std::vector<Chunk>& chunks, SpectralAnalysis& voice) {
    const std::string path = g1fixture::scratch("candidate.qvrfmt");
    g1fixture::writeAll(path, g1fixture::fileOf(chunks));
    return voice.loadSpectrumFile(path);
}

// Narrowing to float keeps a NaN a NaN and an infinity an infinity of the same sign, so one double
// can serve both float and double places.
void putFloat(std::vector<unsigned char>& bytes, size_t at, double v) {
    poke<float>(bytes, at, static_cast<float>(v));
}

const g1fixture::Options kFloat{}, kLpc{.lpc = true}, kBytes{.floatFrames = false};

// One value to overwrite: the kind of voice to build, the edit that puts the value in, and the
// exact text the load must report.
struct Place {
    const char* what;
    g1fixture::Options options;
    std::function<void(std::vector<Chunk>&, double)> put;
    const char* named; // what the load names; null: the database loads
};

// Each edit must write with the width of its field. The crossfade shape's 4 bytes at 84 end where
// the fade's 8 begin at 88; a double written at 84 would spill into the fade.
const Place kPlaces[] = {
    {"the EQ fade", kFloat, [](auto& c, double v) { poke<double>(first(c, "info")->data, 88, v); },
     "the setting eqFade"},
    {"the crossfade shape", kFloat,
     [](auto& c, double v) { putFloat(first(c, "info")->data, 84, v); },
     "the setting crossfadeShape"},
    {"the voice's sample rate", kFloat,
     [](auto& c, double v) { putFloat(first(c, "info")->data, 124, v); },
     "the setting voiceSampleRate"},
    {"a given formant", kFloat,
     [](auto& c, double v) { putFloat(voice_file_edit::phonemeRecord(c, code("m")).data, 16, v); },
     "formant 1 of phoneme m"},
    {"a noise value", kFloat,
     [](auto& c, double v) { putFloat(voice_file_edit::phonemeRecord(c, code("s")).data, 56, v); },
     "the noise value of phoneme s"},
    {"a diphone's end", kFloat,
     [](auto& c, double v) {
         poke<double>(voice_file_edit::diphoneRecord(c, code("s"), code("m")).data, 40, v);
     },
     "the end time of diphone s-m"},
    {"a frame's noise limit", kFloat,
     [](auto& c, double v) { putFloat(frameRecord(c, 7).data, 28, v); },
     "the noise limit of frame 7"},
    {"a frame's LPC gain", kLpc, [](auto& c, double v) { putFloat(frameRecord(c, 7).data, 32, v); },
     "the LPC gain of frame 7"},
    {"a spectrum value", kFloat,
     [](auto& c, double v) {
         // Values take 4 bytes each, so value 40 lies 160 bytes past the start of frame 12's
         // floats.
         putFloat(first(c, "data")->data, frameFloatsAt(c, 12, true) + 4 * 40, v);
     },
     "value 40 of frame 12's spectrum"},
    {"a block scale of an 8-bit frame", kBytes,
     [](auto& c, double v) {
         putFloat(first(c, "data")->data, frameFloatsAt(c, 12, false) + 4 * 1, v);
     },
     "block scale 1 of frame 12"},

    // Places the voice never reads: the pause's formants are not given.
    {"a formant that is not given", kFloat,
     [](auto& c, double v) { putFloat(voice_file_edit::phonemeRecord(c, code("#")).data, 16, v); },
     nullptr},
    {"a float after every frame's data", kFloat,
     [](auto& c, double v) {
         auto& data = first(c, "data")->data;
         // The resize comes first: the float then fills the 4 new bytes at the very end, and no
         // frame's own data changes.
         data.resize(data.size() + 4);
         putFloat(data, data.size() - 4, v);
     },
     nullptr},
};

TEST(VoiceDatabaseValues, NonFiniteValuesAreRefusedWhereTheVoiceReadsThem) {
    const double notFinite[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (const Place& place : kPlaces) {
        // The file is made once for each place; each value then edits its own copy, so no earlier
        // edit is left in it.
        const auto chunks = g1fixture::chunksOf(fixtureFile(place.options));
        for (double v : notFinite) {
            SCOPED_TRACE(std::string(place.what) + " holding " + std::to_string(v));
            auto edited = chunks;
            place.put(edited, v);
            SpectralAnalysis voice;
            if (place.named == nullptr) {
                EXPECT_EQ(load(edited, voice), SpectralAnalysis::kLoaded);
                EXPECT_EQ(voice.refusedValue, "");
            } else {
                EXPECT_EQ(load(edited, voice), SpectralAnalysis::kBadRecord);
                EXPECT_EQ(voice.refusedValue, place.named);
            }
        }
    }
}

} // namespace
