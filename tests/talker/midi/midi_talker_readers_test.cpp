// Lines of the French and Japanese readers through the MIDI talker. Those readers mark no phrase
// ends; each line is still spoken whole, as one phrase closed by the end of the line, with the
// dictionaries the build makes from Debian's packages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "phonetics/dict_reader.h"
#include "talker/midi/midi_talker.h"

namespace {

struct Row {
    const char* dictionary; // under the build's data folder
    const char* line;
    double shortest; // seconds the whole line lasts at least
};

TEST(MidiTalkerReaders, FrenchAndJapaneseLinesAreSpokenWhole) {
    const Row rows[] = {
        // Eight syllables: well over a second, not the 0.52 s of its first syllable alone.
        {"french.dictfr", "Bonjour, comment allez-vous ?", 1.2},
        {"french.dictfr", "Le chat dort sur le tapis", 1.0},
        {"ipadic/chadic.da", "東京に行きます", 1.0},
        {"ipadic/chadic.da", "こんにちは、お元気ですか", 1.2},
    };
    for (const Row& r : rows) {
        const std::string path = std::string(ZV_BUILD_DIR) + "/data/" + r.dictionary;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << path << " was not made";
            continue;
        }
        auto reader = zelvar::makeReader(path);
        ASSERT_TRUE(reader->open(path)) << path;
        zelvar::PhonemeSyllables syllables;
        ASSERT_TRUE(reader->parseLine(r.line, syllables, nullptr, nullptr)) << r.line;
        size_t spoken = 0;
        for (const auto& s : syllables)
            spoken += !s.empty();
        ASSERT_GE(spoken, 5u) << r.line;

        acme::MidiTalkerData data;
        data.convertEx(r.line, syllables, 0, static_cast<int>(syllables.size()));
        // Every syllable is timed, then the line's close: the position runs to the phoneme
        // table's closing pause (numbered after the line's syllables).
        EXPECT_GE(data.syllableTimes.size(), spoken) << r.line;
        EXPECT_LE(data.syllableTimes.size(), spoken + 1) << r.line;
        ASSERT_FALSE(data.syllableTimes.empty()) << r.line;
        const double seconds = data.syllableTimes.back().end;
        EXPECT_GT(seconds, r.shortest) << r.line;
        for (size_t i = 1; i < data.syllableTimes.size(); ++i)
            EXPECT_GT(data.syllableTimes[i].start, data.syllableTimes[i - 1].end) << r.line;
        // The intonation covers the whole line.
        EXPECT_GE(data.pitchPoints.size(), static_cast<size_t>(32.0 * seconds)) << r.line;
    }
}

} // namespace
