// The compiler's handle of a recording lent by the engine.
#include "compiler_test_support.h"
#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"
#include "singer/compiler/recording_labels.h"
#include "zwav_writer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace acme {
namespace {

using testing::FakeHost;

TEST(RecordingHandle, FailedOpenAnswersFalseAndCopiesNoPointers) {
    FakeHost host;
    host.files["/v/a.zwav"] = {8000.0, std::vector<float>(80, 0.25f), {}};
    // Opens count from 0 here: the first succeeds and the second fails.
    host.files["/v/a.zwav"].failFromOpen = 1;
    auto handles = host.handles({"/v/a.zwav"});
    PseudoHaf& h = handles[0];
    ASSERT_TRUE(hafOpen(&h));
    EXPECT_EQ(h.ok, 1u);
    EXPECT_EQ(h.samples[3], 0.25f);
    ASSERT_TRUE(hafClose(&h));
    // After a close the rate and length of the last open stay; the samples do not.
    EXPECT_EQ(h.ok, 0u);
    EXPECT_EQ(h.samples, nullptr);
    EXPECT_EQ(h.regions, nullptr);
    EXPECT_DOUBLE_EQ(h.sampleRate, 8000.0);
    EXPECT_EQ(h.frameCount, 80);
    // The record still holds what an engine may have left in it: a failed open must not hand
    // those pointers on.
    h.record->samples = reinterpret_cast<const float*>(0x1234);
    // The planted address is never read; it only has to be non-null, so that a pointer copied from
    // the record would show up in the checks below.
    EXPECT_FALSE(hafOpen(&h));
    EXPECT_EQ(h.ok, 0u);
    EXPECT_EQ(h.samples, nullptr);
    EXPECT_EQ(h.regions, nullptr);
}

TEST(RecordingHandle, LabelsOfFortySevenBytesArriveWhole) {
    testing::ScratchFolder dir("label47");
    // With its terminator this label takes 48 bytes. The second region's label is two characters
    // longer and must lose exactly those two.
    const std::string label47 = "a /f 150 %0.7 1.22 2.6 3.5 /r /p /i /b /n /u /x";
    ASSERT_EQ(label47.size(), 47u);
    std::string error;
    ASSERT_TRUE(zelvar::voicetools::writeZwav(dir / "a.zwav", std::vector<float>(1000, 0.0f), 16000,
                                              {{10, 100, label47}, {200, 100, label47 + "zz"}},
                                              error));
    zelvar::engine::EngineHost engine;
    HostAudioFile record;
    record.sdkVersion = 1906;
    // The record and the handle keep only the raw character pointer, so this string has to outlive
    // both.
    const std::string path = dir / "a.zwav";
    record.path = path.c_str();
    PseudoHaf h;
    h.path = path.c_str();
    h.host = engine.host();
    h.record = &record;
    ASSERT_TRUE(hafOpen(&h));
    ASSERT_EQ(h.regionCount, 2);
    EXPECT_EQ(std::string(h.regions[0].label), label47);
    // A longer label is cut to fit with its terminator.
    EXPECT_EQ(std::string(h.regions[1].label), label47);
    hafClose(&h);
    // The close must give the recording back to the engine, not just clear the handle.
    EXPECT_EQ(engine.recordings().openCount(), 0u);
}

TEST(DefaultVoice, RecordingsCoverEveryPhonemeTheEnglishReaderEmits) {
    const std::string folder = std::string(ZV_BUILD_DIR) + "/data/voice";
    const auto paths = listRecordings(folder);
    // The recordings are optional in a build, so their absence skips the test instead of failing
    // it.
    if (paths.empty())
        GTEST_SKIP() << "no default voice recordings (festival) in the build";
    zelvar::engine::EngineHost engine;
    // Handles keep raw pointers to the records. Holding each record by unique_ptr keeps its
    // address fixed while this vector grows; records stored by value would move and leave the
    // handles dangling.
    std::vector<std::unique_ptr<HostAudioFile>> records;
    std::vector<PseudoHaf> handles;
    for (const std::string& p : paths) {
        records.push_back(std::make_unique<HostAudioFile>());
        records.back()->sdkVersion = 1906;
        records.back()->path = p.c_str();
        PseudoHaf h;
        h.path = p.c_str();
        // The open and close functions are set because the parser is given only the handles; the
        // test above calls hafOpen itself.
        h.open = hafOpen;
        h.close = hafClose;
        h.host = engine.host();
        h.record = records.back().get();
        handles.push_back(h);
    }
    WaveSegmenterCv2 seg;
    std::vector<PitchTrackOverrideCv2> overrides;
    std::vector<UsedSegmentCv2> used;
    ASSERT_TRUE(parseWaveSections(seg, handles, overrides, used, nullptr, true));
    std::ostringstream report;
    writeInventoryReport(report, seg, overrides.size(), used.size());
    // The report names a phoneme that lacks recordings with this phrase, so its absence means that
    // the inventory is complete. The whole report is printed on failure.
    EXPECT_EQ(report.str().find("Need phoneme"), std::string::npos) << report.str();
    EXPECT_EQ(report.str().find("ERROR"), std::string::npos);
    // Every region has the known pitch.
    EXPECT_EQ(overrides.size(), used.size());
    // Consonant-vowel and vowel-consonant diphones of every pair, and the diphthongs' inner
    // halves.
    const char* const consonants[] = {"p", "t", "k", "b", "d", "g", "f", "T", "s",   "S", "h",
                                      "v", "D", "z", "Z", "m", "n", "N", "l", "r\\", "j", "w"};
    const char* const vowels[] = {"A", "{", "E", "I", "i", "O", "U", "u", "V", "@", "@`"};
    // Keys are built with a second argument of 0 throughout, so only segments filed under that
    // value are counted.
    const auto key = [](const char* s) { return PhonemeKey(zelvar::makePhonemeCode(s), 0); };
    // The order within a pair matters, as each direction is a segment of its own: 22 consonants
    // and 11 vowels in both orders make 484 lookups.
    for (const char* c : consonants) {
        for (const char* v : vowels) {
            EXPECT_EQ(seg.segments.count(SegmentKey(key(c), key(v))), 1u) << c << v;
            EXPECT_EQ(seg.segments.count(SegmentKey(key(v), key(c))), 1u) << v << c;
        }
    }
    // The vowels e and o are missing from the list above because they are looked up only as first
    // halves of diphthongs, so no consonant pairs are demanded for them.
    for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
             {"e", "I"}, {"o", "U"}, {"A", "I"}, {"{", "U"}, {"O", "I"}})
        EXPECT_EQ(seg.segments.count(SegmentKey(key(a), key(b))), 1u) << a << b;
}

} // namespace
} // namespace acme
