// The Japanese dictionary reader: a morphological analyser over a compiled ChaSen-format
// dictionary (part-of-speech tree, conjugation forms, connection table and matrix, a double-array
// trie with its record and text images, all in Shift-JIS), followed by kana and romaji to
// phonemes. Its dictionary images are mapped read-only; its lattice is large: create it on the
// heap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonetics/dict_reader.h"
#include "phonetics/ja/cha_grammar_reader.h"
#include "phonetics/ja/cha_literals.h"

namespace zelvar {

struct _hinsi_t {
    std::vector<int16_t> path; // indices from the first level down to this entry, then 0
    std::vector<int16_t> daughters;
    std::string name; // Shift-JIS
    uint8_t depth = 0;
    uint8_t composite = 0;
    uint8_t cost = 0;
};

struct _ktype {
    std::string name;
    int16_t basic = 0; // index of the base form, from 1
};

struct _kform {
    std::string name, ending, yomi, pron;
};

struct _rensetu_pair {
    int16_t state = 0;
    int16_t column = 0;
    int16_t hinsi = 0;
    uint8_t type = 0;
    uint8_t form = 0;
    std::string_view goi; // empty for "*"; its text is the reader's
};

struct _connect_rule_t {
    uint16_t next = 0;
    uint16_t cost = 0; // 0: the default connection cost; else the cost + 1
};
static_assert(sizeof(_connect_rule_t) == 4);

struct _undef_info {
    int32_t cost = 0;
    int32_t cost_step = 0;
    int32_t con_tbl = -1;
    int32_t hinsi = 0;
};

// A whole file mapped read-only (shared with every other reader of it, read from disk only
// where touched); an empty file maps to an empty image.
class MappedImage {
public:
    MappedImage() = default;
    ~MappedImage();
    MappedImage(MappedImage&& other) noexcept;
    MappedImage& operator=(MappedImage&& other) noexcept;
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    // False when the path is not a regular file that can be read and mapped. populate: the
    // whole file is about to be read (its pages are mapped at once instead of fault by fault).
    // edge: that many bytes at each end are also read into copies, for checks that should not
    // bring the image's pages in (the whole file when it is shorter).
    bool map(const std::string& path, bool populate, size_t edge = 0);
    const char* data() const { return bytes; }
    // The copies of the first and last bytes (the same bytes as the image's).
    const std::string& head() const { return headBytes; }
    const std::string& tail() const { return tailBytes; }
    char operator[](size_t at) const { return bytes[at]; }
    size_t size() const { return length; }
    bool empty() const { return length == 0; }

private:
    void release();
    const char* bytes = nullptr;
    size_t length = 0;
    std::string headBytes, tailBytes;
};

// One compiled dictionary, read in place: a double-array trie (units of int32 base, uint32
// check) whose values are .lex offsets of record blocks, each record pointing at its texts in
// the .dat image. Open checks the structure only (sizes, the root, the ends of the images); every
// lookup is bounded, and each record is checked before it is used.
struct darts_t {
    MappedImage da_image, lex, dat;
    size_t units = 0; // trie units (0: an empty trie)
    // A record's four texts end inside the .dat image exactly when its header ends at or
    // before this offset (the fourth NUL from the image's end).
    size_t textsEnd = 0;
};

// Compiled record layouts (little-endian, as read from the .lex and .dat images).
inline constexpr int kLexHeaderSize = 4; // int16 key length, int16 record count
inline constexpr int kLexRecordSize =
    12; // u16 pos, u8 ctype, u8 cform, u16 weight, i16 row, i32 dat
inline constexpr int kDatHeaderSize = 16; // i16 stem, 3 x i16 text lengths, 4 spare, i32 compound
inline constexpr int kMaxTypes = 256;     // the form table holds 256 types of 128 forms
inline constexpr int kMaxForms = 128;

struct mrph_t {
    uint16_t posid = 0;
    uint8_t inf_type = 0;
    uint8_t inf_form = 0;
    uint16_t weight = 1;
    int16_t con_tbl = 0;
    int32_t dat_index = 0;
    const char* keyword = ""; // first byte in the lattice text
    int16_t length = 0;
    uint8_t is_undef = 0; // kind index + 1 for an unknown word
    const darts_t* darts = nullptr;
};

struct path_t {
    uint32_t mrph_p = 0;
    int16_t state = 0;
    int16_t start = 0;
    int16_t end = 0;
    int32_t cost = 0;
    std::vector<int> path; // only {-1} at the start node
    int32_t best_path = 0;
};

// Text of one analysis. Lyric words longer than the buffer are analysed in pieces of at most
// kTextSize bytes, so neither the buffer nor the int16 positions can overflow.
struct _cha_lat_t {
    static constexpr int kTextSize = 8192;
    char text[kTextSize];
    int32_t end = 0;
    int32_t len = 0;
    int32_t cursor = 0;
    int32_t head_path = 1;
    std::vector<int> candidates; // paths ending at the cursor (grows; never cut at 255)
};

// Connection state met while connecting one morpheme; only the cheapest path survives.
struct _path_cost_t {
    int32_t min_cost = 0;
    int16_t state = 0;
    int32_t best = -1;
};

struct _cha_seg_t {
    const char* text = nullptr;
    int32_t len = 0;
    // Run length in bytes at each position that starts a character-type run, 0 elsewhere. Two
    // bytes each: a run of 64 katakana or more is 128 bytes and would not fit in one.
    int16_t runLengths[_cha_lat_t::kTextSize];
    int kind = 0;
};

// Character classes of Shift-JIS text.
struct chasen_tok_t {
    enum {
        SPACE = 1,
        LONG_VOWEL = 2,
        KATAKANA = 3,
        SMALL_KATAKANA = 4,
        FULL_ALPHA = 5,
        ALPHA = 6,
        OTHER = 7
    };
    static int sjis_mblen(const unsigned char* s, int len);
    static int mblen(const unsigned char* s, int len) { return sjis_mblen(s, len); }
    static int ja_sjis_char_type(const unsigned char* s, int len);
    static int get_char_type(const unsigned char* s, int len) { return ja_sjis_char_type(s, len); }
    // Merges a class into runs; previous holds the class of the run so far.
    static int ja_char_type_parse(int type, int& previous);
    static int char_type_parse(int type, int& previous) {
        return ja_char_type_parse(type, previous);
    }
    static bool is_space(const unsigned char* s, int len) {
        return ja_sjis_char_type(s, len) == SPACE;
    }
};

// Decoded .dat record of one morpheme.
struct mrph_data_t {
    int stem_len = -1;
    int yomi_len = -1;
    int pron_len = -1;
    int base_len = -1;
    std::string yomi, pron, base, info;
    int32_t compound = 0;
};

class chaSenCpp : public DictReader {
public:
    using Syllables = PhonemeSyllables;

