// The label language of recording regions and the scan that builds the inventory.
#include "compiler_test_support.h"
#include "phonetics/phoneme.h"
#include "singer/compiler/recording_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace acme {
namespace {

using testing::FakeHost;
using testing::region;
using zelvar::makePhonemeCode;

// Alternative 0 is the default, so key("a") names the plain phoneme and key("a", 8) a separate
// entry of the same symbol.
PhonemeKey key(const char* symbol, int alt = 0) {
    return PhonemeKey(makePhonemeCode(symbol), alt);
}

// Everything one scan produces, kept apart from the fake host so that a test can read it after the
// host is gone. ok starts out false, so a scan that never ran cannot pass for a success.
struct Scan {
    WaveSegmenterCv2 segmenter;
    std::vector<PitchTrackOverrideCv2> overrides;
    std::vector<UsedSegmentCv2> used;
    std::ostringstream log;
    bool ok = false;
};

// Scans one recording of 100 samples per second with the given regions (start, length in
// samples).
void scan(Scan& s, const std::vector<HostAudioRegion>& regions, bool xsampa = true,
          double rate = 100.0) {
    FakeHost host;
    // At the default rate the 1000 silent samples last ten seconds, so sample positions turn into
    // seconds by dividing by 100: region(20, 10, ...) covers 0.2 to 0.3.
    host.files["/v/rec.zwav"] = {rate, std::vector<float>(1000, 0.0f), regions};
    auto handles = host.handles({"/v/rec.zwav"});
    s.ok = parseWaveSections(s.segmenter, handles, s.overrides, s.used, &s.log, xsampa);
    // Checked on every scan made through this helper: each recording opened has to be released
    // again, whatever its labels hold.
    EXPECT_EQ(host.opens, host.releases);
}

// One label and the exact inventory it must leave behind. Both key lists are compared in the
// iteration order of their containers, so they have to be written in that order too.
struct LabelCase {
    const char* label;
    std::vector<PhonemeKey> phonemes; // phoneme entries
    std::vector<SegmentKey> segments; // segment keys in map order
    size_t usedSpans;
    size_t overrides;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its label instead
// of dumping the bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

class XsampaLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(XsampaLabels, BuildTheInventory) {
    const LabelCase& c = GetParam();
    Scan s;
    // The rate is 1000 here because the pitch labels need it: 220 per second is a period of about
    // 4.5 samples, above the four-sample minimum. At the default rate of 100 it would be 0.45
    // samples and the override would be refused.
    scan(s, {region(10, 20, c.label)}, true, 1000.0);
    ASSERT_TRUE(s.ok);
    std::vector<PhonemeKey> phonemes;
    for (const auto& [k, info] : s.segmenter.phonemes)
        phonemes.push_back(k);
    EXPECT_EQ(phonemes, c.phonemes) << c.label;
    std::vector<SegmentKey> segments;
    // A key that was entered twice would appear twice in this list, so the comparison also catches
    // doubled segments.
    for (const auto& [k, info] : s.segmenter.segments)
        segments.push_back(k);
    EXPECT_EQ(segments, c.segments) << c.label;
    EXPECT_EQ(s.used.size(), c.usedSpans) << c.label;
    EXPECT_EQ(s.overrides.size(), c.overrides) << c.label;
}

// A single phoneme gives an entry and a segment to itself, two different ones only a segment.
// Marks add up in the alternate number: "~" gives 8 and "*2" adds 2, so "a~*2" is 10. "/u" keeps
// the phoneme but drops its segment and its used span, while "/d" adds segments without adding
// spans. A leading blank leaves no phoneme, segment or span, yet "/f" after it still counts. "aa"
// leaves only a used span.
INSTANTIATE_TEST_SUITE_P(
    Cases, XsampaLabels,
    ::testing::Values(
        LabelCase{"a", {key("a")}, {SegmentKey(key("a"), key("a"))}, 1, 0},
        LabelCase{"ab", {}, {SegmentKey(key("a"), key("b"))}, 1, 0},
        LabelCase{"a~", {key("a", 8)}, {SegmentKey(key("a", 8), key("a", 8))}, 1, 0},
        LabelCase{"t_h", {key("t", 16)}, {SegmentKey(key("t", 16), key("t", 16))}, 1, 0},
        LabelCase{"a~*2", {key("a", 10)}, {SegmentKey(key("a", 10), key("a", 10))}, 1, 0},
        LabelCase{"r\\`", {key("r\\`")}, {SegmentKey(key("r\\`"), key("r\\`"))}, 1, 0},
        LabelCase{"r`\\", {key("r\\`")}, {SegmentKey(key("r\\`"), key("r\\`"))}, 1, 0},
        LabelCase{"a /f 220", {key("a")}, {SegmentKey(key("a"), key("a"))}, 1, 1},
        LabelCase{"/f 220", {}, {}, 0, 1}, LabelCase{"a /u", {key("a")}, {}, 0, 0},
        LabelCase{"ab /dcd ef",
                  {},
                  // Segments order by their second phoneme first.
                  {SegmentKey(key("a"), key("b")), SegmentKey(key("c"), key("d")),
                   SegmentKey(key("e"), key("f"))},
                  1,
                  0},
        LabelCase{" a", {}, {}, 0, 0}, LabelCase{" a /f 200", {}, {}, 0, 1},
        LabelCase{"x.ab", {}, {SegmentKey(key("a"), key("b"))}, 1, 0},
        LabelCase{"aa", {}, {}, 1, 0},
        // Longer than a string's inline buffer, so that a read past the end of the label is
        // seen by the sanitizers.
        LabelCase{"ab /f 220 /dcd ef",
                  {},
                  {SegmentKey(key("a"), key("b")), SegmentKey(key("c"), key("d")),
                   SegmentKey(key("e"), key("f"))},
                  1,
                  1},
        LabelCase{"a~*2 /f 220 /u ab /", {key("a", 10)}, {}, 0, 1},
        // Alternate numbers too large to add up stop at the largest one.
        LabelCase{"a*999999999*999999999*999999999",
                  {key("a", INT32_MAX)},
                  {SegmentKey(key("a", INT32_MAX), key("a", INT32_MAX))},
                  1,
                  0},
        LabelCase{"a*999999999*999999999*999999999~b",
                  {},
                  {SegmentKey(key("a", INT32_MAX), key("b"))},
                  1,
                  0}));

TEST(XsampaLabelDetails, FormantsContextsAndAliasSources) {
    Scan s;
    // The four regions follow one another without gaps, 0.1 seconds each, so "x.abcd" lies at 0.2
    // to 0.3 and "gh /dcd ef" at 0.3 to 0.4.
    scan(s, {region(0, 10, "a %0.7 1.2 2.6 3.5"), region(10, 10, "e % 0.7 1.2 2.6 3.5"),
             region(20, 10, "x.abcd"), region(30, 10, "gh /dcd ef")});
    const PhonemeInfoCv2& a = s.segmenter.phonemes.at(key("a"));
    EXPECT_FLOAT_EQ(a.formants.formants[0], 0.7f);
    EXPECT_FLOAT_EQ(a.formants.formants[3], 3.5f);
    EXPECT_EQ(a.formants.given, 1);
    // A blank after "%" reads the first value twice.
    const PhonemeInfoCv2& e = s.segmenter.phonemes.at(key("e"));
    // With 0.7 read twice, the values move up one place: 0.7, 0.7, 1.2, 2.6. The last one written,
    // 3.5, finds no place left.
    EXPECT_FLOAT_EQ(e.formants.formants[0], 0.7f);
    EXPECT_FLOAT_EQ(e.formants.formants[1], 0.7f);
    EXPECT_FLOAT_EQ(e.formants.formants[2], 1.2f);
    EXPECT_FLOAT_EQ(e.formants.formants[3], 2.6f);

    // The dot splits off x as the left context. Of the phonemes after it, a and b form the
    // segment, while c and d become its first and second right context.
    const SegmentInfoCv2& ab = s.segmenter.segments.find(SegmentKey(key("a"), key("b")))->second;
    EXPECT_EQ(ab.leftContext, key("x"));
    EXPECT_EQ(ab.rightContext, key("c"));
    EXPECT_EQ(ab.secondRightContext, key("d"));
    EXPECT_DOUBLE_EQ(ab.startTime, 0.2);
    EXPECT_DOUBLE_EQ(ab.endTime, 0.3);
    // A pair listed after "/d" points back to the label's own pair, g to h, through sourceKey. Its
    // start time stays 0.0 although the region starts at 0.3.
    const SegmentInfoCv2& ef = s.segmenter.segments.find(SegmentKey(key("e"), key("f")))->second;
    EXPECT_EQ(ef.sourceKey, SegmentKey(key("g"), key("h")));
    EXPECT_DOUBLE_EQ(ef.startTime, 0.0);
}

TEST(XsampaLabelDetails, PhonemeFlagsAndLoopTimes) {
    Scan s;
    // The region runs from 1.0 to 1.5 seconds, and both the loop and the override must take over
    // these bounds. A pitch of 20 at 100 samples per second is a period of five samples, so it is
    // accepted.
    scan(s, {region(100, 50, "a /r /p /n /f 20")});
    const PhonemeInfoCv2& a = s.segmenter.phonemes.at(key("a"));
    EXPECT_DOUBLE_EQ(a.loopStart, 1.0);
    EXPECT_DOUBLE_EQ(a.loopEnd, 1.5);
    EXPECT_EQ(a.labelFlags[0], 1); // r
    EXPECT_EQ(a.labelFlags[1], 0); // i
    EXPECT_EQ(a.labelFlags[2], 1); // p
    EXPECT_EQ(a.labelFlags[3], 1); // b, always on
    // "/n" sets the noise value although the label gives no formants with "%".
    EXPECT_FLOAT_EQ(a.formants.noise, 1.0f);
    ASSERT_EQ(s.overrides.size(), 1u);
    EXPECT_DOUBLE_EQ(s.overrides[0].pitch, 20.0);
    EXPECT_DOUBLE_EQ(s.overrides[0].start, 1.0);
    EXPECT_DOUBLE_EQ(s.overrides[0].end, 1.5);
}

TEST(XsampaLabelDetails, SecondPhonemeRegionIsLoggedAsDupeAndStillLoops) {
    Scan s;
    scan(s, {region(0, 10, "a"), region(20, 10, "a /r")});
    // The log pads the symbol into a column, so the blanks in these texts are part of what is
    // checked.
    EXPECT_NE(s.log.str().find("NEW  phoneme a    var:0 label: a\n"), std::string::npos)
        << s.log.str();
    EXPECT_NE(s.log.str().find("DUPE phoneme a    var:0 label: a /r\n"), std::string::npos);
    // Segments may share a key: the loop of the second region is kept beside the first. The
    // phoneme entry is not replaced, so the "/r" of the second label has no effect on it.
    EXPECT_EQ(s.segmenter.segments.count(SegmentKey(key("a"), key("a"))), 2u);
    // The first region gives the phoneme's data.
    EXPECT_EQ(s.segmenter.phonemes.at(key("a")).labelFlags[0], 0);
}

TEST(XsampaLabelDetails, UnusablePitchOverridesAreRefusedWithAnError) {
    // 0, negative, endless and periods under four samples would stall or flood the frame loop.
    for (const char* label :
         {"a /f 0", "a /f -100", "a /f inf", "a /f 1e999", "a /f nan", "a /f 30"}) {
        // A fresh scan for each label keeps the log of one case from satisfying the check of the
        // next.
        Scan s;
        scan(s, {region(0, 10, label)});
        EXPECT_TRUE(s.overrides.empty()) << label;
        EXPECT_NE(s.log.str().find("ERROR: pitch override"), std::string::npos) << label;
        // Only the override is refused. The rest of the label still counts, so the phoneme is
        // entered.
        EXPECT_EQ(s.segmenter.phonemes.count(key("a")), 1u) << label;
    }
    Scan fine;
    // The accepted side of the limit: 100 / 25 is a period of exactly four samples, while 30 above
    // gives 3.33 and is refused.
    scan(fine, {region(0, 10, "a /f 25")});
    EXPECT_EQ(fine.overrides.size(), 1u);
}

TEST(XsampaLabelDetails, RegionsOutOfOrderComeBackSorted) {
    Scan s;
    // The regions start at 5, 1 and 3 seconds. Each gives a used span, but c has no "/f", so only
    // two overrides are expected, and these must be sorted as well.
    scan(s, {region(500, 10, "b /f 20"), region(100, 10, "a /f 20"), region(300, 10, "c")});
    ASSERT_EQ(s.used.size(), 3u);
    EXPECT_DOUBLE_EQ(s.used[0].start, 1.0);
    EXPECT_DOUBLE_EQ(s.used[1].start, 3.0);
    EXPECT_DOUBLE_EQ(s.used[2].start, 5.0);
    ASSERT_EQ(s.overrides.size(), 2u);
    EXPECT_DOUBLE_EQ(s.overrides[0].start, 1.0);
}

TEST(OneCharacterLabels, PhonemesAlternatesAndTemplates) {
    Scan s;
    // Passing false selects the one-character notation. A digit after the symbol is the alternate
    // number, so "e2" is e with alternate 2, and "O\2" gives alternate 2 of O.
    scan(s,
         {region(0, 10, "e2"), region(10, 10, "O\\2"), region(20, 10, "@`"), region(30, 10, "aa")},
         false);
    EXPECT_EQ(s.segmenter.phonemes.count(key("e", 2)), 1u);
    EXPECT_EQ(s.segmenter.phonemes.count(key("O", 2)), 1u);
    // The expected key is built from the phoneme's number here, not from a symbol as in the lines
    // above.
    EXPECT_EQ(s.segmenter.phonemes.count(PhonemeKey(zelvar::ID2xsampa(35), 0)), 1u);
    // "aa" is a diphone of "{" to itself: a used span and nothing else.
    EXPECT_EQ(s.segmenter.phonemes.count(key("{")), 0u);
    EXPECT_EQ(s.used.size(), 4u);
}

TEST(OneCharacterLabels, TemplateReplayMovesSegmentsByTheDistanceOfItsStart) {
    Scan s;
    // "e:" spans 1.0 to 4.0 and the two "?" regions lie inside it, so "?" stands for e there. "o*"
    // at 6.0 replays them with o, moved by the 5.0 seconds between the two starts: 1.2 to 1.6
    // becomes 6.2 to 6.6.
    scan(s,
         {region(100, 300, "e:"), region(120, 40, "?t"), region(200, 40, "t?"),
          region(600, 300, "o*")},
         false);
    // Collects the times of all segments under one key. Comparing the whole list also proves that
    // no further copy was entered, and a missing key gives an empty list.
    const auto at = [&](const char* a, const char* b) {
        std::vector<std::pair<double, double>> times;
        auto range = s.segmenter.segments.equal_range(SegmentKey(key(a), key(b)));
        for (auto it = range.first; it != range.second; ++it)
            times.emplace_back(it->second.startTime, it->second.endTime);
        return times;
    };
    using Times = std::vector<std::pair<double, double>>;
    EXPECT_EQ(at("e", "t"), (Times{{1.2, 1.6}}));
    EXPECT_EQ(at("t", "e"), (Times{{2.0, 2.4}}));
    EXPECT_EQ(at("o", "t"), (Times{{6.2, 6.6}}));
    EXPECT_EQ(at("t", "o"), (Times{{7.0, 7.4}}));
    EXPECT_EQ(s.segmenter.phonemes.size(), 0u);
    // One used span for each region; the replayed segments add none of their own.
    EXPECT_EQ(s.used.size(), 4u);
}

TEST(Timeline, RecordingWithoutRegionsMovesLaterRecordings) {
    FakeHost host;
    // 250 samples at 100 per second put the next recording at 2.5 seconds, so its region at 0.1 to
    // 0.3 is reported at 2.6 to 2.8.
    host.files["/v/a.zwav"] = {100.0, std::vector<float>(250, 0.0f), {}};
    host.files["/v/b.zwav"] = {100.0, std::vector<float>(100, 0.0f), {region(10, 20, "a")}};
    auto handles = host.handles({"/v/a.zwav", "/v/b.zwav"});
    WaveSegmenterCv2 seg;
    std::vector<PitchTrackOverrideCv2> ov;
    std::vector<UsedSegmentCv2> used;
    // The log is optional: a null pointer is passed here and the scan must still succeed.
    ASSERT_TRUE(parseWaveSections(seg, handles, ov, used, nullptr, true));
    ASSERT_EQ(used.size(), 1u);
    EXPECT_DOUBLE_EQ(used[0].start, 2.6);
    EXPECT_DOUBLE_EQ(used[0].end, 2.8);
    EXPECT_EQ(host.opens, 2);
    EXPECT_EQ(host.releases, 2);
}

TEST(Timeline, UnreadableRecordingStopsTheScanKeepingEarlierEntries) {
    FakeHost host;
    host.files["/v/a.zwav"] = {100.0, std::vector<float>(100, 0.0f), {region(0, 10, "a")}};
    // The readable recording stands on both sides of the missing one, so a scan that went on would
    // show in the counts.
    auto handles = host.handles({"/v/a.zwav", "/v/missing.zwav", "/v/a.zwav"});
    WaveSegmenterCv2 seg;
    std::vector<PitchTrackOverrideCv2> ov;
    std::vector<UsedSegmentCv2> used;
    EXPECT_FALSE(parseWaveSections(seg, handles, ov, used, nullptr, true));
    EXPECT_EQ(seg.phonemes.size(), 1u);
    // The failed attempt counts as an open but has nothing to release, and the third recording is
    // not reached.
    EXPECT_EQ(host.opens, 2);
    EXPECT_EQ(host.releases, 1);
}

TEST(Timeline, PitchFolderOfTheRecordingsParentFolder) {
    FakeHost host;
    host.files["/v/High/a.zwav"] = {
        100.0, std::vector<float>(100, 0.0f), {region(0, 10, "ab"), region(20, 10, "a")}};
    auto handles = host.handles({"/v/High/a.zwav"});
    WaveSegmenterCv2 seg;
    // The folder High matches without regard to case and stands at a different place in each list.
    // The index therefore shows which list was used: 1 for the diphone a to b, 0 for the loop of
    // a.
    seg.pitchSelector.diphoneFolderNames = {"low", "HIGH"};
    seg.pitchSelector.loopFolderNames = {"high", "other"};
    std::vector<PitchTrackOverrideCv2> ov;
    std::vector<UsedSegmentCv2> used;
    ASSERT_TRUE(parseWaveSections(seg, handles, ov, used, nullptr, true));
    EXPECT_EQ(seg.segments.find(SegmentKey(key("a"), key("b")))->second.pitchFolderIndex, 1);
    EXPECT_EQ(seg.segments.find(SegmentKey(key("a"), key("a")))->second.pitchFolderIndex, 0);
}

TEST(InventoryReport, NamesMissingPhonemesAndDrawsTheDiphoneMatrix) {
    Scan s;
    scan(s, {region(0, 10, "a"), region(10, 10, "b"), region(20, 10, "ab")});
    std::ostringstream report;
    writeInventoryReport(report, s.segmenter, s.overrides.size(), s.used.size());
    const std::string text = report.str();
    // Position 0 means that the report has to begin with this text, not merely contain it.
    EXPECT_EQ(text.find("parseWaveSections Done!\nPitchTrackOverrides:0\nUsedSegments: 3\n"), 0u);
    EXPECT_NE(text.find("ERROR: Need phoneme #\nNeed phoneme p\n"), std::string::npos);
    EXPECT_NE(text.find("Need phoneme @\n"), std::string::npos);
    // b is base phoneme 4: present, so not named.
    EXPECT_EQ(text.find("Need phoneme b\n"), std::string::npos);
    // Rows are the first phoneme and columns the second. Row a has a to a and a to b; row b has a
    // blank for the absent b to a, then its own loop.
    EXPECT_NE(text.find("\n ab\naXX\nb X\n"), std::string::npos) << text;
}

} // namespace
} // namespace acme
