// A voice database holding a value that is not a finite number (NaN, or an infinity) in any
// place the voice reads is refused at load, and the refusal names the place; values in places
// the voice never reads leave it loading.
#include "fixture_voice.h"
#include "voice_file_edit.h"

#include "phonetics/phoneme.h"
#include "singer/spectral_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using acme::SpectralAnalysisCv2;
using voice_file_edit::Chunk;
using voice_file_edit::chunksOf;
using voice_file_edit::diphoneRecord;
using voice_file_edit::first;
using voice_file_edit::frameFloatsAt;
using voice_file_edit::frameRecord;
using voice_file_edit::peek;
using voice_file_edit::phonemeRecord;
using voice_file_edit::poke;

namespace {

int32_t code(const char* s) {
    return zelvar::makePhonemeCode(s);
}

std::vector<unsigned char> fixtureFile(const fixture::VoiceOptions& options) {
    SpectralAnalysisCv2 voice;
    fixture::buildVoice(voice, options);
    const auto path = voice_file_edit::scratch("fixture.qvrfmt");
    EXPECT_TRUE(voice.saveSpectrumFile(path.string()));
    return voice_file_edit::readAll(path);
}

int load(const std::vector<Chunk>& chunks, SpectralAnalysisCv2& voice) {
    const auto path = voice_file_edit::scratch("candidate.qvrfmt");
    voice_file_edit::writeAll(path, voice_file_edit::fileOf(chunks));
    return voice.loadSpectrumFile(path.string());
}

const double kNotFinite[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};

const fixture::VoiceOptions kFloat{}, kLpc{.lpc = true}, kBytes{.floatFrames = false};

struct Place {
    const char* what;
    fixture::VoiceOptions options;
    std::function<void(std::vector<Chunk>&, double)> put;
    const char* named; // what the load names; null: the voice loads
};

void putFloat(std::vector<unsigned char>& bytes, size_t at, double v) {
    poke<float>(bytes, at, static_cast<float>(v));
}

const Place kPlaces[] = {
    {"a fade time", kFloat, [](auto& c, double v) { poke<double>(first(c, "info")->data, 40, v); },
     "the setting startFade"},
    {"a splice gain", kFloat, [](auto& c, double v) { putFloat(first(c, "info")->data, 112, v); },
     "the setting spliceGainMax"},
    {"a given formant", kFloat,
     [](auto& c, double v) {
         Chunk& phon = phonemeRecord(c, code("A"));
         poke<uint32_t>(phon.data, 8, peek<uint32_t>(phon.data, 8) | 1u);
         putFloat(phon.data, 16 + 4 * 2, v);
     },
     "formant 3 of phoneme A"},
    {"a loop end", kFloat,
     [](auto& c, double v) { poke<double>(phonemeRecord(c, code("s")).data, 48, v); },
     "the loop end of phoneme s"},
    {"a diphone's start", kFloat,
     [](auto& c, double v) { poke<double>(diphoneRecord(c, code("m"), code("A")).data, 32, v); },
     "the start time of diphone m-A"},
    {"a frame's time", kFloat,
     [](auto& c, double v) { poke<double>(frameRecord(c, 5).data, 0, v); }, "the time of frame 5"},
    {"a frame's pitch", kFloat, [](auto& c, double v) { putFloat(frameRecord(c, 5).data, 20, v); },
     "the pitch of frame 5"},
    {"a frame's noise limit", kFloat,
     [](auto& c, double v) { putFloat(frameRecord(c, 5).data, 28, v); },
     "the noise limit of frame 5"},
    {"a frame's LPC gain", kLpc, [](auto& c, double v) { putFloat(frameRecord(c, 5).data, 32, v); },
     "the LPC gain of frame 5"},
    {"a spectrum value", kFloat,
     [](auto& c, double v) {
         putFloat(first(c, "data")->data, frameFloatsAt(c, 9, true) + 4 * 100, v);
     },
     "value 100 of frame 9's spectrum"},
    {"a block scale of an 8-bit frame", kBytes,
     [](auto& c, double v) {
         putFloat(first(c, "data")->data, frameFloatsAt(c, 9, false) + 4 * 3, v);
     },
     "block scale 3 of frame 9"},
    // The first frame's data moved to the end: a check that took the frames' data to ascend
    // would read past every frame in between.
    {"a spectrum value, frames stored out of order", kFloat,
     [](auto& c, double v) {
         int last = 0;
         voice_file_edit::forFrames(c, [&](Chunk&, int i) { last = i; });
         const uint32_t a = peek<uint32_t>(frameRecord(c, 0).data, 8);
         poke<uint32_t>(frameRecord(c, 0).data, 8, peek<uint32_t>(frameRecord(c, last).data, 8));
         poke<uint32_t>(frameRecord(c, last).data, 8, a);
         putFloat(first(c, "data")->data, frameFloatsAt(c, 1, true) + 4 * 7, v);
     },
     "value 7 of frame 1's spectrum"},
    // Frame 1's data one byte after frame 0's: its block scales straddle frame 0's, which stay
    // finite, so they are a float grid of their own.
    {"a block scale of frames a byte apart", kBytes,
     [](auto& c, double v) {
         poke<uint32_t>(frameRecord(c, 1).data, 8, peek<uint32_t>(frameRecord(c, 0).data, 8) + 1);
         putFloat(first(c, "data")->data, frameFloatsAt(c, 1, false), v);
     },
     "block scale 0 of frame 1"},

    // Places the voice never reads.
    {"a formant that is not given", kFloat,
     [](auto& c, double v) {
         Chunk& phon = phonemeRecord(c, code("A"));
         poke<uint32_t>(phon.data, 8, peek<uint32_t>(phon.data, 8) & ~1u);
         putFloat(phon.data, 16 + 4 * 2, v);
     },
     nullptr},
    {"the crossfade shape", kFloat,
     [](auto& c, double v) { putFloat(first(c, "info")->data, 84, v); }, nullptr},
    {"the first generation's EQ fade", kFloat,
     [](auto& c, double v) { poke<double>(first(c, "info")->data, 88, v); }, nullptr},
    {"a float after every frame's data", kFloat,
     [](auto& c, double v) {
         auto& data = first(c, "data")->data;
         data.resize(data.size() + 4);
         putFloat(data, data.size() - 4, v);
     },
     nullptr},
    {"the value bytes of an 8-bit frame", kBytes,
     [](auto& c, double v) {
         const size_t values = frameFloatsAt(c, 9, false) - 512;
         putFloat(first(c, "data")->data, values + 4 * 5, v);
     },
     nullptr},
};

TEST(VoiceFileValues, NonFiniteValuesAreRefusedWhereTheVoiceReadsThem) {
    for (const Place& place : kPlaces) {
        const auto chunks = chunksOf(fixtureFile(place.options));
        for (double v : kNotFinite) {
            SCOPED_TRACE(std::string(place.what) + " holding " + std::to_string(v));
            auto edited = chunks;
            place.put(edited, v);
            SpectralAnalysisCv2 voice;
            if (place.named == nullptr) {
                EXPECT_EQ(load(edited, voice), SpectralAnalysisCv2::kLoaded);
                EXPECT_EQ(voice.refusedValue, "");
            } else {
                EXPECT_EQ(load(edited, voice), SpectralAnalysisCv2::kBadFormat);
                EXPECT_EQ(voice.refusedValue, place.named);
            }
        }
    }
}

} // namespace
