// The first-generation singer's region labels: phoneme symbols in both syntaxes, segment keys,
// properties, and the scan of recordings into the inventory and the spans to analyse.
#include "cantovox/wave_segmenter.h"
#include "compiler_test_support.h"
#include "phonetics/phoneme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace acme {
namespace {

using testing::FakeHost;
using testing::region;

// Code of an X-SAMPA symbol. The expected values are built with it in both syntaxes, because base
// identifiers are turned into the same codes when they are parsed.
int32_t code(const char* symbol) {
    return zelvar::makePhonemeCode(symbol);
}

PhonemeKey key(const char* symbol, int32_t subtype = 0) {
    return PhonemeKey(code(symbol), subtype);
}

// One row of the symbol table. The id and subtype count only where ok is true; consumed is checked
// on every row, and is 0 for a refused symbol because the cursor must then stay where it was.
struct PhonemeCase {
    const char* text;
    bool xsampa;
    bool ok;
    int32_t id;
    int32_t subtype;
    size_t consumed;
};

TEST(Gen1Labels, PhonemeSymbolsInBothSyntaxes) {
    // Subtypes add up: "~" is 8, "_h" is 16 and "*N" is N, so "a~_h*2" gives 8 + 16 + 2 = 26. The
    // row with three times 999999999 would pass INT32_MAX and must stop there, with all 32
    // characters still consumed. Length and stress marks are consumed but add nothing. With
    // identifiers a bare digit is the subtype, as in "s3", and parsing stops at the first
    // character that does not belong, as in "e*12x".
    const PhonemeCase cases[] = {
        // X-SAMPA symbols and their diacritics.
        {"a", true, true, code("a"), 0, 1},
        {"r`\\", true, true, code("r\\`"), 0, 3},
        {"r\\`", true, true, code("r\\`"), 0, 3},
        {"O~", true, true, code("O"), 8, 2},
        {"t_h", true, true, code("t"), 16, 3},
        {"e*3", true, true, code("e"), 3, 3},
        {"e*12x", true, true, code("e"), 12, 4},
        {"e*", true, true, code("e"), 0, 2},
        {"a~_h*2", true, true, code("a"), 26, 6},
        {"a*999999999*999999999*999999999~", true, true, code("a"), INT32_MAX, 32},
        {"a:", true, true, code("a"), 0, 2},
        {"a:\\'=_0", true, true, code("a"), 0, 7},
        {"a_?\\", true, true, code("a"), 0, 4},
        {"a_z", true, true, code("a"), 0, 1}, // "_z" is no diacritic
        {"|\\|\\", true, true, code("|\\|\\"), 0, 4},
        {"<\\", true, true, code("<\\"), 0, 2},
        {"<", true, false, 0, 0, 0},
        {"0", true, false, 0, 0, 0},
        {"-", true, false, 0, 0, 0},
        {"", true, false, 0, 0, 0},
        {"@`", true, true, code("@`"), 0, 2},
        // Base identifiers.
        {"@`2", false, true, zelvar::ID2xsampa(35), 2, 3},
        {"@", false, true, zelvar::ID2xsampa(34), 0, 1},
        {"a", false, true, zelvar::ID2xsampa(24), 0, 1},
        {"r\\", false, true, zelvar::ID2xsampa(20), 0, 2},
        {"s3", false, true, code("s"), 3, 2},
        {"?", false, true, 36, 0, 1},
        {"*", false, true, 37, 0, 1},
        {":", false, true, 38, 0, 1},
        {"x", false, false, 0, 0, 0},
        {"", false, false, 0, 0, 0},
    };
    WaveSegmenter segmenter;
    for (const PhonemeCase& c : cases) {
        const char* cursor = c.text;
        // No row expects a subtype of -5, so a parse that reports success without filling in the
        // key is caught.
        PhonemeKey k(-5, -5);
        const bool ok = segmenter.parsePhoneme(cursor, k, c.xsampa);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(k.id, c.id) << c.text;
            EXPECT_EQ(k.alt, c.subtype) << c.text;
        }
    }
}

