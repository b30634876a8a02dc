// Digit strings read as English number words, each looked up like any other word.
#include <cstdint>
#include <string>

#include "phonetics/cmu_dict_reader.h"

namespace zelvar {

namespace {

// Gives null for a value that has no single word, such as 21 or 100, so callers must split a
// number into parts first.
const char* numberWord(int value) {
    static constexpr const char* kUnder20[] = {
        "zero",     "one",     "two",     "three",     "four",     "five",    "six",
        "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
        "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    // "fourty" is how the rules have always spelt it: dictionaries lack it, so 40 reads by rule.
    static constexpr const char* kTens[] = {"twenty", "thirty",  "fourty", "fifty",
                                            "sixty",  "seventy", "eighty", "ninety"};
    if (value >= 0 && value < 20)
        return kUnder20[value];
    // Entry 0 is 20, hence the minus 2: 40 becomes 4 - 2 = 2 and 90 becomes 7, the last entry.
    if (value >= 20 && value <= 90 && value % 10 == 0)
        return kTens[value / 10 - 2];
    return nullptr;
}

// Scale word of a group of three digits counted from the right (group 1 has none).
const char* scaleWord(int group) {
    static constexpr const char* kScales[] = {"thousand",    "million",     "billion",   "trillion",
                                              "quadrillion", "quintillion", "sextillion"};
    if (group <= 1)
        return nullptr;
    // Group 2 takes entry 0, thousand, and group 8 takes entry 6, sextillion; higher groups share
    // the one word below.
    if (group <= 8)
        return kScales[group - 2];
    return "gazillion";
}

} // namespace

// A value without a word appends nothing and still returns true, so the result can't be used to
// tell whether anything was read.
bool CMUDictReader::getDigit(int value, PhonemeSyllables& syllables) {
    if (const char* word = numberWord(value))
        getEntry(word, syllables);
    return true;
}

bool CMUDictReader::getDecimals(const std::string& digits, PhonemeSyllables& syllables) {
    return readDecimals(digits, syllables, SIZE_MAX);
}

bool CMUDictReader::getNumber(const std::string& digits, PhonemeSyllables& syllables) {
    return readNumber(digits, syllables, SIZE_MAX);
}

// stopAt counts the syllables of the whole list, including those there before the call. It is
// tested before a digit is read, so the last word may run past it.
bool CMUDictReader::readDecimals(const std::string& digits, PhonemeSyllables& syllables,
                                 size_t stopAt) {
    for (char d : digits) {
        if (syllables.size() >= stopAt)
            break;
        getDigit(d - '0', syllables);
    }
    return true;
}

bool CMUDictReader::readNumber(const std::string& digits, PhonemeSyllables& syllables,
                               size_t stopAt) {
    const size_t n = digits.size();
    // The leftmost group may be short. Five digits, 12345, give groups = 7 / 3 = 2 and len = 7 % 3
    // + 1 = 2, so 12 is read first, then 345. Six digits give len 3. An empty string gives no
    // groups and reads nothing.
    size_t groups = (n + 2) / 3;
    int len = static_cast<int>((n + 2) % 3) + 1;
    bool any = false;
    size_t i = 0;
    auto digitAt = [&](size_t k) { return k < n ? digits[k] - '0' : 0; };
    // The limit is tested between groups only, so a group once begun is read to its end with its
    // scale word.
    while (groups > 0 && syllables.size() < stopAt) {
        // spoken covers this group and decides its scale word; any covers the whole number and
        // decides whether a zero is said.
        bool spoken = false;
        if (len > 2) {
            if (digitAt(i) != 0) {
                getDigit(digitAt(i), syllables);
                getEntry("hundred", syllables);
                spoken = any = true;
            }
            ++i;
            --len;
        }
        if (len > 1) {
            // A leading 1 joins the next digit in one word: 13 is read as 10 + 3. The extra step
            // here plus the common one below uses up both digits, leaving len at 0 so that the
            // units step is skipped.
            if (digitAt(i) == 1) {
                getDigit(10 + digitAt(i + 1), syllables);
                spoken = any = true;
                ++i;
                --len;
            } else if (digitAt(i) != 0) {
                getDigit(10 * digitAt(i), syllables);
                spoken = any = true;
            }
            ++i;
            --len;
        }
        if (len > 0) {
            if (digitAt(i) != 0) {
                getDigit(digitAt(i), syllables);
                spoken = any = true;
            } else if (groups == 1 && !any) {
                // Zero is said only in the last group and only if nothing came before: 0 and 000
                // both give one zero, while 100 gives none.
                getDigit(0, syllables);
            }
            ++i;
            --len;
        }
        // A group of zeros gets no scale word, so 1000000 reads as one million without a thousand.
        if (spoken) {
            // The cap keeps the cast to int in range for very long strings; groups that high share
            // one word anyway.
            if (const char* scale = scaleWord(groups > 1000 ? 1000 : static_cast<int>(groups)))
                getEntry(scale, syllables);
        }
        len = 3;
        --groups;
    }
    return true;
}

} // namespace zelvar
