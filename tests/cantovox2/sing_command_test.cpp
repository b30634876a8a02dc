// "vimo sing" end to end: the sequencer reads the lyrics and notes, the engine turns its stream
// into singer voices, and the WAV holds what was sung.
#include <gtest/gtest.h>

#include "generated_voice.h"
#include "phonetics/phoneme.h"
#include "pitch_measure.h"
#include "platform/engine/commands/command.h"
#include "singer_host.h"
#include "voice_file_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace singer_test {
namespace {

double noteHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The vowel among the candidates whose envelope shape best matches the sung harmonics of f0
// over [from, to) seconds.
std::string closestVowel(const SingResult& r, double f0, double from, double to) {
    const size_t a = static_cast<size_t>(from * r.rate), b = static_cast<size_t>(to * r.rate);
    std::vector<double> measured;
    for (int k = 1; k <= 12; ++k) {
        double re = 0, im = 0;
        for (size_t i = a; i < b && i < r.samples.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - a) / double(b - a));
            re += w * r.samples[i] * std::cos(2 * M_PI * k * f0 * double(i) / r.rate);
            im += w * r.samples[i] * std::sin(2 * M_PI * k * f0 * double(i) / r.rate);
        }
        measured.push_back(0.5 * std::log(re * re + im * im + 1e-30));
    }
    std::string best;
    double bestDistance = 1e300;
    for (const char* v : {"A", "i", "u", "E", "o"}) {
        const int id = static_cast<int>(zelvar::string2id(v));
        std::vector<double> d;
        double mean = 0;
        for (int k = 1; k <= 12; ++k) {
            d.push_back(measured[static_cast<size_t>(k - 1)] -
                        std::log(generated_voice::envelope(id, static_cast<float>(k * f0))));
            mean += d.back() / 12.0;
        }
        double distance = 0;
        for (double x : d)
            distance += (x - mean) * (x - mean);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = v;
        }
    }
    return best;
}

