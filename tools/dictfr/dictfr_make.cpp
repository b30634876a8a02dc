// Makes a French "dictfr" pronouncing dictionary (Latin-1 lines "word,type,pronunciation",
// sorted by word) from a word list pronounced by espeak-ng and typed by hunspell's French
// morphology, plus hand-made entries that win over both. Also sorts an existing dictfr file.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/whole_file.h"
#include "tools/dictfr/dictfr_text.h"

namespace fs = std::filesystem;
using namespace zelvar::dictfr;

namespace {

const char* kUsage =
    "usage: dictfr_make [options] --out FILE\n"
    "  --words FILE     word list, UTF-8, one word a line (Debian's /usr/share/dict/french)\n"
    "  --fixture FILE   hand-made entries, UTF-8 \"word,type,pronunciation\" (they win)\n"
    "  --all-forms      keep every verb form (default: drop passé simple, imperfect\n"
    "                   subjunctive and the 1st/2nd plural of the other compound tenses)\n"
    "  --limit N        use only the first N words of the list\n"
    "  --jobs N         processes to run at once (default: the processor count)\n"
    "  --sort FILE      read a dictfr file, sort it by word and write it to --out\n"
    "  --espeak CMD     espeak-ng command (default espeak-ng)\n"
    "  --hunspell CMD   hunspell command (default hunspell)\n"
    "  --hunspell-dict PATH  French hunspell dictionary stem (default /usr/share/hunspell/fr)\n"
    "Pronunciations come from \"espeak-ng -v fr -x\" mapped to X-SAMPA; types from\n"
    "\"hunspell -m\" (words it does not know get Ncms).\n";

struct Options {
    // A non-empty sortIn selects sorting alone. A negative limit means no limit, and jobs 0 means
    // the processor count, resolved in make.
    std::string words, fixture, out, sortIn;
    std::string espeak = "espeak-ng", hunspell = "hunspell";
    std::string hunspellDict = "/usr/share/hunspell/fr";
    bool allForms = false;
    long limit = -1;
    unsigned jobs = 0;
};

// Says why on standard error when the file cannot be read.
bool readFile(const std::string& path, std::string& text) {
    std::string why;
    if (zelvar::readInputFile(path, text, why))
        return true;
    std::fprintf(stderr, "dictfr_make: %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// A final newline adds no empty last line, while empty lines in between are kept. make relies on
// this when it compares the number of lines with the number of words. Both line endings work:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs one shell command per chunk file, jobs at a time; false when any fails.
bool runAll(const std::vector<std::string>& commands, unsigned jobs, const char* what) {
    // The workers share these: next hands out command indexes, done feeds the progress line, and
    // ok remembers a failure from whichever thread met it.
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j) {
        pool.emplace_back([&] {
            // The atomic increment claims an index, so no command runs twice and a thread that
            // finishes early takes the next one. With 8 commands the worker that draws index 8
            // stops.
            for (size_t i; (i = next++) < commands.size();) {
                // A failure does not stop the rest: the remaining commands still run, and the
                // caller learns of it after the join.
                if (std::system(commands[i].c_str()) != 0)
                    ok = false;
                const size_t d = ++done;
                std::fprintf(stderr, "\r%s: %zu/%zu parts", what, d, commands.size());
            }
        });
    }
    // The threads hold references to the locals above, so they must all end before ok is read and
    // the function returns.
    for (std::thread& t : pool)
        t.join();
    std::fprintf(stderr, "\n");
    return ok;
}

// Makes one shell word of a path. Nothing is special inside single quotes but the quote itself,
// which is closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The whole input is in memory before writeDictfr runs, so --out may name the same file as --sort.
// Repeated words stay as separate entries here, unlike in make, which keeps one entry a word.
int sortOnly(const Options& o) {
    std::string text;
    if (!readFile(o.sortIn, text)) {
        std::fprintf(stderr, "dictfr_make: cannot read %s\n", o.sortIn.c_str());
        return 1;
    }
    std::vector<Entry> entries;
    std::string error;
    if (!parseDictfr(text, entries, error)) {
        std::fprintf(stderr, "dictfr_make: %s: %s\n", o.sortIn.c_str(), error.c_str());
        return 1;
    }
    // Must be asked before the sort, since the closing message tells whether the input was in
    // order.
    const bool wasSorted = isSorted(entries);
    sortEntries(entries);
    if (!writeDictfr(o.out, entries)) {
        std::fprintf(stderr, "dictfr_make: cannot write %s\n", o.out.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s: %zu entries, %s\n", o.out.c_str(), entries.size(),
                 wasSorted ? "already sorted" : "sorted now");
    return 0;
}

// Runs in stages that depend on each other: read and fold the words, type them with hunspell,
// leave out rare verb forms, pronounce the rest with espeak-ng, then lay the hand-made entries
// over the result and write it. Returns the exit status, 0 or 1; nothing is written to --out
// before the last stage.
int make(const Options& o) {
    // The key is the folded word, so a hand-made entry meets the list's entry for the same word
    // whatever its capitals or ligatures were.
    std::map<std::string, Entry> byWord; // Latin-1 word -> entry
    size_t fromList = 0, dropped = 0, unknownSymbols = 0, english = 0, untyped = 0;

    if (!o.words.empty()) {
        std::string text;
        if (!readFile(o.words, text)) {
            std::fprintf(stderr, "dictfr_make: cannot read %s\n", o.words.c_str());
            return 1;
        }
        std::vector<std::string> utf8Words, latinWords;
        std::set<std::string> seen;
        for (const std::string& w : splitLines(text)) {
            // The limit counts accepted words, not lines: with --limit 2 and a repeat on the
            // second line, the third line is still read.
            if (o.limit >= 0 && static_cast<long>(utf8Words.size()) >= o.limit)
                break;
            std::string latin;
            // Two spellings that fold to the same Latin-1 word count as one, and the first is
            // kept. The insert comes after the conversion because latin is not usable when that
            // fails.
            if (!wordToLatin1(w, latin) || !seen.insert(latin).second) {
                ++dropped;
                continue;
            }
            // The two vectors run in parallel: index i is the same word, in UTF-8 for the outside
            // tools and in Latin-1 for the dictionary.
            utf8Words.push_back(w);
            latinWords.push_back(latin);
        }
        // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
        const unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
        // Two parts a job even out slow and quick parts. There are never more parts than words: 4
        // jobs and 3 words give min(8, 3) = 3. Zero parts means that no word was accepted.
        const size_t parts = std::min<size_t>(std::max<size_t>(jobs * 2, 1), utf8Words.size());
        char tmpl[] = "/tmp/dictfr_make.XXXXXX";
        // The word count is tested first, so an empty list creates no folder. mkdtemp writes the
        // real name into tmpl, which therefore has to be a writable array.
        if (parts == 0 || mkdtemp(tmpl) == nullptr) {
            std::fprintf(stderr, "dictfr_make: no words, or no temporary folder\n");
            return 1;
        }
        const fs::path tmp = tmpl;
        std::vector<std::pair<size_t, size_t>> ranges;
        // Neighbouring ranges share their bound, so no word is lost or doubled by rounding: 10
        // words in 3 parts give 0-3, 3-6 and 6-10.
        for (size_t p = 0; p < parts; ++p)
            ranges.emplace_back(utf8Words.size() * p / parts, utf8Words.size() * (p + 1) / parts);

        // Types first: hunspell is quick, and the rarest verb forms can then be left out.
        std::vector<std::string> cmds;
        for (size_t p = 0; p < parts; ++p) {
            // The stream closes at the end of this pass of the loop, so the words are flushed to
            // disk before runAll starts the command that reads them.
            std::ofstream f(tmp / ("w" + std::to_string(p)), std::ios::binary);
            for (size_t i = ranges[p].first; i < ranges[p].second; ++i)
                f << utf8Words[i] << '\n';
            // The paths are quoted but the command is not, so --hunspell may carry arguments of
            // its own. Output goes to a file of its own for each part, so parallel processes never
            // mix their lines.
            cmds.push_back(o.hunspell + " -d " + quote(o.hunspellDict) + " -m < " +
                           quote((tmp / ("w" + std::to_string(p))).string()) + " > " +
                           quote((tmp / ("h" + std::to_string(p))).string()));
        }
        if (!runAll(cmds, jobs, "hunspell")) {
            std::fprintf(stderr, "dictfr_make: hunspell failed (packages hunspell, "
                                 "hunspell-fr-classical)\n");
            fs::remove_all(tmp);
            return 1;
        }
        // A word with several readings comes back as several lines, which gather here in the order
        // hunspell gave them.
        std::map<std::string, std::vector<std::string>> analyses; // UTF-8 word -> analyses
        for (size_t p = 0; p < parts; ++p) {
            std::string h;
            readFile((tmp / ("h" + std::to_string(p))).string(), h);
            for (const std::string& line : splitLines(h)) {
                // The first double space parts the word from its analysis: "beau  po:nom po:adj"
                // is filed under "beau" as "po:nom po:adj". Lines without one carry no analysis
                // and are passed over.
                const size_t sep = line.find("  ");
                if (line.empty() || sep == std::string::npos)
                    continue;
                analyses[line.substr(0, sep)].push_back(line.substr(sep + 2));
            }
        }
        std::vector<size_t> kept;
        for (size_t i = 0; i < utf8Words.size(); ++i) {
            // Looked up by the UTF-8 spelling, because that is what hunspell was given.
            const auto it = analyses.find(utf8Words[i]);
            static const std::vector<std::string> none;
            const std::vector<std::string>& a = it == analyses.end() ? none : it->second;
            // A word without analyses is kept: nothing shows it to be a rare form, and it gets the
            // fallback type later.
            if (!o.allForms && !a.empty() && onlyRareVerbForms(a)) {
                ++dropped;
                continue;
            }
            // Holds indexes into the two word vectors, not words, so both spellings stay
            // reachable.
            kept.push_back(i);
        }

        // Pronunciations: one espeak-ng process per part, each word its own clause.
        cmds.clear();
        // The ranges now count positions in kept. parts is unchanged, so a range may be empty when
        // few words are left: 2 words in 3 parts give 0-0, 0-1 and 1-2.
        ranges.clear();
        for (size_t p = 0; p < parts; ++p)
            ranges.emplace_back(kept.size() * p / parts, kept.size() * (p + 1) / parts);
        for (size_t p = 0; p < parts; ++p) {
            std::ofstream f(tmp / ("e" + std::to_string(p)), std::ios::binary);
            for (size_t k = ranges[p].first; k < ranges[p].second; ++k)
                f << utf8Words[kept[k]] << ".\n";
            // The space separator splits the phonemes apart, which lets espeakToDictfr read the
            // line token by token.
            cmds.push_back(o.espeak + " -v fr -q -x --sep=' ' -f " +
                           quote((tmp / ("e" + std::to_string(p))).string()) + " > " +
                           quote((tmp / ("x" + std::to_string(p))).string()));
        }
        std::fprintf(stderr, "espeak-ng: %zu words in %zu parts, %u at a time\n", kept.size(),
                     parts, jobs);
        if (!runAll(cmds, jobs, "espeak-ng")) {
            std::fprintf(stderr, "dictfr_make: espeak-ng failed (package espeak-ng)\n");
            fs::remove_all(tmp);
            return 1;
        }
        for (size_t p = 0; p < parts; ++p) {
            std::string x;
            readFile((tmp / ("x" + std::to_string(p))).string(), x);
            const std::vector<std::string> lines = splitLines(x);
            const size_t n = ranges[p].second - ranges[p].first;
            // Words and pronunciations are matched by position alone. One line too many or too few
            // would give wrong pronunciations to the words after it, so a mismatch ends the run.
            if (lines.size() != n) {
                std::fprintf(stderr, "dictfr_make: espeak-ng gave %zu lines for %zu words\n",
                             lines.size(), n);
                fs::remove_all(tmp);
                return 1;
            }
            for (size_t k = 0; k < n; ++k) {
                const size_t i = kept[ranges[p].first + k];
                std::string pron;
                switch (espeakToDictfr(lines[k], latinWords[i], pron)) {
                case MapResult::Foreign:
                    ++english;
                    // This continue leaves the switch and goes on to the next word, so no entry is
                    // made for it.
                    continue;
                case MapResult::UnknownSymbol:
                    ++unknownSymbols;
                    continue;
                case MapResult::Ok:
                    break;
                }
                const auto it = analyses.find(utf8Words[i]);
                std::string type;
                if (it != analyses.end())
                    type = hunspellType(it->second);
                // Empty when hunspell gave no analysis, and also when none of its tags has a
                // counterpart in hunspellType.
                if (type.empty()) {
                    type = "Ncms";
                    ++untyped;
                }
                // Latin-1 words are unique after the check with seen, so this replaces nothing and
                // fromList is the number of entries added.
                byWord[latinWords[i]] = Entry{latinWords[i], type, pron, true};
                ++fromList;
            }
        }
        fs::remove_all(tmp);
    }

    size_t fixtureEntries = 0;
    if (!o.fixture.empty()) {
        std::string text;
        if (!readFile(o.fixture, text)) {
            std::fprintf(stderr, "dictfr_make: cannot read %s\n", o.fixture.c_str());
            return 1;
        }
        std::vector<Entry> entries;
        std::string error;
        if (!parseFixture(text, entries, error)) {
            std::fprintf(stderr, "dictfr_make: %s: %s\n", o.fixture.c_str(), error.c_str());
            return 1;
        }
        // Must come after the word list, as assignment is what makes these entries win. When the
        // fixture repeats a word, its last line stays.
        for (Entry& e : entries)
            byWord[e.word] = e;
        fixtureEntries = entries.size();
    }

    std::vector<Entry> entries;
    for (auto& [w, e] : byWord)
        entries.push_back(e);
    sortEntries(entries);
    if (!writeDictfr(o.out, entries)) {
        std::fprintf(stderr, "dictfr_make: cannot write %s\n", o.out.c_str());
        return 1;
    }
    // The total can be below the sum of the two sources: 100 from the list and 5 hand-made, of
    // which 2 replace listed words, give 103 entries.
    std::fprintf(stderr,
                 "%s: %zu entries (%zu from the word list, %zu hand-made; left out: %zu not "
                 "Latin-1, repeated or rare verb forms, %zu read as English, %zu with symbols "
                 "outside the mapping; %zu without a hunspell type, given Ncms)\n",
                 o.out.c_str(), entries.size(), fromList, fixtureEntries, dropped, english,
                 unknownSymbols, untyped);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. Ends the program with status 2, as other usage errors do, when the arguments run
        // out.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "dictfr_make: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            v = argv[++i];
        };
        std::string n;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--words") {
            value(o.words);
        } else if (a == "--fixture") {
            value(o.fixture);
        } else if (a == "--out") {
            value(o.out);
        } else if (a == "--sort") {
            value(o.sortIn);
        } else if (a == "--espeak") {
            value(o.espeak);
        } else if (a == "--hunspell") {
            value(o.hunspell);
        } else if (a == "--hunspell-dict") {
            value(o.hunspellDict);
        } else if (a == "--all-forms") {
            o.allForms = true;
        } else if (a == "--limit") {
            value(n);
            // 0 accepts no word, so make stops with its message about no words.
            o.limit = std::atol(n.c_str());
        } else if (a == "--jobs") {
            value(n);
            // At least 1, which leaves 0 to mean that the option was not given.
            o.jobs = static_cast<unsigned>(std::max(1, std::atoi(n.c_str())));
        } else {
            std::fprintf(stderr, "dictfr_make: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // An output and at least one source are needed. A word list and a fixture may be given
    // together, and a fixture alone makes a dictionary of hand-made entries.
    if (o.out.empty() || (o.sortIn.empty() && o.words.empty() && o.fixture.empty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // --sort takes precedence: --words and --fixture are ignored beside it.
    return o.sortIn.empty() ? make(o) : sortOnly(o);
}
