/*
 * Loads an English dictionary into one memory block and answers word lookups from it.
 * CMUDictReader::open measures and reads the file, turns lone CRs into line ends and checks line
 * lengths before the reader takes the block, which it owns until the next open or its destruction.
 * getEntry upper-cases the word, searches the block and converts the ARPAbet text found; a word
 * without an entry goes to the letter-to-sound rules, so a reader that loaded nothing still gives
 * readings. dictionaryFileProblem repeats the loading checks in the same order to name the one
 * that failed.
 */
#include "phonetics/cmu_dict_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

namespace {

// The size of the regular file at path, or a reason it has none.
bool dictionaryFileSize(const std::string& path, unsigned long& bytes, std::string& why) {
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) {
        why = "cannot be examined";
        return false;
    }
    bytes = static_cast<unsigned long>(st.st_size);
    // Exactly 67108864 bytes (64 << 20) still pass; one more is refused.
    if (bytes > kMaxDictionaryBytes) {
        why = "larger than " + std::to_string(kMaxDictionaryBytes) +
              " bytes, the most a dictionary may hold";
        return false;
    }
    return true;
}

// Lone CRs become LFs; CR LF pairs stay (the lookup leaves a CR before the LF out).
void readCrAsLineEnd(unsigned char* image, unsigned long size) {
    // "A\rB\r\nC" becomes "A\nB\r\nC". A CR in the last byte counts as lone, and testing for that
    // first keeps the read of image[i + 1] inside the block.
    for (unsigned long i = 0; i < size; ++i) {
        if (image[i] == '\r' && (i + 1 == size || image[i + 1] != '\n'))
            image[i] = '\n';
    }
}

bool hasOverlongLine(const unsigned char* image, unsigned long size) {
    unsigned long start = 0;
    while (start < size) {
        const void* lf = std::memchr(image + start, '\n', size - start);
        const unsigned long end =
            lf ? static_cast<unsigned long>(static_cast<const unsigned char*>(lf) - image) : size;
        // The LF is not counted, so a line of exactly 4096 bytes passes.
        if (end - start > kMaxDictionaryLine)
            return true;
        start = end + 1;
    }
    return false;
}

std::string overlongLine() {
    return "has a line longer than " + std::to_string(kMaxDictionaryLine) +
           " bytes: not a pronouncing dictionary";
}

} // namespace

std::string dictionaryFileProblem(const std::string& path) {
    CMUDictReader reader;
    if (reader.open(path))
        return "";
    std::string why;
    unsigned long bytes = 0;
    if (!dictionaryFileSize(path, bytes, why))
        return why;
    unsigned long slack = 1;
    unsigned char* block = binFileInternalize(path, bytes, slack);
    if (block == nullptr)
        return "cannot be read";
    // Size and reading both succeeded here, which leaves the line length as the reason open
    // failed.
    binFileFree(block);
    return overlongLine();
}

bool CMUDictReader::open(const std::string& dictPath) {
    path = dictPath;
    // The old image goes first: a failed open leaves the reader empty, not on its previous
    // dictionary.
    binFileFree(image);
    image = nullptr;
    size = 0;
    std::string why;
    unsigned long fileSize = 0, slack = 1;
    if (!dictionaryFileSize(dictPath, fileSize, why))
        return false;
    unsigned char* block = binFileInternalize(dictPath, fileSize, slack);
    if (block == nullptr)
        return false;
    readCrAsLineEnd(block, fileSize);
    // This must follow the CR conversion, or a file with only CR line ends would count as one long
    // line.
    if (hasOverlongLine(block, fileSize)) {
        binFileFree(block);
        return false;
    }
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
    // A word found with an empty or oversized pronunciation adds no syllables, yet still returns
    // true and does not fall back to the rules.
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