// One row of the segment table. A single phoneme has the same name in first and second, so the
// diphone flag alone tells "a" from "aa". Rows that must be refused leave the names null.
struct SegmentCase {
    const char* text;
    bool xsampa;
    bool ok;
    const char* first;
    const char* second;
    bool diphone;
    const char* left; // nullptr: any
    const char* right;
    const char* secondRight;
};

TEST(Gen1Labels, SegmentKeysAndContexts) {
    // In X-SAMPA the phoneme before "." is the left context, the next two are the segment, and
    // those after are the right contexts: "x.abcd+" is a-b between x and c, d. With identifiers
    // "_" marks the left context instead and "." is skipped, so "O.t" is the diphone O-t.
    const SegmentCase cases[] = {
        {"a", true, true, "a", "a", false, nullptr, nullptr, nullptr},
        {"ab", true, true, "a", "b", true, nullptr, nullptr, nullptr},
        {"aa", true, true, "a", "a", true, nullptr, nullptr, nullptr},
        {"x.ab", true, true, "a", "b", true, "x", nullptr, nullptr},
        {"abcd", true, true, "a", "b", true, nullptr, "c", "d"},
        {"x.abcd+", true, true, "a", "b", true, "x", "c", "d"},
        {"a%0.7", true, true, "a", "a", false, nullptr, nullptr, nullptr},
        {"/f 220", true, false, nullptr, nullptr, false, nullptr, nullptr, nullptr},
        {"-a", true, false, nullptr, nullptr, false, nullptr, nullptr, nullptr},
        {"s_Ot", false, true, "O", "t", true, "s", nullptr, nullptr},
        {"O.t", false, true, "O", "t", true, nullptr, nullptr, nullptr},
        {"Ot", false, true, "O", "t", true, nullptr, nullptr, nullptr},
        {"O", false, true, "O", "O", false, nullptr, nullptr, nullptr},
    };
    WaveSegmenter segmenter;
    for (const SegmentCase& c : cases) {
        const char* cursor = c.text;
        SegmentKey k;
        SegmentContextInfo context;
        // Starts as true so that a parser which leaves the flag untouched fails on the first row,
        // a single phoneme.
        bool diphone = true;
        const bool ok = segmenter.parseSegmentDiphone(cursor, k, context, diphone, c.xsampa);
        // An ASSERT, unlike in the symbol test: together with the continue below it keeps the null
        // names of refused rows away from key().
        ASSERT_EQ(ok, c.ok) << c.text;
        if (!ok)
            continue;
        EXPECT_EQ(k.first, key(c.first)) << c.text;
        EXPECT_EQ(k.second, key(c.second)) << c.text;
        EXPECT_EQ(diphone, c.diphone) << c.text;
        // A context that the label does not give must come back as PhonemeKey(-1, 0), the key that
        // stands for any neighbour, and not as a zero key.
        const auto expect = [&](const PhonemeKey& got, const char* want, const char* what) {
            if (want == nullptr)
                EXPECT_EQ(got, PhonemeKey(-1, 0)) << c.text << " " << what;
            else
                EXPECT_EQ(got, key(want)) << c.text << " " << what;
        };
        expect(context.left, c.left, "left");
        expect(context.right, c.right, "right");
        expect(context.secondRight, c.secondRight, "second right");
    }
}

// Labels ending in a separator, each in a heap block of exactly its length and terminator, so
// that the sanitizers see any read past its end; and what each one says. A flag is a word: the
// alias list of "/dcd" starts after it, at "ef". In base-identifier mode "a" is identifier 24
// ("{"), "x" is no phoneme, and a "." alone is passed over.
struct LabelCase {
    const char* label;
    bool xsampa;
    bool ok;
    SegmentKey key;
    bool diphone;
    SegmentContextInfo context;
    std::vector<SegmentKey> aliases; // added to the diphone map, each playing the label's key
    const char* flags;               // the tags set, in the order u r i p f b
    double value;                    // after /f
    bool formants;                   // F1 and F2 given after "%"
    float noise;
};

