#include "phonetics/cmu_dict_reader.h"

#include <string_view>

#include "base/string_utils.h"
#include "base/whole_file.h"
#include "phonetics/arpabet.h"
#include "phonetics/cmu_dict_lookup.h"
#include "phonetics/kana_reading.h"

namespace zelvar {

namespace {
// Pronunciations outside 1 to 254 bytes are treated as holding nothing.
constexpr size_t kMaxPronunciation = 254;
} // namespace

CMUDictReader::~CMUDictReader() {
    binFileFree(image);
}

bool CMUDictReader::open(const std::string& dictPath) {
    path = dictPath;
    binFileFree(image);
    image = nullptr;
    size = 0;
    unsigned long fileSize = 0, slack = 1;
    unsigned char* block = binFileInternalize(dictPath, fileSize, slack);
    if (block == nullptr)
        return false;
    image = block;
    size = fileSize;
    return true;
}

bool CMUDictReader::getEntry(const std::string& word, PhonemeSyllables& syllables) {
    std::string key;
    uppercase(word, key);
    std::string_view pronunciation;
    if (!findDictionaryEntry(image, size, key, pronunciation))
        return getEntryLts(word, syllables);
    if (!pronunciation.empty() && pronunciation.size() <= kMaxPronunciation) {
        arpa2xsampa(std::string(pronunciation), syllables, keepStress);
        if (keepStress)
            checkForAccentDemotion(key, syllables);
    }
    return true;
}

bool CMUDictReader::getHiragana(int c, PhonemeSyllables& syllables, bool geminate,
                                bool lineHasNoSyllable) {
    // Without the line's start at hand, a line that has a syllable is taken to own them all.
    readHiragana(c, syllables, geminate, lineHasNoSyllable ? syllables.size() : 0);
    return true;
}

} // namespace zelvar
