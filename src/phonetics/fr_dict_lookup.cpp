// The French dictionary file: loading, the in-place binary search, pronunciations with
// alternatives chosen by the types of the two words before, and word-type patterns.
#include <cstring>

#include "base/whole_file.h"
#include "phonetics/fr_dict.h"

namespace zelvar {

// The dictionary block belongs to this object, and copying is deleted so that it is freed once.
FrDict::~FrDict() {
    binFileFree(image);
}

// The old dictionary is released before the new one is loaded, so a failed open leaves none, and
// getEntry then reads words by the letter-to-sound rules. The path is stored even on failure.
bool FrDict::open(const std::string& dictPath) {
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

namespace {

// Finds the line of the key; on success rest points after the comma that ends its word.
bool findWord(const unsigned char* begin, const unsigned char* end, const std::string& key,
              const unsigned char*& rest) {
    const unsigned char* lo = begin;
    const unsigned char* hi = end;
    const size_t n = key.size();
    // The search halves a range of bytes, not of lines, so the middle usually falls inside a line
    // and has to be moved back to that line's start.
    while (lo < hi) {
        const unsigned char* mid = lo + (hi - lo) / 2;
        const unsigned char* mark = mid;
        // Stops at lo, which is either the start of the file or the newline ending a line already
        // ruled out. The first line has no newline before it, hence the two cases for q.
        while (mark > lo && *mark != '\n')
            --mark;
        const unsigned char* q = *mark == '\n' ? mark + 1 : mark;
        size_t k = 0;
        while (q < hi && *q != '\n' && *q != ',' && k < n &&
               *q == static_cast<unsigned char>(key[k])) {
            ++q;
            ++k;
        }
        // No comma was reached inside the range, so there is no complete word to compare here and
        // the search goes on to the left.
        if (q >= hi || *q == '\n') {
            hi = mark;
        } else if (k == n && *q == ',') {
            rest = q + 1;
            return true;
        } else if (k == n || (static_cast<unsigned char>(key[k]) < *q && *q != ',')) {
            // A shorter word sorts before its extensions: for the key chat, the line chats lies
            // too far right. The comma test covers the reverse, where the line's word is the
            // prefix, even if the key's next byte is below a comma, as an apostrophe is. Bytes
            // compare unsigned, so accented Latin-1 letters sort after the plain ones.
            hi = mark;
        } else {
            // Moving to the end of this line takes lo past mid, so the range shrinks and the loop
            // ends.
            while (q < hi && *q != '\n')
                ++q;
            lo = q;
        }
    }
    return false;
}

} // namespace

bool FrDict::getEntry(const std::string& word, PhonemeSyllables& syllables, std::string& type,
                      const char* prevType, const char* prevPrevType) {
    const unsigned char* rest = nullptr;
    const unsigned char* end = image ? image + size : nullptr;
    if (image == nullptr || !findWord(image, end, word, rest)) {
        type = "Ncms";
        return getEntryLts(word, syllables);
    }
    const unsigned char* p = rest;
    while (p < end && *p != ',' && *p != '\n')
        ++p;
    type.assign(reinterpret_cast<const char*>(rest), static_cast<size_t>(p - rest));
    // A line with a type but no pronunciation keeps its type and is read by the rules.
    if (p >= end || *p != ',')
        return getEntryLts(word, syllables);

    const char* prev = prevType ? prevType : "";
    const char* prevPrev = prevPrevType ? prevPrevType : "";
    // Marks where this word begins, so an alternative can drop its syllables without touching
    // those of earlier words.
    const size_t first = syllables.size();
    PhonemeSyllable current;
    ++p;
    // One byte is one phoneme, apart from the marks: a dot ends a syllable, a tilde changes the
    // phoneme before it, and a star opens an alternative with its condition up to a colon.
    while (p < end && *p != '\n') {
        const unsigned char b = *p++;
        if (b == '.') {
            syllables.push_back(current);
            current.clear();
        } else if (b == '~' && !current.empty()) {
            current.back().subtype = 8;
        } else if (b == '*') {
            std::string condition;
            while (p < end && *p != '\n' && *p != ':')
                condition.push_back(static_cast<char>(*p++));
            // The first condition that fails ends the reading, and what was read before it stands.
            // With a*$1:b*$2:c, a failing $1 gives a, and $1 holding while $2 fails gives b; c
            // needs both.
            if (!getMatchesAltPronunciation(condition.c_str(), prev, prevPrev))
                break;
            // The alternative replaces what this word read so far.
            syllables.resize(first);
            current.clear();
            if (p < end && *p == ':')
                ++p;
        } else {
            current.emplace_back(
                makePhonemeCode(std::string_view(reinterpret_cast<const char*>(&b), 1)));
        }
    }
    // The last syllable has no dot after it, so it is added here, even when empty.
    syllables.push_back(current);
    return true;
}

// The pattern may begin anywhere in the type text, and a question mark stands for one character
// but not for the semicolon between types. Nc?p matches Ncmp and not Ncms. The pattern's first
// character is compared literally.
bool FrDict::matchWordType(const char* type, const char* pattern) {
    if (type == nullptr || pattern == nullptr || pattern[0] == 0)
        return false;
    for (const char* t = type; *t; ++t) {
        if (*t != pattern[0])
            continue;
        size_t j = 0;
        for (; pattern[j]; ++j) {
            const char c = t[j];
            if (c == 0 || c == ';')
                break;
            if (pattern[j] != '?' && pattern[j] != c)
                break;
        }
        if (pattern[j] == 0)
            return true;
    }
    return false;
}

// Without the test for 0, strchr would find the terminator and report a match.
bool FrDict::hasWordType(const char* type, char letter) {
    return type != nullptr && letter != 0 && std::strchr(type, letter) != nullptr;
}

bool FrDict::getMatchesAltPronunciation(const char* condition, const char* p, const char* q) {
    // A condition is exactly a dollar sign and one character; anything else counts as not met,
    // which keeps the main pronunciation.
    if (condition == nullptr || condition[0] != '$' || condition[1] == 0 || condition[2] != 0)
        return false;
    p = p ? p : "";
    q = q ? q : "";
    auto m = [](const char* type, const char* pattern) { return matchWordType(type, pattern); };
    // With one of these types just before, some conditions look through it to the word before
    // that.
    const bool pLink = m(p, "Pp") || m(p, "Rpn");
    switch (condition[1]) {
    case '0':
        return m(p, "Pp1?pn") || (pLink && m(q, "Pp1?pn"));
    case '1':
        // A D in any of the previous word's listed types rules this condition out, even when
        // another of its types would match.
        if (m(p, "D"))
            return false;
        return m(p, "Pp3?pn") || (pLink && m(q, "Pp3?pn")) || (pLink && m(q, "Pp1?pn")) ||
               m(p, "Nc?p") || m(p, "Afp?p") || (pLink && (m(q, "Nc?p") || m(q, "Afp?p")));
    case '2':
        return !m(p, "D") && (m(p, "S") || m(p, "V") || m(p, "P") || m(p, "C") || m(p, "R"));
    case '3':
        // A D that comes with a P among the same word's types counts only if the word before it
        // has an S.
        return m(p, "D") && (!m(p, "P") || m(q, "S"));
    default:
        return false;
    }
}

} // namespace zelvar