// Lists the set flags in a fixed order, not the label's, so "/f 220 /u" gives "uf". One string
// comparison then catches missing flags and unexpected ones together.
std::string flagsOf(const SegmentTags& t) {
    std::string s;
    const std::pair<uint8_t, const char*> flags[] = {{t.u, "u"}, {t.r, "r"}, {t.i, "i"},
                                                     {t.p, "p"}, {t.f, "f"}, {t.b, "b"}};
    for (const auto& [set, name] : flags)
        if (set != 0)
            s += name;
    return s;
}

TEST(Gen1Labels, LabelsEndingInASeparatorAreReadNoFurther) {
    // a10 is "a" with "~" and "*2", 8 + 2. Identifier mode reads neither mark, so the same label
    // gives plain ae there. The none keys fill the refused row, whose key is not compared.
    const PhonemeKey a = key("a"), b = key("b"), c = key("c"), d = key("d"), t = key("t"),
                     x = key("x"), O = key("O"), a10 = key("a", 10), ae = key("{"), none(0, 0);
    const std::vector<SegmentKey> ef = {SegmentKey(key("e"), key("f"))};
    const bool X = true, ids = false;
    // The same five labels are read in both syntaxes. The "O.t" rows show the difference best:
    // X-SAMPA takes O as the left context of a lone t, identifiers take O-t as a diphone. The "ab"
    // after "/u" must be neither a segment nor an alias, and a label without "/f" keeps the value
    // 100.
    const LabelCase cases[] = {
        {"ab /f 220 /dcd ef", X, true, {a, b}, true, {}, ef, "f", 220, false, 0},
        {"ab /f 220 /dcd ef ", X, true, {a, b}, true, {}, ef, "f", 220, false, 0},
        {"a~*2 /f 220 /u ab /", X, true, {a10, a10}, false, {}, {}, "uf", 220, false, 0},
        {"x.abcd+ /r /i %0.7 1.2", X, true, {a, b}, true, {x, c, d}, {}, "ri", 100, true, 0},
        {"O.t /b /n /p /u /q |", X, true, {t, t}, false, {O}, {}, "upb", 100, false, 1},
        {"ab /f 220 /dcd ef", ids, true, {ae, b}, true, {}, ef, "f", 220, false, 0},
        {"ab /f 220 /dcd ef ", ids, true, {ae, b}, true, {}, ef, "f", 220, false, 0},
        {"a~*2 /f 220 /u ab /", ids, true, {ae, ae}, false, {}, {}, "uf", 220, false, 0},
        // No segment, but the properties are still read.
        {"x.abcd+ /r /i %0.7 1.2", ids, false, {none, none}, false, {}, {}, "ri", 100, true, 0},
        {"O.t /b /n /p /u /q |", ids, true, {O, t}, true, {}, {}, "upb", 100, false, 1},
    };
    for (const LabelCase& r : cases) {
        SCOPED_TRACE(std::string(r.label) + (r.xsampa ? " (X-SAMPA)" : " (identifiers)"));
        const size_t n = std::strlen(r.label);
        std::unique_ptr<char[]> exact(new char[n + 1]);
        std::memcpy(exact.get(), r.label, n + 1);
        // A new segmenter for each row, since parsing a label adds its aliases to the segmenter's
        // diphone map. With a shared one, "ef" from the first row would turn up in the rows that
        // expect no alias.
        WaveSegmenter segmenter;
        SegmentKey k;
        PhonemeInfo info;
        SegmentTags tags;
        SegmentContextInfo context;
        bool diphone = false;
        EXPECT_EQ(
            segmenter.parseSegmentLabel(exact.get(), k, info, tags, context, diphone, r.xsampa),
            r.ok);
        // Key and contexts mean something only when a segment was found. Aliases, flags and
        // formants are compared for every row, because properties are read even if the label names
        // no segment.
        if (r.ok) {
            EXPECT_EQ(k, r.key);
            EXPECT_EQ(diphone, r.diphone);
            EXPECT_EQ(context.left, r.context.left);
            EXPECT_EQ(context.right, r.context.right);
            EXPECT_EQ(context.secondRight, r.context.secondRight);
        }
        std::vector<SegmentKey> aliases;
        for (const auto& [alias, record] : segmenter.diphones) {
            aliases.push_back(alias);
            EXPECT_EQ(record.source, r.key);
        }
        EXPECT_EQ(aliases, r.aliases);
        EXPECT_EQ(flagsOf(tags), r.flags);
        EXPECT_DOUBLE_EQ(tags.value, r.value);
        EXPECT_EQ(info.formants.given, r.formants ? 1 : 0);
        if (r.formants) {
            EXPECT_FLOAT_EQ(info.formants.formants[0], 0.7f);
            EXPECT_FLOAT_EQ(info.formants.formants[1], 1.2f);
            EXPECT_FLOAT_EQ(info.formants.formants[2], 2.4f) << "unread: the default";
        }
        EXPECT_EQ(info.formants.noise, r.noise);
    }
}