    chaSenCpp();
    ~chaSenCpp() override;
    bool open(const std::string& path) override;
    bool parseLine(const char* line, PhonemeSyllables& syllables,
                   std::vector<int>* wordSyllableCounts, LineSyllableInfo* positions) override;

    // Why the last open failed (empty after a successful one).
    const std::string& openError() const { return error; }

    // Tables, read-only after open.
    const std::vector<_hinsi_t>& hinsi() const { return Hinsi; }
    const std::vector<_ktype>& types() const { return Type; }
    const _kform& form(int type, int form) const {
        static const _kform none;
        if (type < 0 || static_cast<size_t>(type) >= Form.size() || form < 0 ||
            static_cast<size_t>(form) >= Form[static_cast<size_t>(type)].size())
            return none;
        return Form[static_cast<size_t>(type)][static_cast<size_t>(form)];
    }
    const std::vector<_rensetu_pair>& table() const { return Rensetu; }
    // The connection cell of a state (matrix row) and column, both inside the matrix.
    _connect_rule_t matrixCell(int state, int column) const {
        const size_t word =
            static_cast<size_t>(state) * matrixWords + static_cast<size_t>(column) / 64;
        const uint64_t bits = matrixBits[word];
        const unsigned bit = static_cast<unsigned>(column) % 64;
        if (((bits >> bit) & 1) == 0)
            return _connect_rule_t{};
        const uint64_t before = bits & ((uint64_t{1} << bit) - 1);
        return matrixCells[matrixRank[word] + static_cast<uint32_t>(__builtin_popcountll(before))];
    }
    int matrixColumns() const { return matrixCols; }
    int matrixRows() const { return matrixRowCount; }
    const std::vector<_undef_info>& unknownKinds() const { return Undef; }
    int defaultConnectionCost() const { return defConnCost; }
    const chaLiterals& literals() const { return *lits; }

