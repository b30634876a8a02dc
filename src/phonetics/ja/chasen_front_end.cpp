// The Japanese reader's line front end: cuts a UTF-8 lyric line into words by character class
// and reads each word by its kind (Japanese text through the analyser, romaji, digits, a few
// symbols, pauses, bracketed phonetic text).
#include <cstring>

#include "phonetics/ja/chasen_reader.h"

namespace zelvar {
namespace {

constexpr int kMaxLineSyllables = 127;

const char* const digitWords[10] = {"ze 4o", "i tSi", "ni",    "san",    "jon",
                                    "go",    "4o kM", "na na", "ha tSi", "kjMM"};
const char* const powerWords[7] = {"",         "man",        "jo kM",    "tSoo",
                                   "man tSoo", "jo kM tSoo", "tSoo tSoo"};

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

bool isDigitChar(int c) {
    return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19);
}
bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}

} // namespace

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
        if ((s[i] & 0xC0) != 0x80) {
            ++cursor;
            return static_cast<int>(c);
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    cursor += extra + 1;
    return static_cast<int>(value & 0x7FFFFFFF);
}

bool chaSenCpp::isJapaneseChar(int c) {
    return (c >= 0x3000 && c <= 0x30FF && c != 0x3002) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0x4E00 && c <= 0x9FAF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool chaSenCpp::isRomaji(int c) {
    return normalizeRomaji(c) != 0;
}

void chaSenCpp::splitWordsFromUtf8(const char* line, std::vector<std::wstring>& words) {
    if (line == nullptr)
        return;
    const char* cursor = line;
    int c = grabUtf8(cursor);
    while (c != 0) {
        std::wstring word;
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
            while (c > 0xFFFF) {
                word += static_cast<wchar_t>(0xFFFF);
                c = grabUtf8(cursor);
            }
        } else {
            word += static_cast<wchar_t>(c);
            c = grabUtf8(cursor);
        }
        words.push_back(std::move(word));
    }
}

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
    std::string& sjis = sjisScratch;
    std::string& kana = kanaScratch;
    std::string& pron = pronScratch;
    sjis.clear();
    kana.clear();
    lits->convert_unicode_to_sjis(word, sjis);

    // A word longer than the lattice text is analysed in pieces cut between characters.
    size_t from = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sjis.data());
    while (from < sjis.size()) {
        size_t to = from;
        while (to < sjis.size()) {
            const int left = static_cast<int>(sjis.size() - to > 2 ? 2 : sjis.size() - to);
            const auto n = static_cast<size_t>(chasen_tok_t::sjis_mblen(bytes + to, left));
            if (to + n - from > static_cast<size_t>(_cha_lat_t::kTextSize))
                break;
            to += n;
        }
        for (const mrph_t* m : analyse(sjis.data() + from, to - from)) {
            int stemLen = -1, yomiLen = -1;
            const char* text = nullptr;
            if (!mrph_pron(*m, stemLen, yomiLen, text) || yomiLen < 0) {
                kana.append(m->keyword, static_cast<size_t>(m->length));
                continue;
            }
            extract_yomi1(pron, text);
            kana += pron;
            if (m->inf_type != 0 && stemLen >= 0)
                kana += form(m->inf_type, m->inf_form).pron;
        }
        from = to;
    }
    std::wstring text;
    lits->convert_sjis_to_unicode(kana, text);
    return text;
}

void chaSenCpp::procChasen(const std::wstring& word, Syllables& syllables, std::vector<int>& list) {
    list.clear();
    std::vector<int> separators;
    procKana(reading(word), syllables, separators, true);
}

void chaSenCpp::procDigits(const std::wstring& digits, Syllables& syllables, bool asNumber) {
    const int n = static_cast<int>(digits.size());
    bool allZero = true, groupNonZero = false;
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>(digits[static_cast<size_t>(i)]);
        const int d = c >= 0xFF10 ? c - 0xFF10 : c - '0';
        const int place = asNumber ? n - 1 - i : 0;
        const int m = place % 4;
        allZero = allZero && d == 0;
        if ((d == 0 && allZero && asNumber) || (d == 1 && m == 0) || d >= 2)
            AppendPhonemeString(digitWords[d], syllables);
        if (d != 0 && m != 0)
            AppendPhonemeString(m == 1 ? "dZMM" : (m == 2 ? "hja kM" : "sen"), syllables);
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

void chaSenCpp::mergeWordSyllablesSeparators(Syllables& word, Syllables& line, int wordLength,
                                             JpDictMergeState& s,
                                             const std::vector<int>* separators) {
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

bool chaSenCpp::parseLine(const char* line, PhonemeSyllables& syllables, std::vector<int>* counts,
                          LineSyllableInfo* positions) {
    std::vector<std::wstring> words;
    splitWordsFromUtf8(line, words);
    const size_t base = syllables.size();
    const size_t countsFrom = counts != nullptr ? counts->size() : 0;
    size_t last = base;
    JpDictMergeState state;
    auto wordCount = [&]() {
        if (counts != nullptr)
            counts->push_back(static_cast<int>(syllables.size() - last));
        last = syllables.size();
    };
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
                wordCount();
                state.position += 1;
                from = blank + 1;
            }
        } else if (isJapaneseChar(f)) {
            std::vector<int> list;
            procChasen(w, ws, list);
            mergeWordSyllables(ws, syllables, length, state);
        } else if (isRomaji(f)) {
            std::vector<int> separators;
            procRomaji(w, ws, separators);
            mergeWordSyllablesSeparators(ws, syllables, length, state, &separators);
        } else if (f == '-') {
            if (isAsciiDigit(firstOf(k + 1))) {
                procPunctuation(w, ws);
                mergeWordSyllables(ws, syllables, length, state);
            } else {
                state.position += length;
            }
        } else if (isDigitChar(f)) {
            const int previous = k > 0 ? firstOf(k - 1) : 0;
            procDigits(w, ws, !(previous == '.' || previous == 0x3002));
            mergeWordSyllables(ws, syllables, length, state);
        } else if (f == 0x2026 || f == '+' || f == '=' || f == '%' || f == '$' || f == 0x20AC ||
                   f == 0xA5) {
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
    if (counts != nullptr && !words.empty() && words.back() != L" ")
        wordCount();

    if (syllables.size() - base > static_cast<size_t>(kMaxLineSyllables)) {
        syllables.resize(base + kMaxLineSyllables);
        trimWordNbSyllables(counts, countsFrom);
    }
    if (positions != nullptr) {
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