// The same output objects go through all the calls, so this also checks that each parse starts
// from defaults. For instance, given must drop from 1 back to 0 for a label without "%".
TEST(Gen1Labels, PropertiesFlagsFormantsAndAliases) {
    WaveSegmenter segmenter;
    SegmentKey k;
    PhonemeInfo info;
    SegmentTags tags;
    SegmentContextInfo context;
    bool diphone = false;

    ASSERT_TRUE(segmenter.parseSegmentLabel("a /r /i %0.7 1.2 2.6 3.5", k, info, tags, context,
                                            diphone, true));
    EXPECT_EQ(k, SegmentKey(key("a"), key("a")));
    EXPECT_EQ(tags.r, 1);
    EXPECT_EQ(tags.i, 1);
    EXPECT_EQ(tags.b, 0) << "ping-pong loops are off unless a label asks";
    EXPECT_EQ(tags.p + tags.u + tags.f, 0);
    EXPECT_EQ(info.formants.given, 1);
    EXPECT_FLOAT_EQ(info.formants.formants[0], 0.7f);
    EXPECT_FLOAT_EQ(info.formants.formants[1], 1.2f);
    EXPECT_FLOAT_EQ(info.formants.formants[2], 2.6f);
    EXPECT_FLOAT_EQ(info.formants.formants[3], 3.5f);

    // Nothing after the formants is read; a formant that does not read keeps its default.
    ASSERT_TRUE(
        segmenter.parseSegmentLabel("e % 0.5 x 2 3 /b /n", k, info, tags, context, diphone, true));
    EXPECT_EQ(info.formants.given, 1);
    EXPECT_FLOAT_EQ(info.formants.formants[0], 0.5f);
    EXPECT_FLOAT_EQ(info.formants.formants[1], 1.6f);
    EXPECT_FLOAT_EQ(info.formants.formants[3], 4.4f);
    EXPECT_EQ(tags.b, 0);
    EXPECT_EQ(info.formants.noise, 0.0f);

    ASSERT_TRUE(
        segmenter.parseSegmentLabel("e /b /n /p /u /q", k, info, tags, context, diphone, true));
    EXPECT_EQ(tags.b, 1);
    EXPECT_EQ(tags.p, 1);
    EXPECT_EQ(tags.u, 1);
    EXPECT_EQ(info.formants.noise, 1.0f);
    EXPECT_EQ(info.formants.given, 0);

    // False means only that there is no segment. The flag and its pitch are still delivered, which
    // is how a region can carry a pitch override and nothing else.
    EXPECT_FALSE(segmenter.parseSegmentLabel("/f 220", k, info, tags, context, diphone, true));
    EXPECT_EQ(tags.f, 1);
    EXPECT_DOUBLE_EQ(tags.value, 220.0);
    // Straight after a parse that left 220 in tags.value, so 100 here shows that the value is
    // reset and not carried over.
    EXPECT_FALSE(segmenter.parseSegmentLabel("/f", k, info, tags, context, diphone, true));
    EXPECT_EQ(tags.f, 1);
    EXPECT_DOUBLE_EQ(tags.value, 100.0) << "/f without a number keeps 100";
    EXPECT_FALSE(segmenter.parseSegmentLabel("", k, info, tags, context, diphone, true));

    // Aliases: a-c and a-d play a-b's recording.
    ASSERT_TRUE(
        segmenter.parseSegmentLabel("ab /d ac x.ad /r", k, info, tags, context, diphone, true));
    EXPECT_EQ(tags.r, 1) << "the list ends at the next flag";
    ASSERT_EQ(segmenter.diphones.size(), 2u);
    const auto ac = segmenter.diphones.find(SegmentKey(key("a"), key("c")));
    const auto ad = segmenter.diphones.find(SegmentKey(key("a"), key("d")));
    ASSERT_NE(ac, segmenter.diphones.end());
    ASSERT_NE(ad, segmenter.diphones.end());
    EXPECT_EQ(ac->second.source, SegmentKey(key("a"), key("b")));
    EXPECT_EQ(ad->second.source, SegmentKey(key("a"), key("b")));
    EXPECT_EQ(ad->second.context.left, key("x"));
    EXPECT_EQ(ac->second.start, 0.0);
    EXPECT_EQ(ac->second.end, 0.0);
    EXPECT_EQ(ac->second.loopEq, nullptr);
}

