// A Japanese lyric reaches the phoneme table through the engine stand-in: vimo lyrebind with a
// ".da" dictionary picks the Japanese reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "mini_dictionary.h"
#include "phonetics/dict_reader.h"
#include "pitch_measure.h"
#include "platform/engine/commands/command.h"
#include "singer_host.h"

namespace japanese_test {
namespace {

namespace fs = std::filesystem;

std::string modulePath() {
    return std::string(ZV_BUILD_DIR) + "/plugins/Lyrebind.so";
}

TEST(LyrebindJapanese, DaDictionaryPicksTheJapaneseReader) {
    EXPECT_NE(dynamic_cast<zelvar::chaSenCpp*>(zelvar::makeReader("/d/chadic.da").get()), nullptr);
    EXPECT_EQ(dynamic_cast<zelvar::chaSenCpp*>(zelvar::makeReader("/d/chadic.DA").get()), nullptr);
}

TEST(LyrebindJapanese, LyricReachesThePhonemeTable) {
    const fs::path dir = scratchDir("lyrebind");
    const std::string dictionary = writeMiniDictionary(dir);
    std::ofstream(dir / "lyrics.txt") << "東京に行く。\nTokyo 可能\n";
    std::ofstream(dir / "notes.txt") << "0.0 on 60\n0.4 off 60\n0.5 on 62\n1.0 end\n";
    std::ostringstream out, err;
    const int status =
        zelvar::engine::runVimo({"lyrebind", modulePath(), dictionary,
                                 (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                out, err);
    ASSERT_EQ(status, 0) << err.str();
    const std::string text = out.str();
    for (const char* expected :
         {"init: 1", "line 0 [0, 13): t o o | k j o o | n i | i | k M #",
          "line 1 [13, 23): t o | k j o | k a | n o o", "too kjoo ni i kM#\nto kjo ka noo",
          "0.0000 s  note-on 60 1", "0.5000 s  cc 1203 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // A dictionary set that does not open is the module's dictionary error, named in one line
    // with its cause.
    fs::remove(dir / "matrix.cha");
    std::ostringstream out2, err2;
    EXPECT_NE(zelvar::engine::runVimo({"lyrebind", modulePath(), dictionary,
                                       (dir / "lyrics.txt").string(), (dir / "notes.txt").string()},
                                      out2, err2),
              0);
    EXPECT_NE(err2.str().find("(status 11): dictionary " + dictionary + ": cannot open " +
                              (dir / "matrix.cha").string()),
              std::string::npos)
        << err2.str();
    fs::remove_all(dir);
}

// An empty record file is refused, not read as a dictionary without words: vimo sing says so and
// why (only bracketed phonemes can sing then).
TEST(LyrebindJapanese, SingNamesWhyTheDictionaryIsRefused) {
    const fs::path dir = scratchDir("sing_empty_lex");
    const std::string dictionary = writeMiniDictionary(dir);
    std::ofstream(dir / "chadic.lex", std::ios::trunc).flush();
    std::ofstream(dir / "notes.txt") << "0.0 on 60\n0.4 off 60\n";
    std::ostringstream out, err;
    // No voice: the run ends at the singer, after the sequencer has said what it could not do.
    zelvar::engine::runVimo({"sing", "--dict", dictionary, "--voice",
                             (dir / "no_voice.qvrfmt").string(), "--text", "東京", "--out",
                             (dir / "sung.wav").string(), (dir / "notes.txt").string()},
                            out, err);
    EXPECT_NE(err.str().find("cannot read the dictionary " + dictionary +
                             " (the .lex file is empty); only bracketed phonetic lyrics will sing"),
              std::string::npos)
        << err.str();
    fs::remove_all(dir);
}

// A Japanese lyric the reader cannot read at all (its record file empty, or no dictionary there)
// would sing silence: refused with its words named, the WAV already at --out left as it was and
// nothing new beside it. A lyric with one readable syllable still sings.
TEST(LyrebindJapanese, SingRefusesALyricOfWhichNoSyllableIsRead) {
    const fs::path dir = scratchDir("sing_unread");
    const std::string dictionary = writeMiniDictionary(dir);
    std::ofstream(dir / "chadic.lex", std::ios::trunc).flush();
    const fs::path songs = dir / "songs";
    fs::create_directory(songs);
    const std::string wav = (songs / "song.wav").string();
    const std::string refused =
        "vimo: sing: not one syllable of the lyrics could be read, so nothing would sing: ";
    struct Case {
        const char* what;
        std::string dictionary;
        const char* lyric;
        std::string lastLine; // "" when it sings
    } cases[] = {
        {"empty record file", dictionary, "東京に行く", refused + "\"東京に行く\"\n"},
        {"no dictionary", (dir / "none" / "chadic.da").string(), "東京に行く　大阪",
         refused + "\"東京に行く\", \"大阪\"\n"},
        {"one bracketed syllable", dictionary, "[lA] 東京に行く", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(wav, std::ios::trunc) << "the user's own";
        const singer_test::SingResult r = singer_test::runSing(
            {"--dict", c.dictionary, "--text", c.lyric, "--out", wav}, "0.0 on 60\n0.4 off 60\n");
        // The dictionary's own problem is said first in every case.
        EXPECT_EQ(r.err.rfind("vimo: sing: cannot read the dictionary " + c.dictionary + " (", 0),
                  0u)
            << r.err;
        if (c.lastLine.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_GT(singer_test::rms(r.samples, r.rate, 0.1, 0.3), 1e-3);
        } else {
            EXPECT_EQ(r.status, 1);
            ASSERT_GE(r.err.size(), c.lastLine.size());
            EXPECT_EQ(r.err.substr(r.err.size() - c.lastLine.size()), c.lastLine) << r.err;
            std::ifstream kept(wav);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
            EXPECT_EQ(std::distance(fs::directory_iterator(songs), fs::directory_iterator()), 1)
                << "something was left beside " << wav;
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace japanese_test
