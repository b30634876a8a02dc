// The Japanese reader's line front end: cuts a UTF-8 lyric line into words by character class
// and reads each word by its kind (Japanese text through the analyser, romaji, digits, a few
// symbols, pauses, bracketed phonetic text).
#include <algorithm>
#include <cstring>

#include "phonetics/ja/chasen_reader.h"

namespace zelvar {
namespace {

// The most syllables one line may add. parseLine also writes this many entries to positions, so
// the arrays there need at least this length.
constexpr int kMaxLineSyllables = 127;

// Indexed by digit. A blank separates syllables, which applyCounterChange relies on when it takes
// the last one off, as with "tSi" of "i tSi".
const char* const digitWords[10] = {"ze 4o", "i tSi", "ni",    "san",    "jon",
                                    "go",    "4o kM", "na na", "ha tSi", "kjMM"};
// 億 is おく.
const char* const powerWords[7] = {"", "man", "o kM", "tSoo", "man tSoo", "o kM tSoo", "tSoo tSoo"};

// Null for a symbol without a reading; procPunctuation then adds nothing.
const char* symbolWord(int c) {
    switch (c) {
    case '$':
        return "do rM";
    case '%':
        return "paa sen to";
    case '+':
        return "pM ra sM";
    case '-':
        return "ma i na sM";
    case '.':
        return "ten";
    case 0xA5:
        return "en";
    case 0x20AC:
        return "jMM 4o";
    default:
        return nullptr;
    }
}

// Counters whose first consonant or the number before them changes: per counter, its reading
// as a counter (which it takes after a number, whatever the dictionary would choose alone: 杯 as
// はい, not さかずき), its plain first consonant and, for a number ending in 1, 3, 4, 6, 8, 10,
// 100 and 1000, the change ("" none; "Q" the number's last mora becomes a doubled consonant; a
// consonant replaces the counter's own).
struct CounterChange {
    int kanji;
    const wchar_t* reading;
    const char* plain;
    // Indexed by the result of numberEnding: 0 to 4 for the units 1, 3, 4, 6 and 8, then 5 for
    // tens, 6 for hundreds and 7 for thousands.
    const char* byEnding[8];
};
const CounterChange counterChanges[] = {
    {0x5206, L"ふん", "f", {"Qp", "p", "p", "Qp", "Qp", "Qp", "Qp", "p"}}, // いっぷん, さんぷん
    {0x672C, L"ほん", "h", {"Qp", "b", "", "Qp", "Qp", "Qp", "Qp", "b"}}, // いっぽん, さんぼん
    {0x5339, L"ひき", "h", {"Qp", "b", "", "Qp", "Qp", "Qp", "Qp", "b"}}, // 匹
    {0x676F, L"はい", "h", {"Qp", "b", "", "Qp", "Qp", "Qp", "Qp", "b"}}, // 杯
    {0x500B, L"こ", "k", {"Q", "", "", "Q", "Q", "Q", "Q", ""}},          // いっこ, ろっこ
    {0x56DE, L"かい", "k", {"Q", "", "", "Q", "Q", "Q", "Q", ""}},        // 回
    {0x968E, L"かい", "k", {"Q", "g", "", "Q", "Q", "Q", "Q", "g"}},      // 階: さんがい
    {0x6B73, L"さい", "s", {"Q", "", "", "", "Q", "Q", "", ""}},          // 歳: いっさい
    {0x624D, L"さい", "s", {"Q", "", "", "", "Q", "Q", "", ""}},          // 才
    {0x518A, L"さつ", "s", {"Q", "", "", "", "Q", "Q", "", ""}},          // 冊
};

const CounterChange* counterRule(int kanji) {
    for (const CounterChange& c : counterChanges)
        if (c.kanji == kanji)
            return &c;
    return nullptr;
}

// A morpheme that is one counter by itself (not 本屋) reads as that counter after a number.
void takeCounterReading(std::wstring& surface, std::wstring& kana) {
    if (surface.size() == 1)
        if (const CounterChange* rule = counterRule(static_cast<int>(surface[0])))
            kana = rule->reading;
}

// The position in the string gives the value, so the order of the characters matters. -1 for
// anything else.
int kanjiDigit(wchar_t c) {
    static const wchar_t digits[] = L"一二三四五六七八九";
    for (int d = 0; d < 9; ++d)
        if (c == digits[d])
            return d + 1;
    return -1;
}

// 0 for a character that is no multiplier.
uint64_t kanjiMultiplier(wchar_t c) {
    switch (c) {
    case L'十':
        return 10;
    case L'百':
        return 100;
    case L'千':
        return 1000;
    case L'万':
        return 10000;
    case L'億':
        return 100000000;
    case L'兆':
        return 1000000000000;
    default:
        return 0;
    }
}

bool isKanjiNumeral(wchar_t c) {
    return kanjiDigit(c) > 0 || kanjiMultiplier(c) != 0;
}

// The digits of a number written in kanji numerals with multipliers (三百 300, 二千五十 2050,
// 三万 30000), so that it is read as the same number in digits. Empty for anything that is not
// written so, left to the dictionary: digits side by side (一二三, counted one by one), a
// multiplier out of order, 万, 億 or 兆 with nothing before it (数万), and 千 with no digit
// before it ahead of 万, 億 or 兆 (千万 せんまん, where digits would say いっせんまん).
std::string kanjiNumberDigits(const std::wstring& text) {
    // section collects the part below the next 万, 億 or 兆; total holds the parts already closed by
    // one. For 二千五十 the section grows to 2000 and then 2050, and is added to total at the end.
    uint64_t total = 0, section = 0;
    // 10000 lets any small multiplier come first; 0 in lastBig means that no big one has been
    // seen.
    uint64_t lastSmall = 10000, lastBig = 0;
    int digit = -1; // a digit not yet taken by a multiplier
    bool bareThousand = false;
    for (wchar_t c : text) {
        const int d = kanjiDigit(c);
        if (d > 0) {
            if (digit > 0)
                return {};
            digit = d;
            continue;
        }
        const uint64_t m = kanjiMultiplier(c);
        if (m == 0)
            return {};
        if (m < 10000) {
            // Small multipliers have to fall within a section: 百 after 千 is fine, 千 after 百 or a
            // second 十 is not.
            if (m >= lastSmall)
                return {};
            bareThousand = bareThousand || (m == 1000 && digit < 0);
            // A multiplier without a digit counts once, so 十 is 10.
            section += static_cast<uint64_t>(digit > 0 ? digit : 1) * m;
            lastSmall = m;
        } else {
            // A digit right before the big multiplier is the units place of its section: 二十五万
            // gives 20 + 5 = 25, then 250000.
            section += static_cast<uint64_t>(digit > 0 ? digit : 0);
            if ((lastBig != 0 && m >= lastBig) || section == 0 || bareThousand)
                return {};
            total += section * m;
            section = 0;
            // After a big multiplier the small ones start afresh, so 三万二千 is read as 32000.
            lastSmall = 10000;
            lastBig = m;
            bareThousand = false;
        }
        digit = -1;
    }
    // What is left after the last big multiplier, with a final units digit: 二十三 is 20 + 3.
    total += section + static_cast<uint64_t>(digit > 0 ? digit : 0);
    return total == 0 ? std::string() : std::to_string(total);
}

// Which of the counter table's endings a number read with procDigits ends with: its last
// non-zero place (units 1, 3, 4, 6, 8; tens; hundreds; thousands); -1 for any other.
int numberEnding(const std::wstring& digits) {
    const size_t n = digits.size();
    // Digit by place, counted from the units; places the number does not have read as 0.
    // Full-width and ASCII digits are both accepted.
    auto digit = [&](size_t fromEnd) {
        if (fromEnd >= n)
            return 0;
        const int c = static_cast<int>(digits[n - 1 - fromEnd]);
        return c >= 0xFF10 ? c - 0xFF10 : c - '0';
    };
    const int u = digit(0);
    if (u != 0) {
        // Maps the units digit to its column; 2, 5, 7 and 9 change nothing.
        static const int units[10] = {-1, 0, -1, 1, 2, -1, 3, -1, 4, -1};
        return units[u];
    }
    // The units are 0 here, so the next non-zero place decides: 120 ends in a ten (5), 300 in a
    // hundred (6), 2000 in a thousand (7), and 10000 has no column.
    if (digit(1) != 0)
        return 5;
    if (digit(2) != 0)
        return 6;
    if (digit(3) != 0)
        return 7;
    return -1;
}

bool isDigitChar(int c) {
    return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19);
}
// parseLine uses this narrower test for the digit that must follow a minus sign or a point.
bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Reads one code point and moves the cursor past it. At the NUL it returns 0 and stays there, so
// repeated calls keep giving 0. A byte that starts no complete sequence is returned as its own
// value and only that byte is passed.
int chaSenCpp::grabUtf8(const char*& cursor) {
    const auto* s = reinterpret_cast<const unsigned char*>(cursor);
    const unsigned c = s[0];
    if (c == 0)
        return 0;
    int extra;
    unsigned value;
    if (c < 0x80) {
        ++cursor;
        return static_cast<int>(c);
    } else if (c >= 0xC0 && c < 0xE0) {
        extra = 1;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
        // For E3 81 82 the lead gives 3, the next byte 3 * 64 + 1 = 0xC1, and the last 0xC1 * 64 +
        // 2 = 0x3042, あ.
        extra = 2;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF8) {
        extra = 3;
        value = c & 0x07;
    } else if (c >= 0xF8 && c < 0xFC) {
        extra = 4;
        value = c & 0x03;
    } else if (c >= 0xFC && c < 0xFE) {
        extra = 5;
        value = c & 0x01;
    } else {
        ++cursor;
        return static_cast<int>(c);
    }
    for (int i = 1; i <= extra; ++i) {
        // The terminating NUL is no continuation byte either, so a sequence cut short at the end
        // of the line does not read beyond it.
        if ((s[i] & 0xC0) != 0x80) {
            ++cursor;
            return static_cast<int>(c);
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    cursor += extra + 1;
    return static_cast<int>(value & 0x7FFFFFFF);
}

// Covers kana and CJK punctuation, half-width katakana and the kanji ranges. The full stop 0x3002
// is left out because parseLine treats it as a point or a pause.
bool chaSenCpp::isJapaneseChar(int c) {
    return (c >= 0x3000 && c <= 0x30FF && c != 0x3002) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0x4E00 && c <= 0x9FAF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool chaSenCpp::isRomaji(int c) {
    return normalizeRomaji(c) != 0;
}

// Cuts the line so that the first character of a word tells parseLine how to read all of it. Each
// character of the line gives one character in some word, so word lengths add up to positions in
// the line.
void chaSenCpp::splitWordsFromUtf8(const char* line, std::vector<std::wstring>& words) {
    if (line == nullptr)
        return;
    const char* cursor = line;
    int c = grabUtf8(cursor);
    while (c != 0) {
        std::wstring word;
        // Brackets nest: the word runs to the bracket that closes the first one, blanks included,
        // or to the end of the line if none does.
        if (c == '[') {
            int depth = 0;
            do {
                if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
                word += static_cast<wchar_t>(c);
                c = grabUtf8(cursor);
            } while (c != 0 && depth > 0);
        } else if (isJapaneseChar(c)) {
            while (c != 0 && isJapaneseChar(c)) {
                word += static_cast<wchar_t>(c);
                c = grabUtf8(cursor);
            }
        } else if (isRomaji(c)) {
            while (c != 0 && isRomaji(c)) {
                word += static_cast<wchar_t>(c);
                c = grabUtf8(cursor);
            }
            // A hyphen right after romaji stays with the word, so parseLine does not see it as a
            // minus sign.
            if (c == '-') {
                word += L'-';
                c = grabUtf8(cursor);
            }
        } else if (c == 0x2019) {
            word = L"'";
            c = grabUtf8(cursor);
        } else if (isDigitChar(c)) {
            while (c != 0 && isDigitChar(c)) {
                word += static_cast<wchar_t>(c);
                c = grabUtf8(cursor);
            }
        } else if (c > 0xFFFF) {
            // Characters above 0xFFFF have no reading. Each becomes one 0xFFFF, which fits a
            // 16-bit wchar_t and keeps the character count right.
            while (c > 0xFFFF) {
                word += static_cast<wchar_t>(0xFFFF);
                c = grabUtf8(cursor);
            }
        } else {
            // Anything else is a word by itself, so two blanks in a row make two words.
            word += static_cast<wchar_t>(c);
            c = grabUtf8(cursor);
        }
        words.push_back(std::move(word));
    }
}

// Reads the characters from start up to but not including end as phonetic text. Brackets are
// dropped here because parseLine passes them along with the pieces.
void chaSenCpp::procXSampa(const std::wstring& word, unsigned long start, unsigned long end,
                           Syllables& syllables) {
    std::string text;
    for (unsigned long i = start; i < end && i < word.size(); ++i) {
        const wchar_t c = word[i];
        if (c < 0x100 && c != L'[' && c != L']')
            text += static_cast<char>(c);
    }
    AppendPhonemeString(text.c_str(), syllables);
}

std::wstring chaSenCpp::reading(const std::wstring& word) {
    std::vector<size_t> starts;
    return reading(word, starts);
}

// Analyses a word and calls visit for each morpheme in text order. A morpheme holds only until the
// next piece is analysed, so visit has to copy what it keeps. It must neither start an analysis
// itself nor change sjisScratch, from which the remaining pieces are still read.
template <class Visit> void chaSenCpp::forEachMorpheme(const std::wstring& word, Visit&& visit) {
    std::string& sjis = sjisScratch;
    sjis.clear();
    lits->convert_unicode_to_sjis(word, sjis);
    // A word longer than the lattice text is analysed in pieces cut between characters.
    size_t from = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sjis.data());
    while (from < sjis.size()) {
        size_t to = from;
        while (to < sjis.size()) {
            const int left = static_cast<int>(sjis.size() - to > 2 ? 2 : sjis.size() - to);
            const auto n = static_cast<size_t>(chasen_tok_t::sjis_mblen(bytes + to, left));
            // Stops before the character that would not fit, so a two-byte character is not torn
            // apart.
            if (to + n - from > static_cast<size_t>(_cha_lat_t::kTextSize))
                break;
            to += n;
        }
        for (const mrph_t* m : analyse(sjis.data() + from, to - from))
            visit(*m);
        from = to;
    }
}

// Joins the pronunciations of the morphemes in Shift-JIS and converts them in one go. wordStarts
// gets the character offsets at which later morphemes begin; the first one is not listed.
std::wstring chaSenCpp::reading(const std::wstring& word, std::vector<size_t>& wordStarts) {
    wordStarts.clear();
    std::vector<size_t>& byteStarts = startScratch;
    byteStarts.clear();
    std::string& kana = kanaScratch;
    std::string& pron = pronScratch;
    kana.clear();
    forEachMorpheme(word, [&](const mrph_t& m) {
        byteStarts.push_back(kana.size());
        int stemLen = -1, yomiLen = -1;
        const char* text = nullptr;
        // A word without a dictionary pronunciation is read as it is written.
        if (!mrph_pron(m, stemLen, yomiLen, text) || yomiLen < 0) {
            kana.append(m.keyword, static_cast<size_t>(m.length));
            return;
        }
        extract_yomi1(pron, text);
        kana += pron;
        // For an inflected word the dictionary holds only the stem; the ending comes from its
        // conjugation form. Type 0 means not inflected.
        if (m.inf_type != 0 && stemLen >= 0)
            kana += form(m.inf_type, m.inf_form).pron;
    });
    std::wstring text;
    lits->convert_sjis_to_unicode(kana, text);
    // Where each morpheme after the first begins, in characters of the text (the lead bytes of
    // two-byte characters as the conversion reads them).
    const auto* k = reinterpret_cast<const unsigned char*>(kana.data());
    size_t chars = 0, next = 0;
    // Translates byte offsets into character offsets. With two morphemes of 4 and 2 bytes, all
    // two-byte characters, byteStarts is 0 and 4 and wordStarts becomes 2. The loop includes the
    // end of the text so that starts lying there are handled too.
    for (size_t i = 0; i <= kana.size(); ++i) {
        while (next < byteStarts.size() && byteStarts[next] <= i) {
            // A morpheme with no kana starts where the next one does, and the test against the
            // last entry keeps that offset from being listed twice.
            if (byteStarts[next] == i && chars > 0 &&
                (wordStarts.empty() || wordStarts.back() != chars))
                wordStarts.push_back(chars);
            ++next;
        }
        if (i == kana.size())
            break;
        if (((k[i] >= 0x80 && k[i] <= 0x9F) || k[i] >= 0xE0) && i + 1 < kana.size())
            ++i;
        ++chars;
    }
    return text;
}

// Part-of-speech names are compared, not indices, so the test works with whatever numbering a
// dictionary uses. The entry has to lie at depth 2, directly under the noun entry that path[0]
// names.
bool chaSenCpp::isNumberPos(int pos) const {
    // 名詞-数 (Shift-JIS names).
    static const std::string noun = "\x96\xbc\x8e\x8c", number = "\x90\x94";
    if (pos <= 0 || static_cast<size_t>(pos) >= Hinsi.size())
        return false;
    const _hinsi_t& h = Hinsi[static_cast<size_t>(pos)];
    if (h.depth != 2 || h.name != number || h.path.empty() || h.path[0] <= 0 ||
        static_cast<size_t>(h.path[0]) >= Hinsi.size())
        return false;
    return Hinsi[static_cast<size_t>(h.path[0])].name == noun;
}

// Fills out from the front and returns how many entries are valid. The vector only grows, so that
// its strings keep their memory; entries beyond the count are left over from earlier words and
// must not be read.
size_t chaSenCpp::readMorphemes(const std::wstring& word, std::vector<MorphemeReading>& out) {
    std::string& bytes = kanaScratch;
    std::string& pron = pronScratch;
    size_t count = 0;
    forEachMorpheme(word, [&](const mrph_t& m) {
        if (count == out.size())
            out.emplace_back();
        MorphemeReading& r = out[count++];
        // The entry may hold an earlier word, and the conversions append, so it has to be emptied
        // first.
        r.surface.clear();
        r.kana.clear();
        r.number = false;
        bytes.assign(m.keyword, static_cast<size_t>(m.length));
        lits->convert_sjis_to_unicode(bytes, r.surface);
        int stemLen = -1, yomiLen = -1;
        const char* text = nullptr;
        // Without a pronunciation the written form stands in as kana, and number stays false.
        if (!mrph_pron(m, stemLen, yomiLen, text) || yomiLen < 0) {
            r.kana = r.surface;
            return;
        }
        extract_yomi1(pron, text);
        if (m.inf_type != 0 && stemLen >= 0)
            pron += form(m.inf_type, m.inf_form).pron;
        lits->convert_sjis_to_unicode(pron, r.kana);
        r.number = isNumberPos(m.posid);
    });
    return count;
}

void chaSenCpp::procChasen(const std::wstring& word, Syllables& syllables, std::vector<int>& list) {
    list.clear();
    readJapanese(word, syllables, false);
}

// Reads a word by morphemes: kana are collected in run and read together by flush, while kanji
// numbers go through procDigits. afterNumber tells that digits stand right before the word, so its
// first morpheme may be their counter.
void chaSenCpp::readJapanese(const std::wstring& word, Syllables& syllables, bool afterNumber) {
    std::vector<MorphemeReading>& ms = morphemeScratch;
    const size_t n = readMorphemes(word, ms);
    if (afterNumber && n > 0)
        takeCounterReading(ms[0].surface, ms[0].kana);
    // The caller's list may already hold syllables, so only those beyond this point belong to the
    // word.
    const size_t first = syllables.size();
    std::wstring& run = kanaRunScratch;
    std::vector<size_t>& starts = startScratch;
    std::vector<int> separators;
    run.clear();
    starts.clear();
    // Kana of consecutive morphemes are read together, so that a doubled consonant reaches the
    // next morpheme; vowels lengthen within one morpheme's pronunciation only (して+いる,
    // も+うつくしい).
    auto add = [&](const std::wstring& kana) {
        // A start is noted for every morpheme but the word's first. After a number the run is
        // empty, but the word already has syllables, so offset 0 is noted as well.
        if ((!run.empty() || syllables.size() > first) &&
            (starts.empty() || starts.back() != run.size()))
            starts.push_back(run.size());
        run += kana;
    };
    auto flush = [&] {
        if (!run.empty())
            procKana(run, syllables, separators, true, &starts);
        run.clear();
        starts.clear();
    };
    for (size_t i = 0; i < n;) {
        // A number in kanji numerals (三百, 二千五十) reads as the same number in digits, with
        // the same sound changes, and so does a counter after it.
        size_t j = i;
        std::wstring numerals;
        // Takes in all neighbouring number morphemes, since the analyser may split 二千五十 into
        // several.
        while (j < n && ms[j].number && !ms[j].surface.empty() &&
               std::all_of(ms[j].surface.begin(), ms[j].surface.end(), isKanjiNumeral))
            numerals += ms[j++].surface;
        const std::string digits = j > i ? kanjiNumberDigits(numerals) : std::string();
        if (digits.empty()) {
            // Not a number that can be read as digits: the whole group goes to the kana run. With
            // j equal to i this is a single ordinary morpheme, and the first step makes sure that
            // i moves on.
            for (add(ms[i].kana), ++i; i < j; ++i)
                add(ms[i].kana);
            continue;
        }
        // The kana before the number have to be out first, or the syllables would come in the
        // wrong order.
        flush();
        const size_t numberStart = syllables.size();
        const std::wstring number(digits.begin(), digits.end());
        procDigits(number, syllables, true);
        i = j;
        if (i < n && !ms[i].surface.empty() && counterRule(static_cast<int>(ms[i].surface[0]))) {
            takeCounterReading(ms[i].surface, ms[i].kana);
            // The counter is read into a list of its own so that its first consonant can change
            // before it joins the number. For 三百本 the number 300 ends in a hundred: びゃく loses its
            // く and closes with p, and ほん becomes ぽん.
            Syllables counter;
            procKana(ms[i].kana, counter, separators, true);
            applyCounterChange(number, static_cast<int>(ms[i].surface[0]), syllables, numberStart,
                               counter);
            for (PhonemeSyllable& s : counter)
                syllables.push_back(std::move(s));
            ++i;
        }
    }
    flush();
}

// Reads digits as a number with places, or, when asNumber is false, without any places, as after a
// decimal point. For 305 the 3 gives "san bja kM", the 0 nothing and the 5 "go".
void chaSenCpp::procDigits(const std::wstring& digits, Syllables& syllables, bool asNumber) {
    const int n = static_cast<int>(digits.size());
    bool allZero = true, groupNonZero = false;
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>(digits[static_cast<size_t>(i)]);
        const int d = c >= 0xFF10 ? c - 0xFF10 : c - '0';
        const int place = asNumber ? n - 1 - i : 0;
        // Place within a group of four: 0 units, 1 tens, 2 hundreds, 3 thousands.
        const int m = place % 4;
        allZero = allZero && d == 0;
        // Hundreds and thousands change their sound after some digits (さんびゃく, ろっぴゃく,
        // はっぴゃく, さんぜん, はっせん, いっせんまん).
        const char* digitWord = digitWords[d];
        const char* placeWord = m == 1 ? "dZMM" : (m == 2 ? "hja kM" : "sen");
        if (m == 2 && d == 3) {
            placeWord = "bja kM";
        } else if (m == 2 && (d == 6 || d == 8)) {
            digitWord = d == 6 ? "4op" : "hap";
            placeWord = "pja kM";
        } else if (m == 3 && d == 3) {
            placeWord = "zen";
        } else if (m == 3 && d == 8) {
            digitWord = "has";
        } else if (m == 3 && d == 1 && place > 3) {
            digitWord = "is";
        }
        // A one is spoken only in the units of a group, so 11 is "dZMM i tSi", or before a
        // thousand in a higher group, where 10000000 starts with "is sen". Leading zeros of a
        // number are spoken, zeros after another digit are not.
        if ((d == 0 && allZero && asNumber) || (d == 1 && m == 0) || d >= 2 ||
            (m == 3 && d == 1 && place > 3))
            AppendPhonemeString(digitWord, syllables);
        if (d != 0 && m != 0)
            AppendPhonemeString(placeWord, syllables);
        // The group's name follows its last digit, but only if the group had a digit other than
        // zero: 300050000 says both "o kM" and "man", while 300000005 leaves "man" out.
        if (m == 0 && place > 0 && (d != 0 || groupNonZero))
            AppendPhonemeString(powerWords[place / 4 < 6 ? place / 4 : 6], syllables);
        if (m != 0)
            groupNonZero = groupNonZero || d != 0;
        else
            groupNonZero = false;
    }
}

void chaSenCpp::procPunctuation(const std::wstring& word, Syllables& syllables) {
    for (wchar_t c : word)
        if (const char* text = symbolWord(static_cast<int>(c)))
            AppendPhonemeString(text, syllables);
}

// Adapts the counter's first consonant and the number's last syllable in place. True only if the
// number lost a whole syllable, which tells parseLine to drop that syllable's range as well.
bool chaSenCpp::applyCounterChange(const std::wstring& digits, int counter, Syllables& number,
                                   size_t numberStart, Syllables& word) {
    const CounterChange* rule = counterRule(counter);
    if (rule == nullptr || word.empty() || word[0].empty())
        return false;
    // Only a reading of the counter's own row changes (分 as ふん or ぶん, not as わけ).
    static const std::pair<const char*, int> rows[] = {{"h", 0}, {"f", 0}, {"b", 0}, {"p", 0},
                                                       {"k", 1}, {"g", 1}, {"s", 2}, {"z", 2}};
    int row = -1, plainRow = -1;
    // Finds the row of the consonant the word starts with and the row the counter belongs to; a
    // changed consonant such as b or p counts as the same row as h and f.
    for (const auto& [consonant, r] : rows) {
        if (word[0][0].code == makePhonemeCode(consonant))
            row = r;
        if (std::strcmp(rule->plain, consonant) == 0)
            plainRow = r;
    }
    if (row < 0 || row != plainRow)
        return false;
    const int ending = numberEnding(digits);
    // "Qp" means a doubled consonant p, "Q" alone a doubled plain consonant, and "b" a mere
    // replacement.
    const std::string change = ending >= 0 ? rule->byEnding[ending] : "";
    const bool geminate = !change.empty() && change[0] == 'Q';
    const std::string consonant = geminate ? change.substr(1) : change;
    // Without a change the plain consonant is set, so 分 after 2 starts with f even if its reading
    // came with b.
    word[0][0].code = makePhonemeCode(consonant.empty() ? rule->plain : consonant.c_str());
    // A doubled consonant needs a syllable of this number to close; those before numberStart
    // belong to other text.
    if (!geminate || number.size() <= numberStart)
        return false;
    // いち, ろく, はち, ひゃく lose their last mora; じゅう its long vowel.
    bool merged = false;
    // After tens the number keeps its syllable and loses only a phoneme, so the count of syllables
    // stays the same.
    if (ending == 5) {
        if (number.back().size() >= 2)
            number.back().pop_back();
    } else if (number.size() >= numberStart + 2) {
        number.pop_back();
        merged = true;
    } else {
        return false;
    }
    // The doubled consonant closes the number's last syllable. For 1 and 本, "i tSi" loses "tSi",
    // the "i" gets p, and the counter starts with p as well: いっぽん.
    number.back().push_back(word[0][0]);
    return merged;
}

// Moves a word's syllables to the line and records for each the characters it came from. ranges
// and the line's new syllables have to stay in step, one range per syllable, because parseLine
// pairs them by index.
void chaSenCpp::mergeWordSyllablesSeparators(Syllables& word, Syllables& line, int wordLength,
                                             JpDictMergeState& s,
                                             const std::vector<int>* separators) {
    // Separators are used only if there is one between every two syllables. A word of 6 characters
    // at position 10 with separators 2 and 4 gives 10-12, 12-14 and 14-16; otherwise each syllable
    // gets the whole word.
    const bool split = separators != nullptr && separators->size() + 1 == word.size();
    for (size_t i = 0; i < word.size(); ++i) {
        JpDictSylHighlight r{s.position, s.position + wordLength};
        if (split) {
            r.start = s.position + (i == 0 ? 0 : (*separators)[i - 1]);
            r.end = s.position + (i + 1 == word.size() ? wordLength : (*separators)[i]);
        }
        s.ranges.push_back(r);
        line.push_back(std::move(word[i]));
    }
    s.position += wordLength;
}

void chaSenCpp::mergeWordSyllables(Syllables& word, Syllables& line, int wordLength,
                                   JpDictMergeState& s) {
    mergeWordSyllablesSeparators(word, line, wordLength, s, nullptr);
}

// Lowers the counts so that they add up to no more than the limit: 100, 40, 5 become 100, 27, 0.
// Counts before from belong to earlier lines and are left alone.
void chaSenCpp::trimWordNbSyllables(std::vector<int>* counts, size_t from) {
    if (counts == nullptr)
        return;
    int sum = 0;
    for (size_t i = from; i < counts->size(); ++i) {
        int& c = (*counts)[i];
        if (sum + c > kMaxLineSyllables)
            c = kMaxLineSyllables - sum;
        sum += c;
    }
}

// Appends the line's syllables, one count per blank-separated word if counts is given, and the
// source range of each syllable if positions is given. state.position has to advance by the length
// of every word, silent ones included, or all later ranges would be shifted.
bool chaSenCpp::parseLine(const char* line, PhonemeSyllables& syllables, std::vector<int>* counts,
                          LineSyllableInfo* positions) {
    std::vector<std::wstring> words;
    splitWordsFromUtf8(line, words);
    // The lists may hold earlier lines, so limits and ranges are reckoned from here.
    const size_t base = syllables.size();
    const size_t countsFrom = counts != nullptr ? counts->size() : 0;
    size_t last = base;
    JpDictMergeState state;
    // Closes a word: its count is what has been added since the last one, possibly 0.
    auto wordCount = [&]() {
        if (counts != nullptr)
            counts->push_back(static_cast<int>(syllables.size() - last));
        last = syllables.size();
    };
    // Gives 0 beyond the last word, so looking ahead needs no test of its own.
    auto firstOf = [&](size_t k) -> int {
        return k < words.size() && !words[k].empty() ? static_cast<int>(words[k][0]) : 0;
    };

    for (size_t k = 0; k < words.size(); ++k) {
        const std::wstring& w = words[k];
        if (w.empty())
            continue;
        const int f = static_cast<int>(w[0]);
        const int length = static_cast<int>(w.size());
        Syllables ws;
        if (f == '[') {
            size_t from = 0;
            for (;;) {
                const size_t blank = w.find(L' ', from);
                const size_t to = blank == std::wstring::npos ? w.size() : blank;
                procXSampa(w, from, to, ws);
                mergeWordSyllables(ws, syllables, static_cast<int>(to - from), state);
                ws.clear();
                if (blank == std::wstring::npos)
                    break;
                // A blank inside brackets also ends a word and takes up one position. The piece
                // after the last blank is counted later, by the next blank or at the end of the
                // line.
                wordCount();
                state.position += 1;
                from = blank + 1;
            }
        } else if (isJapaneseChar(f)) {
            // A counter after digits takes its counter reading; its sound changes, not after a
            // decimal point (3.5杯).
            const bool afterNumber = k > 0 && isDigitChar(firstOf(k - 1));
            readJapanese(w, ws, afterNumber);
            // When the change takes a syllable from the number, its range, the last one recorded,
            // has to go too.
            if (afterNumber && !(k > 1 && (firstOf(k - 2) == '.' || firstOf(k - 2) == 0x3002)) &&
                applyCounterChange(words[k - 1], f, syllables, base, ws))
                state.ranges.pop_back();
            mergeWordSyllables(ws, syllables, length, state);
        } else if (isRomaji(f)) {
            std::vector<int> separators;
            procRomaji(w, ws, separators);
            mergeWordSyllablesSeparators(ws, syllables, length, state, &separators);
        } else if (f == '-') {
            // A minus sign is spoken only right before a digit; elsewhere it is silent and just
            // takes up its position.
            if (isAsciiDigit(firstOf(k + 1))) {
                procPunctuation(w, ws);
                mergeWordSyllables(ws, syllables, length, state);
            } else {
                state.position += length;
            }
        } else if (isDigitChar(f)) {
            // Digits after a point are read one by one, without places.
            const int previous = k > 0 ? firstOf(k - 1) : 0;
            procDigits(w, ws, !(previous == '.' || previous == 0x3002));
            mergeWordSyllables(ws, syllables, length, state);
        } else if (f == 0x2026 || f == '+' || f == '=' || f == '%' || f == '$' || f == 0x20AC ||
                   f == 0xA5) {
            // The ellipsis and the equals sign have no reading, so for them only the position
            // moves.
            procPunctuation(w, ws);
            mergeWordSyllables(ws, syllables, length, state);
        } else if (f == ' ') {
            wordCount();
            state.position += length;
        } else if (f == '.' || f == 0x3002) {
            if (isAsciiDigit(firstOf(k + 1))) {
                procPunctuation(w, ws);
                mergeWordSyllables(ws, syllables, length, state);
            } else if (syllables.size() > base) {
                // A pause joins the last syllable and adds none, so no range is recorded. At the
                // start of a line there is nothing to join, and the pause becomes a syllable of
                // its own.
                syllables.back().push_back(phoneme_t(makePhonemeCode("#")));
                state.position += length;
            } else {
                ws.emplace_back(1, phoneme_t(makePhonemeCode("#")));
                mergeWordSyllables(ws, syllables, length, state);
            }
        } else {
            state.position += length; // "'", commas and anything without a reading
        }
    }
    // A final blank has already closed the last word, and counting again would add a 0.
    if (counts != nullptr && !words.empty() && words.back() != L" ")
        wordCount();

    if (syllables.size() - base > static_cast<size_t>(kMaxLineSyllables)) {
        syllables.resize(base + kMaxLineSyllables);
        // Without this the counts would add up to more syllables than are left.
        trimWordNbSyllables(counts, countsFrom);
    }
    if (positions != nullptr) {
        // All entries are written: those beyond the last syllable get the whole line as their
        // range, so nothing old remains in them.
        for (int k = 0; k < kMaxLineSyllables; ++k) {
            if (static_cast<size_t>(k) < state.ranges.size() &&
                static_cast<size_t>(k) < syllables.size() - base) {
                positions->start[k] =
                    static_cast<int16_t>(state.ranges[static_cast<size_t>(k)].start);
                positions->end[k] = static_cast<int16_t>(state.ranges[static_cast<size_t>(k)].end);
            } else {
                positions->start[k] = 0;
                positions->end[k] = static_cast<int16_t>(state.position);
            }
        }
    }
    return true;
}

} // namespace zelvar