    // Analysis of one Shift-JIS word (at most _cha_lat_t::kTextSize bytes): the morphemes of
    // the best path, first to last.
    std::vector<const mrph_t*> analyse(const std::string& sjis);
    // The same in place: the list lives until the next analysis.
    const std::vector<const mrph_t*>& analyse(const char* sjis, size_t size);
    // Every morpheme the last analysis registered (start and end nodes included).
    const std::vector<mrph_t>& morphemes() const { return mrphs; }
    const std::vector<path_t>& pathNodes() const { return paths; }
    // The kana pronunciation of a Japanese word: the analysed morphemes' pronunciations with
    // their conjugation endings, unknown words by their own text.
    std::wstring reading(const std::wstring& word);
    // The same, with the character index in the result where each further morpheme begins.
    std::wstring reading(const std::wstring& word, std::vector<size_t>& wordStarts);
    bool get_mrph_data(const mrph_t& m, mrph_data_t& data) const;
    // The stem and reading lengths and the pronunciation text of a dictionary morpheme, read in
    // place; false for a morpheme without dictionary.
    bool mrph_pron(const mrph_t& m, int& stemLen, int& yomiLen, const char*& pron) const;
    static void extract_yomi1(std::string& dst, const char* src);

    // Kana and romaji to syllables.
    // With wordStarts (ascending character indices), a kana that begins a word never lengthens
    // the vowel before it.
    int procKana(const std::wstring& text, Syllables& syllables, std::vector<int>& separators,
                 bool katakanaRules, const std::vector<size_t>* wordStarts = nullptr);
    void getHiragana(int kana, Syllables& syllables, bool geminate, bool longVowels);
    int procRomaji(const std::wstring& word, Syllables& syllables, std::vector<int>& separators);
    void splitSyllableForVowel(Syllables& syllables);
    static int normalizeRomaji(int c);

    // Front end.
    static void splitWordsFromUtf8(const char* line, std::vector<std::wstring>& words);
    static int grabUtf8(const char*& cursor);
    static bool isJapaneseChar(int c);
    static bool isRomaji(int c);
    void procXSampa(const std::wstring& word, unsigned long start, unsigned long end,
                    Syllables& syllables);
    void procChasen(const std::wstring& word, Syllables& syllables, std::vector<int>& list);
    void procDigits(const std::wstring& digits, Syllables& syllables, bool asNumber);
    void procPunctuation(const std::wstring& word, Syllables& syllables);

private:
    struct JpDictSylHighlight {
        int32_t start, end;
    };
    struct JpDictMergeState {
        std::vector<JpDictSylHighlight> ranges;
        int32_t position = 0;
    };
    void mergeWordSyllables(Syllables& word, Syllables& line, int wordLength, JpDictMergeState& s);
    void mergeWordSyllablesSeparators(Syllables& word, Syllables& line, int wordLength,
                                      JpDictMergeState& s, const std::vector<int>* separators);
    static void trimWordNbSyllables(std::vector<int>* counts, size_t from);
    // A counter after a number: its first consonant and the number's last mora as spoken
    // (3分 さんぷん, 1本 いっぽん). The number's syllables are those of `number` from
    // numberStart; true when its last syllable was merged into the one before.
    static bool applyCounterChange(const std::wstring& digits, int counter, Syllables& number,
                                   size_t numberStart, Syllables& word);

    // One morpheme of an analysed word: its text, its kana reading, and whether the dictionary
    // files it as a number (名詞-数).
    struct MorphemeReading {
        std::wstring surface, kana;
        bool number = false;
    };
    // The morphemes of a word, first to last, in the first entries of out (which keeps its
    // strings for the next call); returns how many.
    size_t readMorphemes(const std::wstring& word, std::vector<MorphemeReading>& out);
    // Analyses a word (in pieces when it is longer than the lattice text) and calls visit with
    // each morpheme of the best paths, first to last, while it is valid.
    template <class Visit> void forEachMorpheme(const std::wstring& word, Visit&& visit);
    bool isNumberPos(int pos) const;
    // procChasen's reading; afterNumber: the word follows a number written in digits.
    void readJapanese(const std::wstring& word, Syllables& syllables, bool afterNumber);

