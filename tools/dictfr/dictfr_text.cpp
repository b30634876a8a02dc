/*
 * Turns what the outside tools print into dictfr entries, and reads, orders and writes such
 * entries. Words are folded to lower-case Latin-1 by wordToLatin1, the key that list and fixture
 * share. An espeak-ng line becomes a list of symbols, is corrected for French, split into
 * syllables and spelled out; hunspell's tags are matched as whole tokens to build type codes or to
 * spot rare verb forms. The functions keep no state between calls and report failure through their
 * results, so the caller decides whether to skip a word or stop.
 */
#include "tools/dictfr/dictfr_text.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "base/whole_file.h"
#include "phonetics/fr_dict.h"
#include "phonetics/phoneme.h"

namespace zelvar::dictfr {

namespace {

// Decodes UTF-8 strictly; false on a malformed sequence.
bool decode(const std::string& s, std::vector<int>& cps) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // n is the number of bytes that follow the lead byte, and v starts with the lead byte's
        // own bits. 0xC0 and 0xC1 match no branch, since they could only begin an overlong form of
        // an ASCII character.
        int n = 0, v = 0;
        if (b < 0x80) {
            v = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            v = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            v = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            v = b & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + n, so a sequence cut off by the end of the
        // string is refused before it is read.
        if (i + static_cast<size_t>(n) >= s.size())
            return false;
        for (int k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233,
            // which is é.
            v = (v << 6) | (c & 0x3F);
        }
        cps.push_back(v);
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

// Expects symbols that mapSymbol has already translated, so espeak-ng spellings such as "a:" or
// "W" are not found here.
bool isVowelSymbol(const std::string& s) {
    static const std::set<std::string> v = {"a", "A", "e", "E", "i",  "o",  "O",  "u",
                                            "y", "2", "9", "@", "A~", "E~", "O~", "9~"};
    return v.count(s) != 0;
}

// espeak-ng's French symbols and ours; an empty mapping drops the symbol.
bool mapSymbol(std::string t, std::vector<std::string>& out) {
    // Stress marks stand before the symbol and have no place in the result: 'a is read as a.
    while (!t.empty() && (t[0] == '\'' || t[0] == ','))
        t.erase(0, 1);
    // The length test keeps a lone "-" whole for the next check, which drops it.
    if (t.size() > 1 && t.back() == '-')
        t.pop_back();
    // Returning true without adding a symbol means that the token is understood and silent. The
    // word stays usable, whereas false would reject it.
    if (t.empty() || t == "_|" || t == "_!" || t == ";" || t == "-" || t == "h")
        return true;
    if (t.size() == 2 && t[1] == '2' && std::string("ztnrpgvk").find(t[0]) != std::string::npos)
        return true; // a consonant heard only in liaison
    // Matched as whole tokens, so a symbol absent from here is never taken for a shorter one.
    // Length is mostly dropped ("E:" and "E" both give "E"), but "a:" becomes the separate vowel
    // "A".
    static const std::pair<const char*, const char*> table[] = {
        {"a", "a"}, {"a:", "A"}, {"A~", "A~"}, {"e", "e"},  {"E", "E"}, {"E:", "E"}, {"E~", "E~"},
        {"i", "i"}, {"i:", "i"}, {"o", "o"},   {"o:", "o"}, {"O", "O"}, {"O:", "O"}, {"O~", "O~"},
        {"u", "u"}, {"u:", "u"}, {"y", "y"},   {"y:", "y"}, {"Y", "2"}, {"W", "9"},  {"W~", "9~"},
        {"@", "@"}, {"j", "j"},  {"w", "w"},   {"p", "p"},  {"b", "b"}, {"t", "t"},  {"d", "d"},
        {"k", "k"}, {"g", "g"},  {"f", "f"},   {"v", "v"},  {"s", "s"}, {"z", "z"},  {"S", "S"},
        {"Z", "Z"}, {"m", "m"},  {"n", "n"},   {"l", "l"},  {"r", "R"}, {"n^", "J"}, {"N", "N"}};
    for (const auto& [from, to] : table) {
        if (t == from) {
            out.emplace_back(to);
            return true;
        }
    }
    // An affricate has to become two symbols, because espeakToDictfr makes one phoneme of each
    // symbol and reads just its first character and a tilde.
    if (t == "tS") {
        out.emplace_back("t");
        out.emplace_back("S");
        return true;
    }
    if (t == "dZ") {
        out.emplace_back("d");
        out.emplace_back("Z");
        return true;
    }
    // One unmapped symbol rejects the whole word, so a pronunciation with a sound missing is not
    // written.
    return false;
}

// Compares whole tokens between spaces, so "po:adv" does not match "po:advint", nor "po:cj" match
// "po:cjsub". Callers that want both must ask for both.
bool has(const std::string& analysis, const char* tag) {
    std::istringstream in(analysis);
    std::string tok;
    while (in >> tok)
        if (tok == tag)
            return true;
    return false;
}

bool isVerb(const std::string& a) {
    std::istringstream in(a);
    std::string tok;
    // A verb's tag is "po:v" followed by a digit and then anything. The size test comes first
    // because tok[4] is read after it.
    while (in >> tok)
        if (tok.size() > 4 && tok.rfind("po:v", 0) == 0 && tok[4] >= '0' && tok[4] <= '9')
            return true;
    return false;
}

// Masculine is tested first. "c" covers words with neither tag, including those marked for both
// genders in some other way.
char gender(const std::string& a) {
    return has(a, "is:mas") ? 'm' : has(a, "is:fem") ? 'f' : 'c';
}

// Returns one letter for each number the word can have, so an invariable word gives "sp" and its
// callers make two tags by looping over it. Those that need a single number take the first letter.
// No tag at all counts as singular.
std::string numbers(const std::string& a) {
    if (has(a, "is:pl"))
        return "p";
    if (has(a, "is:inv"))
        return "sp";
    return "s";
}

} // namespace

bool wordToLatin1(const std::string& utf8, std::string& latin1) {
    // Cleared at once and filled along the way, so after a false result it may hold the start of a
    // word and must not be used.
    latin1.clear();
    std::vector<int> cps;
    if (utf8.empty() || !decode(utf8, cps))
        return false;
    for (size_t i = 0; i < cps.size(); ++i) {
        const int c = cps[i];
        // An apostrophe is accepted just at the end and after at least one letter, as in "l'". One
        // inside a word, as in "aujourd'hui", makes the word fail. The curly form is folded to the
        // plain one.
        if ((c == '\'' || c == 0x2019) && i + 1 == cps.size() && i > 0) {
            latin1.push_back('\'');
        } else if (c == 0x152 || c == 0x153) {
            // Latin-1 has no œ, so both cases of it are spelled out as two letters.
            latin1 += "oe";
        } else if (c == 0xC6 || c == 0xE6) {
            // Latin-1 does have æ, so this branch must stand before the letter test, which could
            // otherwise keep it as one character.
            latin1 += "ae";
        } else if (FrDict::isFrLetter(c)) {
            int b = c;
            // In both ranges the small letter lies 32 above the capital: É is 201 and becomes 233.
            if ((b >= 'A' && b <= 'Z') || (b >= 192 && b <= 223))
                b += 32;
            latin1.push_back(static_cast<char>(static_cast<unsigned char>(b)));
        } else {
            return false;
        }
    }
    return true;
}

// The spelling is needed just to count "gn"; the sounds come from the line. pron is complete only
// when the result is Ok, and it is empty otherwise.
MapResult espeakToDictfr(const std::string& line, const std::string& latinWord, std::string& pron) {
    pron.clear();
    if (line.find('(') != std::string::npos)
        return MapResult::Foreign; // a switch to another language, "(en)"
    std::vector<std::string> symbols;
    std::istringstream in(line);
    std::string tok;
    while (in >> tok)
        if (!mapSymbol(tok, symbols))
            return MapResult::UnknownSymbol;
    // A line whose tokens were all silent would give an entry with an empty pronunciation, so it
    // is refused too.
    if (symbols.empty())
        return MapResult::UnknownSymbol;
    // espeak-ng writes the vowel of "huit" and "lui" as y before another vowel.
    for (size_t i = 0; i + 1 < symbols.size(); ++i)
        if (symbols[i] == "y" && isVowelSymbol(symbols[i + 1]))
            symbols[i] = "H";
    // ... and "gn" as n j.
    size_t gn = 0;
    // The spelling sets how many n j pairs may be joined. "agneau" has one "gn", so a n j o
    // becomes a J o, while "panier" has none and keeps its n j.
    for (size_t p = latinWord.find("gn"); p != std::string::npos; p = latinWord.find("gn", p + 2))
        ++gn;
    for (size_t i = 0; i + 1 < symbols.size() && gn > 0; ++i) {
        if (symbols[i] == "n" && symbols[i + 1] == "j") {
            symbols[i] = "J";
            // The size shrinks here, and the loop condition reads it anew on each pass, so i + 1
            // stays in range.
            symbols.erase(symbols.begin() + static_cast<long>(i) + 1);
            --gn;
        }
    }
    PhonemeSyllable flat;
    for (const std::string& s : symbols) {
        // The code is made from the first character alone. A nasal vowel's tilde is carried in
        // subtype 8 instead, and the loop below turns that back into "~".
        phoneme_t p(makePhonemeCode(s.substr(0, 1)));
        if (s.size() == 2 && s[1] == '~')
            p.subtype = 8;
        flat.push_back(p);
    }
    PhonemeSyllables syllables;
    // Needs the corrected symbols, as H and J are consonant sounds and would otherwise be split as
    // a vowel or as two sounds.
    syllabifyFrench(flat, syllables);
    // A dot goes between syllables, not before the first: b O~ and Z u R come out as "bO~.ZuR".
    for (size_t k = 0; k < syllables.size(); ++k) {
        if (k > 0)
            pron.push_back('.');
        for (const phoneme_t& p : syllables[k]) {
            pron.push_back(phonemeCodeChar(p.code, 0));
            if (p.subtype == 8)
                pron.push_back('~');
        }
    }
    return MapResult::Ok;
}

std::string hunspellType(const std::vector<std::string>& analyses) {
    std::vector<std::string> tags;
    // Readings often lead to the same tag. Keeping the first of each leaves the list in hunspell's
    // order, which decides what survives the length limit below.
    auto add = [&](const std::string& t) {
        if (std::find(tags.begin(), tags.end(), t) == tags.end())
            tags.push_back(t);
    };
    for (const std::string& a : analyses) {
        const std::string g(1, gender(a));
        if (isVerb(a)) {
            static const std::pair<const char*, const char*> moods[] = {
                {"po:ipre", "ip"}, {"po:iimp", "ii"}, {"po:ipsi", "is"}, {"po:ifut", "if"},
                {"po:cond", "cp"}, {"po:spre", "sp"}, {"po:simp", "si"}, {"po:impe", "mp"},
                {"po:infi", "n"},  {"po:ppre", "pp"}, {"po:ppas", "ps"}};
            std::string mood;
            // There is no break, so if an analysis held several mood tags the last one in the
            // table would count.
            for (const auto& [tag, code] : moods)
                if (has(a, tag))
                    mood = code;
            if (!mood.empty()) {
                static const std::pair<const char*, const char*> persons[] = {
                    {"po:1sg", "1s"},  {"po:2sg", "2s"}, {"po:3sg", "3s"}, {"po:1isg", "1s"},
                    {"po:1jsg", "1s"}, {"po:1pl", "1p"}, {"po:2pl", "2p"}, {"po:3pl", "3p"}};
                bool any = false;
                // One analysis may name several persons, and each gets a tag: a present indicative
                // with po:1sg and po:3sg gives Vmip1s and Vmip3s.
                for (const auto& [tag, code] : persons) {
                    if (has(a, tag)) {
                        add("Vm" + mood + code);
                        any = true;
                    }
                }
                // Forms without a person, such as an infinitive, get the mood alone: Vmn. A past
                // participle agrees like an adjective, so gender and number follow: Vmpsms for the
                // masculine singular.
                if (!any)
                    add("Vm" + mood + (mood == "ps" ? g + numbers(a).substr(0, 1) : ""));
            }
        }
        // One analysis may give several parts of speech (beau: po:nom po:adj); keep them all.
        if (has(a, "po:nom")) {
            // An invariable masculine noun passes here twice and gives Ncms and Ncmp.
            for (char n : numbers(a))
                add("Nc" + g + n);
        }
        if (has(a, "po:adj")) {
            for (char n : numbers(a))
                add("Afp" + g + n);
        }
        if (has(a, "po:npr") || has(a, "po:prn") || has(a, "po:patr") || has(a, "po:titr")) {
            add("Np" + g + "s");
        }
        if (has(a, "po:negadv")) {
            add("Rpn");
        }
        if (has(a, "po:adv") || has(a, "po:advint")) {
            add("Rgp");
        }
        if (has(a, "po:prep") || has(a, "po:prepv")) {
            add("Sp");
        }
        if (has(a, "po:cjco")) {
            add("Cc");
        }
        if (has(a, "po:cjsub") || has(a, "po:cj")) {
            add("Cs");
        }
        if (has(a, "po:det") || has(a, "po:detpos") || has(a, "po:detdem") || has(a, "po:detind") ||
            has(a, "po:detneg")) {
            add("Da-" + g + numbers(a).substr(0, 1));
        }
        if (has(a, "po:propersuj") || has(a, "po:properobj") || has(a, "po:prodem") ||
            has(a, "po:proind") || has(a, "po:prorel") || has(a, "po:proint") ||
            has(a, "po:proneg") || has(a, "po:proadv")) {
            // Third person is the fallback, which also serves pronouns that carry no person tag.
            const std::string person = has(a, "po:1pe") ? "1" : has(a, "po:2pe") ? "2" : "3";
            // The closing "n" marks subject pronouns: a singular po:propersuj with po:1pe and no
            // gender gives Pp1csn.
            add("Pp" + person + g + numbers(a).substr(0, 1) + (has(a, "po:propersuj") ? "n" : ""));
        }
        if (has(a, "po:nb") || has(a, "po:nbro")) {
            add("Mc");
        }
        if (has(a, "po:interj")) {
            add("I");
        }
    }
    std::string type;
    for (const std::string& t : tags) {
        // Stops at the first tag that does not fit, so a tag is never cut in half, and later
        // shorter ones are not tried. The sum leaves out the separator.
        if (type.size() + t.size() > 60)
            break;
        type += (type.empty() ? "" : ";") + t;
    }
    return type;
}

// The form is rare when all its readings are. One reading as a noun, or as a common tense and
// person, is enough to keep it, and so is having no analysis.
bool onlyRareVerbForms(const std::vector<std::string>& analyses) {
    if (analyses.empty())
        return false;
    for (const std::string& a : analyses) {
        if (!isVerb(a))
            return false;
        const bool rareTense = has(a, "po:ipsi") || has(a, "po:simp");
        // The present indicative is not in this list, so "parlons" stays. "parlions" is imperfect
        // or present subjunctive in the first plural, both listed, so it goes.
        const bool rarePerson =
            (has(a, "po:1pl") || has(a, "po:2pl")) &&
            (has(a, "po:iimp") || has(a, "po:ifut") || has(a, "po:cond") || has(a, "po:spre"));
        if (!rareTense && !rarePerson)
            return false;
    }
    return true;
}

// Keeps the bytes as they are, with no decoding or folding. Entries are added to what the vector
// holds, and those read before a bad line remain in it when the result is false.
bool parseDictfr(const std::string& bytes, std::vector<Entry>& entries, std::string& error) {
    if (bytes.find('\0') != std::string::npos) {
        error = "holds NUL bytes: not a dictfr text file";
        return false;
    }
    size_t lineNo = 0;
    for (size_t at = 0; at < bytes.size();) {
        // The last line may lack its newline. end is then the size of the text, and at moves past
        // it, which ends the loop.
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // A comma in first place means an empty word, refused like a missing comma. Blank lines
        // are skipped above but still counted, so the number in the message matches the file.
        const size_t c1 = line.find(',');
        if (c1 == std::string::npos || c1 == 0) {
            error = "line " + std::to_string(lineNo) + " has no word and comma";
            return false;
        }
        Entry e;
        e.word = line.substr(0, c1);
        const size_t c2 = line.find(',', c1 + 1);
        // In "chat,Ncms,Sa" the commas are at 4 and 9, so the type is the 4 characters from 5.
        // Without a second comma it runs to the end of the line.
        e.type = line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        // Tells "a,b" from "a,b,": both have an empty pron, and writeDictfr needs the flag to
        // write the second comma back.
        e.hasPron = c2 != std::string::npos;
        if (e.hasPron)
            e.pron = line.substr(c2 + 1);
        entries.push_back(std::move(e));
    }
    return true;
}

// Unlike parseDictfr, it takes UTF-8, skips lines that start with "#" and folds the word, so that
// hand-made entries share the keys of the word list.
bool parseFixture(const std::string& utf8, std::vector<Entry>& entries, std::string& error) {
    std::istringstream in(utf8);
    std::string line;
    size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t c1 = line.find(',');
        Entry e;
        // An empty word needs no test of its own, since wordToLatin1 refuses an empty string.
        if (c1 == std::string::npos || !wordToLatin1(line.substr(0, c1), e.word)) {
            error = "line " + std::to_string(lineNo) + ": no French word before a comma";
            return false;
        }
        const size_t c2 = line.find(',', c1 + 1);
        e.type = line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        e.hasPron = c2 != std::string::npos;
        if (e.hasPron)
            e.pron = line.substr(c2 + 1);
        // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be
        // negative and pass the test. ASCII is the same in UTF-8 and Latin-1, so pron needs no
        // conversion.
        for (unsigned char b : e.pron) {
            if (b >= 0x80) {
                error = "line " + std::to_string(lineNo) + ": pronunciation is not ASCII";
                return false;
            }
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// Uses the same order as sortEntries. Equal neighbours count as sorted, so repeated words do not
// make a file unsorted.
bool isSorted(const std::vector<Entry>& entries) {
    return std::is_sorted(entries.begin(), entries.end(),
                          [](const Entry& a, const Entry& b) { return a.word < b.word; });
}

// The sort is stable because a dictfr file may list a word more than once, and those lines keep
// their order.
void sortEntries(std::vector<Entry>& entries) {
    // std::string compares bytes as unsigned char, and a prefix comes first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.word < b.word; });
}

// The whole text is built in memory first, with a newline after each entry, the last one included.
// Words and types go out as the bytes they hold, so they must already be Latin-1.
bool writeDictfr(const std::string& path, const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries) {
        text += e.word + ',' + e.type;
        if (e.hasPron)
            text += ',' + e.pron;
        text += '\n';
    }
    // A new file renamed over the old one, so a reader of the old one keeps it whole.
    std::string why;
    return replaceFile(path, text.data(), text.size(), why);
}

} // namespace zelvar::dictfr
