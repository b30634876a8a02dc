// Converts the syllabified CMU dictionary that festival's festlex-cmu ships (cmudict-0.4.out,
// entries such as ("hello" nil (((hh ax) 0) ((l ow) 1)))) into the English reader's format: one
// line per word, "HELLO HH AH0 - L OW1", syllables joined by " - ", sorted by the bytes of the
// word, LF line ends, and a header line first (the reader never looks at line 1).
//
// usage: cmudict_convert INPUT OUTPUT
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/open_input_file.h"

namespace {

// A tiny s-expression: an atom (bare or quoted) or a list.
struct Sexp {
    std::string atom;
    std::vector<Sexp> list;
    // Tells an empty list from an empty quoted atom, since both leave the other two fields empty.
    bool isList = false;
};

// Reads one expression starting at s[i] and leaves i just past it, calling itself once for each
// list member. It returns false when the text ends early or a quote is not closed; out may then be
// half filled and i has moved. The caller must pass a fresh out, because members are appended and
// isList is never reset.
bool parseSexp(const std::string& s, size_t& i, Sexp& out) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (i >= s.size())
        return false;
    if (s[i] == '(') {
        ++i;
        out.isList = true;
        for (;;) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            if (i >= s.size())
                return false;
            if (s[i] == ')') {
                ++i;
                return true;
            }
            Sexp child;
            if (!parseSexp(s, i, child))
                return false;
            out.list.push_back(std::move(child));
        }
    }
    // Only an outermost call can get here, because the loop above takes a list's own closing
    // parenthesis before it parses a member.
    if (s[i] == ')')
        return false;
    if (s[i] == '"') {
        // The next quote ends the atom, as there is no escape character. In ("hello" nil ...) i is
        // 1 and close is 7, so substr(2, 5) gives hello and i moves on to 8.
        const size_t close = s.find('"', i + 1);
        if (close == std::string::npos)
            return false;
        out.atom = s.substr(i + 1, close - i - 1);
        i = close + 1;
        return true;
    }
    // Blanks and parentheses are ruled out by now, so a bare atom has at least one character and
    // the list loop above moves forward with each member.
    const size_t from = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '(' &&
           s[i] != ')')
        ++i;
    out.atom = s.substr(from, i - from);
    return true;
}

// Matches lower-case names exactly. The phone "ax" is left out because convertEntry handles it
// before asking here.
bool isVowelPhone(const std::string& p) {
    static const std::set<std::string> kVowels = {"aa", "ae", "ah", "ao", "aw", "ay", "eh", "er",
                                                  "ey", "ih", "iy", "ow", "oy", "uh", "uw"};
    return kVowels.count(p) != 0;
}

