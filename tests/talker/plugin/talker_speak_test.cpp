// `vimo speak`: its arguments, its refusals, and the WAV file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"

namespace {

const std::string kDir = std::string(ZV_BUILD_DIR) + "/talker_speak_test";

struct SpeakRun {
    int status;
    std::string out, err;
};

SpeakRun vimo(std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), "speak");
    const int status = zelvar::engine::runVimo(args, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> errLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The frames of a written WAV file, as 16-bit values.
std::vector<short> readWav(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<short> s(static_cast<size_t>(info.frames));
    sf_readf_short(f, s.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    return s;
}

// Pauses of at least the given length: the host keeps 0.3 s between lines, and speech inside a
// line pauses for less.
size_t countPauses(const std::vector<short>& s, size_t atLeast) {
    size_t pauses = 0, run = 0;
    for (short x : s) {
        run = x == 0 ? run + 1 : 0;
        pauses += run == atLeast;
    }
    return pauses;
}

TEST(VimoSpeak, RefusesBadInputWithOneClearLine) {
    struct Row {
        std::vector<std::string> args;
        const char* message; // part of the error line
    };
    const Row rows[] = {
        {{}, "nothing to speak"},
        {{"   ", "\t"}, "nothing to speak"},
        {{"--rate", "0", "hi"}, "--rate takes a whole number from 1000 to 768000"},
        {{"--rate", "fast", "hi"}, "--rate takes a whole number from 1000 to 768000"},
        {{"--key", "10", "hi"}, "--key takes a whole number from 24 to 127"},
        {{"--voice", "Amber", "hi"}, "status 6"},
        {{"--voice", "Nobody", "hi"}, "status 11"},
        {{"--voice", "Nobody", "hi"}, "Gravel"}, // the message names the voice there is
        {{"--file", "/no/such/file.txt"}, "cannot read /no/such/file.txt"},
        {{"--module", "/no/such/module.so", "hi"}, "/no/such/module.so"},
        {{"--out", "/no/such/folder/x.wav", "hi"}, "cannot write /no/such/folder/x.wav"},
        {{"--bogus", "1", "hi"}, "unknown option --bogus"},
        {{"hi", "--out"}, "--out needs a value"},
        // A folder is refused by name, also beside lines that could be spoken.
        {{"--file", "/tmp"}, "cannot read /tmp: is a folder"},
        {{"hi", "--file", "/tmp"}, "cannot read /tmp: is a folder"},
        // Endless NUL bytes: read up to the limit, then refused as no text, in bounded memory.
        {{"--file", "/dev/zero"}, "holds a NUL byte at offset 0"},
    };
    for (const Row& r : rows) {
        const SpeakRun run = vimo(r.args);
        EXPECT_NE(run.status, 0) << r.message;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        // One error line, after warnings if any.
        const std::vector<std::string> lines = errLines(run.err);
        ASSERT_FALSE(lines.empty());
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind("vimo: warning: ", 0), 0u) << run.err;
        EXPECT_EQ(lines.back().rfind("vimo: ", 0), 0u) << run.err;
        EXPECT_NE(lines.back().rfind("vimo: warning: ", 0), 0u) << run.err;
    }
}

TEST(VimoSpeak, WritesTheSpokenLinesAtTheAskedRate) {
    std::system(("mkdir -p " + kDir).c_str());
    const std::string text = kDir + "/lines.txt";
    std::ofstream(text) << "Hello there.\r\n\nHow are you today?\n";
    // Old Mac line ends: every line is spoken, not just the first.
    const std::string crText = kDir + "/cr_lines.txt";
    std::ofstream(crText) << "Hello there.\rHow are you today?\r\rFine.";
    struct Row {
        std::vector<std::string> args;
        std::string path;
        int rate;
        const char* said;
    };
    const Row rows[] = {
        {{"--file", text, "--rate", "22050", "--out", kDir + "/file.wav"},
         kDir + "/file.wav",
         22050,
         "2 lines"},
        {{"--out", kDir + "/args.wav", "--key", "60", "--block", "100", "One two three."},
         kDir + "/args.wav",
         48000,
         "1 line"},
        {{"--file", crText, "--rate", "44100", "--out", kDir + "/cr.wav"},
         kDir + "/cr.wav",
         44100,
         "3 lines"},
    };
    for (const Row& r : rows) {
        const SpeakRun run = vimo(r.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
        SF_INFO info{};
        const std::string& path = r.path;
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(info.samplerate, r.rate);
        EXPECT_EQ(info.channels, 1);
        std::vector<float> s(static_cast<size_t>(info.frames));
        EXPECT_EQ(sf_readf_float(f, s.data(), info.frames), info.frames);
        sf_close(f);
        // Between half a second and ten seconds of sound, with no silence longer than the kept 0.3
        // s.
        EXPECT_GT(info.frames, r.rate / 2);
        EXPECT_LT(info.frames, r.rate * 10);
        double energy = 0;
        size_t zeros = 0, longest = 0;
        for (float x : s) {
            energy += static_cast<double>(x) * x;
            zeros = x == 0.0f ? zeros + 1 : 0;
            longest = std::max(longest, zeros);
        }
        EXPECT_GT(energy, 1.0);
        // (the faintest samples beside a pause also round to 0 in the 16-bit file)
        EXPECT_LE(longest, static_cast<size_t>(0.32 * r.rate));
    }
}

// A paragraph typed on one line is spoken whole: the host breaks it at sentence ends into lines
// the voice holds instead of letting the voice cut it after 20 s.
TEST(VimoSpeak, AParagraphOnOneLineIsSpokenWhole) {
    std::system(("mkdir -p " + kDir).c_str());
    const std::vector<std::string> sentences = {
        "It was the best of times, it was the worst of times.",
        "It was the age of wisdom, it was the age of foolishness.",
        "It was the epoch of belief, it was the epoch of incredulity.",
        "It was the season of Light, it was the season of Darkness.",
        "It was the spring of hope, it was the winter of despair.",
        "We had everything before us, we had nothing before us.",
        "We were all going direct to Heaven, we were all going direct the other way.",
    };
    std::string paragraph;
    std::vector<std::string> asLines = {"--rate", "8000", "--out", kDir + "/lines.wav"};
    for (const std::string& s : sentences) {
        paragraph += (paragraph.empty() ? "" : " ") + s;
        asLines.push_back(s);
    }
    ASSERT_GT(paragraph.size(), 400u); // more than one line of the voice holds (about 280)
    const SpeakRun whole = vimo({"--rate", "8000", "--out", kDir + "/whole.wav", paragraph});
    const SpeakRun lines = vimo(asLines);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(whole.err, ""); // broken at sentence ends: nothing to warn about
    int rate = 0;
    const size_t wholeFrames = readWav(kDir + "/whole.wav", rate).size();
    const size_t lineFrames = readWav(kDir + "/lines.wav", rate).size();
    // The same words take about the same time, however the lines fall (within 15 %).
    EXPECT_GT(static_cast<double>(wholeFrames), 0.85 * static_cast<double>(lineFrames));
    EXPECT_LT(static_cast<double>(wholeFrames), 1.15 * static_cast<double>(lineFrames));
    EXPECT_GT(lineFrames, static_cast<size_t>(25 * rate)); // past the 20 s one line holds
}

// More lines than the lyric block holds at once are all spoken, in batches of 128.
TEST(VimoSpeak, MoreThan128LinesAreAllSpoken) {
    std::system(("mkdir -p " + kDir).c_str());
    const std::string path = kDir + "/many.txt";
    {
        std::ofstream f(path);
        for (int i = 0; i < 131; ++i)
            f << (i % 2 ? "Yes.\n" : "No.\n");
    }
    const SpeakRun run = vimo({"--file", path, "--rate", "8000", "--out", kDir + "/many.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("131 lines"), std::string::npos) << run.out;
    int rate = 0;
    const std::vector<short> s = readWav(kDir + "/many.wav", rate);
    // One pause of the kept 0.3 s after every line (the last one's included).
    EXPECT_EQ(countPauses(s, static_cast<size_t>(0.28 * rate)), 131u);
}

// A word longer than a line the voice holds is broken rather than cut, and the user is told.
TEST(VimoSpeak, AnEndlessWordIsBrokenWithAWarning) {
    std::system(("mkdir -p " + kDir).c_str());
    const SpeakRun run =
        vimo({"--rate", "8000", "--out", kDir + "/word.wav", std::string(700, 'a')});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("4 lines"), std::string::npos) << run.out; // 200 + 200 + 200 + 100
    EXPECT_NE(run.err.find("vimo: warning: line 1: a word longer than a spoken line holds"),
              std::string::npos)
        << run.err;
}

// A FIFO is refused at once, never waited on (the test would hang otherwise).
TEST(VimoSpeak, AFifoIsRefusedWithoutWaiting) {
    std::system(("mkdir -p " + kDir).c_str());
    const std::string fifo = kDir + "/fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const SpeakRun run = vimo({"--file", fifo, "hello"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read " + fifo + ": is a FIFO"), std::string::npos) << run.err;
    ::unlink(fifo.c_str());
}

} // namespace