// A scan over recordings lent by an in-memory host.
struct Scan {
    FakeHost host;
    WaveSegmenter segmenter;
    std::vector<PitchTrackOverride> overrides;
    std::vector<UsedSegment> used;
    std::ostringstream log;
    bool ok = false;

    void add(const std::string& path, double rate, size_t frames,
             std::vector<HostAudioRegion> regions) {
        // The samples are all zero, which is enough because these tests look only at labels and
        // times. The frame count still matters: divided by the rate it gives the recording's share
        // of the timeline.
        host.files[path] = {rate, std::vector<float>(frames, 0.0f), std::move(regions)};
        paths.push_back(path);
    }
    void run(bool xsampa = true) {
        auto handles = host.handles(paths);
        ok = segmenter.parseWaveSections(handles, overrides, used, &log, xsampa, 0);
    }
    // Kept apart from host.files so that a test can list a path the host does not have, which is
    // how an unreadable recording is made.
    std::vector<std::string> paths;
};

// The second "a" carries "/r" so that an overwrite would show: randomLoopStart must remain 0, as
// the first "a" left it. What was scanned before the duplicate stays in the inventory, so the
// return value is the only sign that it is incomplete.
TEST(Gen1Labels, DuplicatePhonemeAbortsTheScan) {
    Scan s;
    s.add("/v/a.zwav", 1000.0, 1000,
          {region(0, 100, "a"), region(100, 100, "e"), region(200, 100, "a /r"),
           region(300, 100, "i")});
    s.add("/v/b.zwav", 1000.0, 1000, {region(0, 100, "o")});
    s.run();
    EXPECT_FALSE(s.ok);
    const std::string log = s.log.str();
    EXPECT_NE(log.find("DUPE phoneme a"), std::string::npos) << log;
    EXPECT_NE(log.find("ABORTING at region 3 (one based)"), std::string::npos) << log;
    EXPECT_EQ(s.segmenter.phonemes.count(key("i")), 0u) << "nothing after the duplicate";
    EXPECT_EQ(s.segmenter.phonemes.count(key("o")), 0u) << "no later recording is scanned";
    EXPECT_EQ(s.segmenter.phonemes.at(key("a")).randomLoopStart, 0) << "the first one stays";
    // The abort leaves from the middle of a recording, and even then each open needs its release.
    EXPECT_EQ(s.host.opens, s.host.releases) << "the recording is released";
}