// A phone in neither this set nor the vowel set makes convertEntry reject its whole entry.
bool isConsonantPhone(const std::string& p) {
    static const std::set<std::string> kConsonants = {"p",  "b", "t",  "d",  "k", "g", "ch", "jh",
                                                      "f",  "v", "th", "dh", "s", "z", "sh", "zh",
                                                      "hh", "m", "n",  "ng", "l", "r", "y",  "w"};
    return kConsonants.count(p) != 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One entry in the reader's format, or "" when the entry does not have the expected shape.
std::string convertEntry(const Sexp& e, std::string& word) {
    // The size is tested first, so the indexing after it stays in range. The middle member may be
    // anything, as its content is not used.
    if (!e.isList || e.list.size() != 3 || e.list[0].isList || e.list[0].atom.empty() ||
        !e.list[2].isList || e.list[2].list.empty())
        return "";
    // Set before the checks below can fail, so the caller may use word only when the returned line
    // is not empty.
    word = upper(e.list[0].atom);
    // A blank inside the word would look like the one that ends it in the output line. Where char
    // is signed, bytes above 0x7F are negative and fail the first test; where it is unsigned, the
    // last test catches them.
    for (char c : word)
        if (c <= ' ' || c == '#' || static_cast<unsigned char>(c) > 0x7E)
            return "";
    std::string pron;
    for (const Sexp& syl : e.list[2].list) {
        if (!syl.isList || syl.list.size() != 2 || !syl.list[0].isList || syl.list[1].isList)
            return "";
        const std::string& stress = syl.list[1].atom;
        // The digit is glued to the vowel's name as it stands, so it has to be exactly one
        // character from 0 to 2.
        if (stress.size() != 1 || stress[0] < '0' || stress[0] > '2')
            return "";
        if (!pron.empty())
            pron += " - ";
        bool firstPhone = true;
        for (const Sexp& ph : syl.list[0].list) {
            if (ph.isList)
                return "";
            // The syllable's stress goes on its vowel and consonants carry no digit: ((k ae t) 1)
            // becomes "K AE1 T". The "ax" test comes first because neither phone set holds it, and
            // it ignores the syllable's digit.
            std::string symbol;
            if (ph.atom == "ax")
                symbol = "AH0"; // the schwa is never stressed
            else if (isVowelPhone(ph.atom))
                symbol = upper(ph.atom) + stress;
            else if (isConsonantPhone(ph.atom))
                symbol = upper(ph.atom);
            else
                return "";
            if (!firstPhone)
                pron += ' ';
            pron += symbol;
            firstPhone = false;
        }
    }
    return word + " " + pron;
}

} // namespace

// Exits with 1 on a usage or file error and with 2 when the input gave no usable entry; in the
// second case the output is left untouched.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cmudict_convert INPUT OUTPUT\n";
        return 1;
    }
    std::string text, why;
    if (!zelvar::readInputFile(argv[1], text, why)) {
        std::cerr << "cmudict_convert: cannot read " << argv[1] << ": " << why << "\n";
        return 1;
    }
    std::istringstream in(text);
    std::vector<std::pair<std::string, std::string>> entries; // word, line
    // Holds upper-cased words, so spellings that differ only in case count as one word. Only
    // entries that converted get in, so a malformed first reading leaves the place to the next
    // good one.
    std::set<std::string> seen;
    std::string line;
    size_t rejected = 0, duplicates = 0;
    // An entry must stand whole on one line: a list still open at the line's end fails to parse
    // and counts as rejected.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != '(')
            continue; // the "MNCL" header and blank lines
        size_t i = 0;
        Sexp e;
        std::string word, converted;
        if (parseSexp(line, i, e))
            converted = convertEntry(e, word);
        // Also empty when parsing failed, so this one test covers both kinds of bad entry.
        if (converted.empty()) {
            ++rejected;
            continue;
        }
        // Homographs follow each other; the first reading is the common one.
        if (!seen.insert(word).second) {
            ++duplicates;
            continue;
        }
        entries.emplace_back(word, converted);
    }
    if (entries.empty()) {
        std::cerr << "cmudict_convert: no entries in " << argv[1] << "\n";
        return 2;
    }
    // No word occurs twice here, so the order does not depend on the sort being stable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    // Written beside the output and renamed at the end, so a run that fails while writing leaves
    // an earlier output as it was.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        // The stream lives in its own block so that the file is closed before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "cmudict_convert: cannot write " << tmp << "\n";
            return 1;
        }
        out << "# English pronouncing dictionary: word, blank, ARPAbet; syllables joined by \" - "
               "\"\n";
        for (const auto& entry : entries)
            out << entry.second << '\n';
        // Pushes out what is still buffered, so that a full disk shows in the test below; the
        // destructor would drop the error silently.
        out.flush();
        if (!out) {
            std::cerr << "cmudict_convert: write failed for " << tmp << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::cerr << "cmudict_convert: cannot rename " << tmp << " to " << argv[2] << "\n";
        return 1;
    }
    std::cout << "cmudict_convert: " << entries.size() << " words (" << duplicates
              << " later readings, " << rejected << " malformed entries skipped)\n";
    return 0;
}
