// The French dictionary (".dictfr": sorted Latin-1 lines "word,type,pronunciation") searched in
// place: a lyric line, then the first word of each of the file's first lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "phonetics/fr_dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = zelvar::fuzz::asText(data, size);
    const std::string path = zelvar::fuzz::writeScratch("words.dictfr", bytes);
    zelvar::FrDict dict;
    if (!dict.open(path))
        return 0;
    zelvar::PhonemeSyllables syllables;
    std::vector<int> counts;
    zelvar::LineSyllableInfo positions;
    dict.parseLine("Les amis de l'\xC3\xA9t\xC3\xA9 ont chant\xC3\xA9 tous les deux", syllables,
                   &counts, &positions);
    std::string_view rest = bytes;
    for (int n = 0; n < 8 && !rest.empty(); ++n) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::string word(line.substr(0, line.find(',')));
        // Words reach the search lower-cased and without control characters.
        if (word.find_first_of(std::string_view("\0\t\r", 3)) != std::string::npos)
            continue;
        zelvar::PhonemeSyllables found;
        std::string type;
        dict.getEntry(word, found, type, "Da-ms", "");
    }
    return 0;
}