TEST(Gen1Labels, PhonemesDiphonesSubstitutesAndOverrides) {
    Scan s;
    // A recording without regions still takes its place on the timeline: 2 s at 1 kHz.
    s.add("/v/0.zwav", 1000.0, 2000, {});
    // The 2 s before this recording shift all its times: frame 100 at 1 kHz is 2.0 + 0.1 = 2.1 s,
    // and a length of 200 frames ends it at 2.3 s. The regions from "/f 220" on try pitches on
    // both sides of each limit, with and without a phoneme in the label.
    s.add("/v/1.zwav", 1000.0, 3000,
          {region(100, 200, "a /b /p %0.7 1.2 2.6 3.5"), region(300, 100, "aa"),
           region(400, 100, "ab"), region(500, 100, "ZS /u %0.3 2 3 4"), region(600, 100, "/f 220"),
           region(700, 100, "e /f 0"), region(800, 100, "i /f -100"), region(900, 100, "/f 250"),
           region(1000, 100, "/f 300"), region(1100, 100, "/f 9.5"), region(1200, 100, "/f 10")});
    s.run();
    ASSERT_TRUE(s.ok) << s.log.str();

    // A phoneme region: the phoneme map only, its loop at its region.
    const PhonemeInfo& a = s.segmenter.phonemes.at(key("a"));
    EXPECT_DOUBLE_EQ(a.loopStart, 2.1);
    EXPECT_DOUBLE_EQ(a.loopEnd, 2.3);
    // Without "/u" a phoneme is its own substitute, so the field can be followed without a special
    // case.
    EXPECT_EQ(a.substitute, key("a"));
    EXPECT_EQ(a.pingPong, 1);
    EXPECT_EQ(a.fadeOut, 1);
    EXPECT_EQ(a.randomLoopStart, 0);
    EXPECT_EQ(a.formants.given, 1);
    EXPECT_FLOAT_EQ(a.formants.formants[0], 0.7f);
    const PhonemeInfo& e = s.segmenter.phonemes.at(key("e"));
    EXPECT_EQ(e.pingPong, 0) << "no ping-pong loop unless /b";
    EXPECT_EQ(s.segmenter.diphones.count(SegmentKey(key("a"), key("a"))), 1u)
        << "\"aa\" is a diphone to itself";
    EXPECT_EQ(s.segmenter.diphones.count(SegmentKey(key("e"), key("e"))), 0u)
        << "a phoneme region adds no loop record";
    const auto ab = s.segmenter.diphones.find(SegmentKey(key("a"), key("b")));
    ASSERT_NE(ab, s.segmenter.diphones.end());
    EXPECT_DOUBLE_EQ(ab->second.start, 2.4);
    EXPECT_DOUBLE_EQ(ab->second.end, 2.5);
    EXPECT_EQ(ab->second.source, ab->first);
    EXPECT_EQ(s.segmenter.diphones.size(), 2u);

    // "/u": Z sings S's material and adds no span.
    const PhonemeInfo& z = s.segmenter.phonemes.at(key("Z"));
    EXPECT_EQ(z.substitute, key("S"));
    EXPECT_EQ(z.loopStart, 0.0);
    EXPECT_EQ(z.loopEnd, 0.0);
    EXPECT_FLOAT_EQ(z.formants.formants[0], 0.3f);
    EXPECT_EQ(s.segmenter.phonemes.count(key("S")), 0u);

    // Used spans: a, aa, ab, e, i (not Z, not the bare overrides).
    ASSERT_EQ(s.used.size(), 5u);
    EXPECT_DOUBLE_EQ(s.used[0].start, 2.1);
    EXPECT_DOUBLE_EQ(s.used[4].start, 2.8);

    // Overrides: only usable pitches; 0 or a negative one would stall the compiler, one of
    // 300 Hz at 1 kHz (a period of 3.3 samples) would crawl, and one below 10 Hz would make
    // periods (and LPC windows) of whole seconds.
    ASSERT_EQ(s.overrides.size(), 3u);
    EXPECT_DOUBLE_EQ(s.overrides[0].start, 2.6);
    EXPECT_DOUBLE_EQ(s.overrides[0].end, 2.7);
    EXPECT_DOUBLE_EQ(s.overrides[0].pitch, 220.0);
    EXPECT_DOUBLE_EQ(s.overrides[1].pitch, 250.0) << "a period of four samples";
    EXPECT_DOUBLE_EQ(s.overrides[2].pitch, 10.0) << "the tracker's lowest pitch";
    const std::string log = s.log.str();
    EXPECT_NE(log.find("Scanning:/v/1.zwav which has 11 regions\n"), std::string::npos) << log;
    // A recording without regions is not announced in the log, though its length still counts.
    EXPECT_EQ(log.find("Scanning:/v/0.zwav"), std::string::npos);
    EXPECT_NE(log.find("region 6 \"e /f 0\" asks for the pitch 0 Hz"), std::string::npos) << log;
    EXPECT_NE(log.find("asks for the pitch -100 Hz"), std::string::npos) << log;
    EXPECT_NE(log.find("asks for the pitch 300 Hz, which is not between 10 and 250 Hz"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("asks for the pitch 9.5 Hz"), std::string::npos) << log;
    EXPECT_NE(log.find("NEW  phoneme a    var:0 label: a /b /p"), std::string::npos) << log;
}

TEST(Gen1Labels, TemplatesReplayAtTheirOwnTimesAndSpansComeSorted) {
    Scan s;
    // "o:" opens a template and the "?" regions after it fill it, each also making a diphone with
    // o where it stands: o-t at 1.2 s, o-k at 1.4 s. "e*" replays the template with e, keeping
    // each distance from the template's start: 0.2 and 0.4 s after 2.0 s give e-t at 2.2 s and e-k
    // at 2.4 s. Plain "p" falls between these and remains an ordinary phoneme.
    s.add("/v/t.zwav", 1000.0, 5000,
          {region(1000, 100, "o:"), region(1200, 100, "?t"), region(1400, 100, "?k"),
           region(2000, 100, "e*"), region(2100, 100, "p")});
    // Regions listed out of order: the later one first.
    s.add("/v/u.zwav", 1000.0, 2000, {region(1500, 100, "m"), region(500, 100, "n")});
    // Base identifiers, the syntax in which ":", "?" and "*" are symbols of their own. In X-SAMPA
    // ":" and "*" are marks on the phoneme before them.
    s.run(false);
    ASSERT_TRUE(s.ok) << s.log.str();
    // Expects a diphone with its own recording at the given times. The ASSERT leaves only this
    // lambda, so the remaining spans are still checked. Times are compared with a tolerance, as
    // they are sums of fractions that binary floating point cannot hold exactly.
    const auto span = [&](const char* a, const char* b, double start, double end) {
        const auto it = s.segmenter.diphones.find(SegmentKey(key(a), key(b)));
        ASSERT_NE(it, s.segmenter.diphones.end()) << a << b;
        EXPECT_NEAR(it->second.start, start, 1e-9) << a << b;
        EXPECT_NEAR(it->second.end, end, 1e-9) << a << b;
        EXPECT_EQ(it->second.source, it->first);
    };
    span("o", "t", 1.2, 1.3);
    span("o", "k", 1.4, 1.5);
    span("e", "t", 2.2, 2.3);
    span("e", "k", 2.4, 2.5);
    EXPECT_EQ(s.segmenter.diphones.size(), 4u) << "'o:' and 'e*' add nothing themselves";
    EXPECT_EQ(s.segmenter.phonemes.size(), 3u); // p, m, n

    // Every span in order of its start, though the replayed ones came before "p" at 2.1 s and
    // the second recording listed its regions backwards.
    const std::vector<std::pair<double, double>> expected = {
        {1.2, 1.3}, {1.4, 1.5}, {2.1, 2.2}, {2.2, 2.3}, {2.4, 2.5}, {5.5, 5.6}, {6.5, 6.6}};
    ASSERT_EQ(s.used.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(s.used[i].start, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(s.used[i].end, expected[i].second, 1e-9) << i;
    }
}

// The missing file stands between two good ones. The scan must stop there and not skip it: "a"
// from before is kept, "e" from after is never reached, and the result is false.
TEST(Gen1Labels, UnreadableRecordingStopsTheScan) {
    Scan s;
    s.add("/v/a.zwav", 1000.0, 1000, {region(0, 100, "a")});
    s.paths.push_back("/v/missing.zwav");
    s.add("/v/c.zwav", 1000.0, 1000, {region(0, 100, "e")});
    s.run();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.segmenter.phonemes.count(key("a")), 1u) << "what came before stays";
    EXPECT_EQ(s.segmenter.phonemes.count(key("e")), 0u);
}

} // namespace
} // namespace acme