    // Loading.
    bool fail(const std::string& why);
    bool cha_read_class(FILE* f);
    bool make_hinsi(int cell, int parent);
    void cha_fake_read_rcfile();
    int findHinsiByPath(const std::string& names) const;
    bool read_type_form(FILE* f);
    bool cha_read_table(FILE* f);
    bool cha_read_matrix(FILE* f);
    bool cha_read_dadic(const std::string& path);
    bool validateDictionary(darts_t& d);
    bool validateTables();
    int cha_check_table_for_undef(int pos) const;

    // Analysis.
    int cha_tok_parse(const char* text, int16_t* runLengths, int length, int* annotation);
    void cha_parse_bos(_cha_lat_t& lat);
    void cha_parse_segment(_cha_lat_t& lat, _cha_seg_t& seg);
    void cha_parse_eos(_cha_lat_t& lat);
    void collect_mrphs_for_pos(_cha_lat_t& lat);
    void lookup_dic(_cha_lat_t& lat, const char* text, int len);
    size_t prefixSearch(const darts_t& d, const char* key, size_t len);
    void register_mrphs(_cha_lat_t& lat, const darts_t& d, const char* text, int remaining,
                        int32_t lexOffset);
    void set_unknownword(_cha_lat_t& lat, const char* text, int runLength, size_t head);
    void register_bos_eos();
    void check_connect(_cha_lat_t& lat, int m);
    int classify_path(int row);
    bool cha_check_automaton(int state, int row, int defCost, int& cost, int& next) const;

    // Members in the order the reader keeps them.
    chasen_tok_t tok;
    std::unique_ptr<_cha_lat_t> lat;
    std::vector<mrph_t> mrphs;
    std::vector<path_t> paths;
    std::vector<darts_t> dics;
    int32_t undefCount = 0;
    int32_t costWidth = -1;
    int32_t connWeight = 1;
    int32_t defConnCost = 0;
    uint32_t mrphWeight = 1;
    std::vector<_rensetu_pair> Rensetu;
    std::vector<char> tableWords; // the words of table.cha's rows, never moved once read
    // The matrix holds mostly default cells (next 0, default cost): per row, a bit for each
    // column whose cell is not, the count of such cells before each word of bits, and those
    // cells in row order.
    std::vector<uint64_t> matrixBits;
    std::vector<uint32_t> matrixRank;
    std::vector<_connect_rule_t> matrixCells;
    size_t matrixWords = 0; // words of bits per row
    int32_t matrixCols = 0;
    int32_t matrixRowCount = 0;
    std::vector<_hinsi_t> Hinsi;
    std::vector<_undef_info> Undef;
    std::vector<_ktype> Type;
    std::vector<std::vector<_kform>> Form; // per type, its forms from 1
    chaCppGrammarReader grammar;
    std::unique_ptr<chaLiterals> lits;

    bool ready = false; // the last open succeeded

    // Scratch reused by every analysis.
    std::unique_ptr<_cha_seg_t> seg;
    std::vector<_path_cost_t> groups;
    struct Candidate {
        int32_t path;
        int16_t state;
        int32_t cost;
    };
    std::vector<Candidate> candidateInfo; // the lattice's candidates, with their state and cost
    std::vector<const mrph_t*> best;
    std::string sjisScratch, kanaScratch, pronScratch;
    std::vector<size_t> startScratch;
    std::vector<MorphemeReading> morphemeScratch;
    std::wstring kanaRunScratch;
    std::vector<int16_t> rowState, rowColumn; // the table's two columns the analysis reads
    std::vector<uint32_t> groupStamp;         // per connection state
    std::vector<int32_t> groupOfState;
    uint32_t stamp = 0;
    std::vector<int> prefixResults;
    std::string error;
};

} // namespace zelvar