TEST(VimoSing, HelpNamesTheCommandAndItsOptions) {
    for (const char* flag : {"--help", "-h"}) {
        std::ostringstream out, err;
        EXPECT_EQ(zelvar::engine::runVimo({"sing", flag}, out, err), 0);
        EXPECT_NE(out.str().find("usage: vimo sing"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("--voice"), std::string::npos);
        EXPECT_NE(out.str().find("--key-mapped"), std::string::npos);
    }
}

// The generated voice with one value of frame 3's spectrum NaN.
std::string voiceWithANaN() {
    using namespace voice_file_edit;
    auto chunks = chunksOf(readAll(generatedVoicePath()));
    poke<float>(first(chunks, "data")->data, frameFloatsAt(chunks, 3, true) + 4 * 5, NAN);
    const std::string path = scratchDir() + "/nan.qvrfmt";
    writeAll(path, fileOf(chunks));
    return path;
}

TEST(VimoSing, RefusesBadInputWithOneClearLine) {
    // A FIFO named as notes would wait for ever for a writer: refused at once.
    const std::string fifo = scratchDir() + "/notes.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string nanVoice = voiceWithANaN();
    struct Case {
        std::vector<std::string> args;
        std::string notes;
        const char* message;
    } cases[] = {
        {{"--voice", "/nonexistent/voice_db.qvrfmt", "--text", "[A]"},
         "0 on 60\n",
         "no voice database at /nonexistent/voice_db.qvrfmt"},
        {{"--text", "[A]"}, "0 on 60\n0.5 hum 60\n", "note script line 2: unknown event"},
        {{"--text", "[A]", "--rate", "100"}, "0 on 60\n", "--rate"},
        {{"/nonexistent/lyrics.txt"}, "0 on 60\n", "cannot read lyrics /nonexistent/lyrics.txt"},
        {{"--text", "[A]", fifo}, "", "is a FIFO"},
        {{"--text", "[A]", "--singer", ZV_BUILD_DIR "/plugins/Lyrebind.so"},
         "0 on 60\n",
         "is not a source plugin"},
        {{"--voice", nanVoice, "--text", "[A]"},
         "0 on 60\n",
         "nan.qvrfmt: the voice database is damaged: value 5 of frame 3's spectrum is not a "
         "finite number"},
    };
    for (const Case& c : cases) {
        const SingResult r = runSing(c.args, c.notes);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A melody of five notes, one syllable each: every steady vowel sings at its note's pitch.
TEST(VimoSing, PitchFollowsTheNotes) {
    const int notes[] = {57, 60, 64, 67, 69, 52};
    std::string script;
    for (int i = 0; i < 6; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%.2f on %d\n%.2f off %d\n", 0.7 * i, notes[i],
                      0.7 * i + 0.6, notes[i]);
        script += line;
    }
    const SingResult r = runSing({"--text", "[lA] [lA] [lA] [lA] [lA] [lA]"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.rate, 48000.0);
    for (int i = 0; i < 6; ++i) {
        const double f0 = measurePitch(r.samples, r.rate, 0.7 * i + 0.25, 0.7 * i + 0.55);
        EXPECT_NEAR(cents(f0, noteHz(notes[i])), 0.0, 10.0)
            << "note " << notes[i] << " sung at " << f0 << " Hz";
    }
}

// The pitch measure used above agrees with aubio's YIN on the same file.
TEST(VimoSing, PitchMeasureAgreesWithAubio) {
    if (std::system("command -v aubiopitch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "aubiopitch (aubio-tools) is not installed";
    const std::string wav = scratchDir() + "/aubio.wav";
    const SingResult r = runSing({"--text", "[lA] [li]", "--out", wav},
                                 "0 on 55\n1.0 off 55\n1.1 on 62\n2.1 off 62\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command = "aubiopitch -p yin -i " + wav + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    double t, hz;
    std::map<int, std::pair<double, int>> byNote; // 0: first note, 1: second
    while (std::fscanf(pipe.get(), "%lf %lf", &t, &hz) == 2) {
        const int note = t > 0.3 && t < 0.9 ? 0 : t > 1.4 && t < 2.0 ? 1 : -1;
        if (note >= 0 && hz > 0) {
            byNote[note].first += hz;
            byNote[note].second += 1;
        }
    }
    ASSERT_EQ(byNote.size(), 2u);
    const double aubio[2] = {byNote[0].first / byNote[0].second,
                             byNote[1].first / byNote[1].second};
    const double ours[2] = {measurePitch(r.samples, r.rate, 0.3, 0.9),
                            measurePitch(r.samples, r.rate, 1.4, 2.0)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(cents(ours[i], aubio[i]), 0.0, 3.0) << ours[i] << " vs aubio " << aubio[i];
        EXPECT_NEAR(cents(aubio[i], noteHz(i == 0 ? 55 : 62)), 0.0, 10.0);
    }
}

TEST(VimoSing, ReadsAStandardMidiFile) {
    // One track, 480 ticks per quarter at the default 120 bpm: note 57 for 0.75 s, then 64. A
    // system exclusive message split in two (its second packet an F7 event) comes first.
    const unsigned char track[] = {
        0x00, 0xF0, 0x03, 0x43, 0x12, 0x00, 0x00, 0xF7, 0x02, 0x10, 0xF7, // sysex in two packets
        0x00, 0x90, 57,   100,  0x85, 0x50, 0x80, 57,   0,                // 720 ticks later: off
        0x30, 0x90, 64,   100,  0x85, 0x50, 0x90, 64,   0, // 48 ticks later on, off by velocity 0
        0x00, 0xFF, 0x2F, 0x00};
    std::string smf = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
    const uint32_t length = sizeof track;
    for (int shift = 24; shift >= 0; shift -= 8)
        smf += static_cast<char>((length >> shift) & 0xFF);
    smf.append(reinterpret_cast<const char*>(track), sizeof track);
    const std::string mid = scratchDir() + "/melody.mid";
    std::ofstream(mid, std::ios::binary) << smf;
    const SingResult r = runSing({"--text", "[lA] [lA]", mid}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(cents(measurePitch(r.samples, r.rate, 0.3, 0.7), noteHz(57)), 0.0, 10.0);
    EXPECT_NEAR(cents(measurePitch(r.samples, r.rate, 1.1, 1.5), noteHz(64)), 0.0, 10.0);

    const std::string broken = scratchDir() + "/broken.mid";
    std::ofstream(broken, std::ios::binary) << smf.substr(0, 20);
    const SingResult bad = runSing({"--text", "[lA]", broken}, "");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("Standard MIDI file"), std::string::npos) << bad.err;
}

TEST(VimoSing, PhonemesFollowTheLyric) {
    const SingResult r = runSing({"--text", "[mA] [li] [nu] [lE] [mo]"},
                                 "0 on 60\n0.6 off 60\n0.7 on 60\n1.3 off 60\n1.4 on 60\n"
                                 "2.0 off 60\n2.1 on 60\n2.7 off 60\n2.8 on 60\n3.4 off 60\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const char* sung[] = {"A", "i", "u", "E", "o"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(closestVowel(r, noteHz(60), 0.7 * i + 0.25, 0.7 * i + 0.55), sung[i])
            << "syllable " << i;
    // Each syllable starts from its consonant: the onset differs from the vowel that follows.
    const double onset = rms(r.samples, r.rate, 0.0, 0.02);
    const double vowel = rms(r.samples, r.rate, 0.3, 0.5);
    EXPECT_LT(onset, 0.5 * vowel);
}

// Key-mapped mode: keys 37 to 72 name the 36 base phonemes; the pitch stays at middle C.
TEST(VimoSing, BaseIdentifierModeSingsTheKeysPhoneme) {
    const SingResult r = runSing({"--key-mapped", "--text", "[l A]"},
                                 "0 on 60\n0.6 off 60\n0.7 on 65\n1.3 off 65\n1.4 on 37\n"
                                 "2.0 off 37\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const double middleC = 261.6255653;
    EXPECT_EQ(closestVowel(r, middleC, 0.25, 0.55), "A"); // key 60: identifier 23
    EXPECT_EQ(closestVowel(r, middleC, 0.95, 1.25), "i"); // key 65: identifier 28
    EXPECT_NEAR(cents(measurePitch(r.samples, r.rate, 0.25, 0.55), middleC), 0.0, 10.0);
    EXPECT_NEAR(cents(measurePitch(r.samples, r.rate, 0.95, 1.25), middleC), 0.0, 10.0);
    EXPECT_LT(rms(r.samples, r.rate, 1.65, 1.95), 1e-4) << "key 37 is the pause";
}

TEST(VimoSing, SilenceWithoutNotesOrWithoutPhonemes) {
    struct Case {
        const char* what;
        const char* lyrics;
        const char* notes;
    } cases[] = {
        {"no note", "[lA]", "0 cc 7 1\n1.0 end\n"},
        {"empty lyrics", "", "0 on 60\n0.5 off 60\n"},
        {"lyrics without phonemes", "...", "0 on 60\n0.5 off 60\n"},
    };
    for (const Case& c : cases) {
        const SingResult r = runSing({"--text", c.lyrics}, c.notes);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        ASSERT_FALSE(r.samples.empty()) << c.what;
        float peak = 0;
        for (float v : r.samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_EQ(peak, 0.0f) << c.what;
    }
}

// Lyrics of which the reader makes not one syllable (words the dictionary and the letter rules
// cannot read) would sing silence: refused with their words named, and the WAV already at --out
// is left as it was, with nothing new beside it. Key-mapped keys sing without the lyrics.
TEST(VimoSing, LyricsOfWhichNoSyllableIsReadAreRefused) {
    const std::string folder = scratchDir() + "/unread";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string wav = folder + "/song.wav";
    std::ofstream(wav) << "the user's own";
    const SingResult r = runSing({"--text", "東京 大阪", "--out", wav}, "0 on 60\n0.5 off 60\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vimo: sing: not one syllable of the lyrics could be read, so nothing would "
                     "sing: \"東京\", \"大阪\"\n");
    EXPECT_EQ(r.out, "");
    std::ifstream kept(wav);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary WAV was left beside " << wav;

    const SingResult keys =
        runSing({"--key-mapped", "--text", "東京 大阪"}, "0 on 60\n0.5 off 60\n");
    ASSERT_EQ(keys.status, 0) << keys.err;
    EXPECT_GT(rms(keys.samples, keys.rate, 0.2, 0.4), 1e-3);
}

// Without its dictionary an English lyric is still read, by the letter-to-sound rules: the
// warning says so rather than promising silence, and the words sing.
TEST(VimoSing, AMissingEnglishDictionaryLeavesTheWordsToTheRules) {
    const std::string dict = scratchDir() + "/absent.dict";
    const SingResult r = runSing({"--dict", dict, "--text", "hello"}, "0 on 60\n0.8 off 60\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vimo: sing: cannot read the dictionary " + dict +
                         " (No such file or directory); words are read by the letter-to-sound "
                         "rules alone\n");
    EXPECT_GT(rms(r.samples, r.rate, 0.2, 0.6), 1e-3);
}

// The sequencer's idle mode passes the played keys on: two keys held together are two voices.
TEST(VimoSing, TwoOverlappingNotesAreTwoVoices) {
    const std::string idle = "0 cc 23 1\n4.0 end\n";
    const SingResult both =
        runSing({"--text", "[lA]"}, idle + "0.1 on 57\n0.4 on 64\n1.2 off 57\n1.5 off 64\n");
    const SingResult low = runSing({"--text", "[lA]"}, idle + "0.1 on 57\n1.2 off 57\n");
    const SingResult high = runSing({"--text", "[lA]"}, idle + "0.4 on 64\n1.5 off 64\n");
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("up to 2 voices"), std::string::npos) << both.out;
    EXPECT_NE(low.out.find("up to 1 voice "), std::string::npos) << low.out;
    ASSERT_EQ(both.samples.size(), low.samples.size());
    ASSERT_EQ(both.samples.size(), high.samples.size());
    // Each voice sings as it would alone: the mix is the sum (to the WAV's 16-bit step).
    double worst = 0;
    for (size_t i = 0; i < both.samples.size(); ++i)
        worst =
            std::max(worst, std::fabs(double(both.samples[i]) - low.samples[i] - high.samples[i]));
    EXPECT_LE(worst, 2.0 / 32768.0);
    EXPECT_GT(rms(low.samples, low.rate, 0.5, 1.0), 1e-3);
    EXPECT_GT(rms(high.samples, high.rate, 0.5, 1.0), 1e-3);
    EXPECT_NEAR(cents(measurePitch(low.samples, low.rate, 0.5, 1.0), noteHz(57)), 0.0, 10.0);
    EXPECT_NEAR(cents(measurePitch(high.samples, high.rate, 0.5, 1.0), noteHz(64)), 0.0, 10.0);
}

} // namespace
} // namespace singer_test
