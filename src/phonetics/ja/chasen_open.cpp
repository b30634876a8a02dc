// Loading the dictionary set: grammar.cha, cforms.cha, table.cha and matrix.cha beside the
// compiled dictionary (.da trie, .lex records, .dat texts of the same stem). The tables are
// read and cross-checked whole (table rows, matrix cells and the states they lead to); the
// compiled dictionary is mapped and its structure checked, so a truncated file is refused at
// open, and the analysis bounds every trie unit, record and text it follows.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/path_utils.h"
#include "base/whole_file.h"
#include "phonetics/ja/chasen_reader.h"

namespace zelvar {
namespace {

constexpr int kLineMax = 8192;
constexpr size_t kEdgeBytes = 4096; // of each dictionary image, for the checks at open

// "名詞 サ変接続" in Shift-JIS: the part of speech of unknown words, first level then second.
const char kUnknownPos[] = "\x96\xbc\x8e\x8c \x83\x54\x95\xcf\x90\xda\x91\xb1";

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File openText(const std::string& path) {
    if (!opensWithoutBlocking(path))
        return nullptr;
    return File(std::fopen(path.c_str(), "rb"));
}

size_t fileSize(FILE* f) {
    struct stat st {};
    return ::fstat(fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
}

// strtol in base 10 for the C locale (the files' numbers are many and short): white space, a
// sign, digits; end is text when there are no digits; out of range saturates and sets errno.
long parseLong(const char* text, const char** end) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9') {
        *end = text;
        return 0;
    }
    constexpr unsigned long kLimit = static_cast<unsigned long>(LONG_MAX);
    const unsigned long limit = negative ? kLimit + 1 : kLimit;
    unsigned long value = 0;
    bool over = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (value > (limit - digit) / 10)
            over = true;
        else
            value = value * 10 + digit;
    }
    *end = p;
    if (over) {
        errno = ERANGE;
        return negative ? LONG_MIN : LONG_MAX;
    }
    return negative ? static_cast<long>(0UL - value) : static_cast<long>(value);
}
long parseLong(char* text, char** end) {
    const char* e = nullptr;
    const long value = parseLong(static_cast<const char*>(text), &e);
    *end = text + (e - text);
    return value;
}

// cha_numtok: blanks, an optional "-", at least one digit, blanks. Null when there is no number.
const char* cha_numtok(const char* s, long& value) {
    while (*s == ' ' || *s == '\t')
        ++s;
    const char* digits = *s == '-' ? s + 1 : s;
    if (*digits < '0' || *digits > '9')
        return nullptr;
    const char* end = nullptr;
    errno = 0;
    value = parseLong(s, &end);
    if (errno != 0 || value < -32768 || value > 65535)
        return nullptr;
    s = end;
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// One line of at most kLineMax - 1 bytes without its line end; false at the end of the file or
// for a longer line.
bool readLine(FILE* f, char* buffer, bool& tooLong) {
    tooLong = false;
    if (std::fgets(buffer, kLineMax, f) == nullptr)
        return false;
    size_t n = std::strlen(buffer);
    if (n == kLineMax - 1 && buffer[n - 1] != '\n' && !std::feof(f)) {
        tooLong = true;
        return false;
    }
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        buffer[--n] = '\0';
    return true;
}

} // namespace

chaSenCpp::chaSenCpp()
    : lat(std::make_unique<_cha_lat_t>()), lits(std::make_unique<chaLiterals>()),
      seg(std::make_unique<_cha_seg_t>()) {
    Type.resize(1);
    mrphs.reserve(1024);
    paths.reserve(2048);
    groups.reserve(256);
    candidateInfo.reserve(256);
    lat->candidates.reserve(256);
    prefixResults.resize(256);
}

chaSenCpp::~chaSenCpp() = default;

bool chaSenCpp::fail(const std::string& why) {
    error = why;
    return false;
}

bool chaSenCpp::open(const std::string& given) {
    error.clear();
    ready = false;
    std::string path;
    PToPosix(given, path);
    const std::string folder = getPathFromFile(path);

    {
        File f = openText(folder + "/grammar.cha");
        if (!f)
            return fail("cannot open " + folder + "/grammar.cha");
        grammar.expect(fileSize(f.get()));
        if (!cha_read_class(f.get()))
            return fail("grammar.cha is malformed (line " + std::to_string(grammar.line()) + ")");
    }
    cha_fake_read_rcfile();
    if (!cha_read_dadic(path))
        return false;
    {
        File f = openText(folder + "/cforms.cha");
        if (!f)
            return fail("cannot open " + folder + "/cforms.cha");
        grammar.expect(fileSize(f.get()));
        if (!read_type_form(f.get()))
            return fail("cforms.cha is malformed (line " + std::to_string(grammar.line()) + ")");
    }
    {
        File f = openText(folder + "/table.cha");
        if (!f)
            return fail("cannot open " + folder + "/table.cha");
        if (!cha_read_table(f.get()))
            return fail("table.cha is malformed");
    }
    {
        File f = openText(folder + "/matrix.cha");
        if (!f)
            return fail("cannot open " + folder + "/matrix.cha");
        if (!cha_read_matrix(f.get()))
            return fail("matrix.cha is malformed");
    }
    if (!validateTables())
        return false;
    for (_undef_info& u : Undef)
        u.con_tbl = cha_check_table_for_undef(u.hinsi);
    rowState.clear();
    rowColumn.clear();
    for (const _rensetu_pair& p : Rensetu) {
        rowState.push_back(p.state);
        rowColumn.push_back(p.column);
    }
    groupStamp.assign(static_cast<size_t>(matrixRows()), 0u);
    groupOfState.assign(static_cast<size_t>(matrixRows()), 0);
    stamp = 0;
    ready = true;
    return true;
}

bool chaSenCpp::cha_read_class(FILE* f) {
    Hinsi.clear();
    Hinsi.emplace_back();
    Hinsi[0].name = "BOS/EOS";
    Hinsi[0].path = {0};
    while (!grammar.cha_s_feof(f)) {
        const int cell = grammar.cha_s_read(f);
        if (grammar.malformed())
            return false;
        if (cell == chaCppGrammarReader::kNil)
            continue;
        const int n = static_cast<int>(Hinsi.size());
        if (!make_hinsi(cell, 0))
            return false;
        Hinsi[0].daughters.push_back(static_cast<int16_t>(n));
    }
    return true;
}

bool chaSenCpp::make_hinsi(int cell, int parent) {
    const int n = static_cast<int>(Hinsi.size());
    if (n > 32767 || Hinsi[parent].depth >= 255 || grammar.isAtom(cell))
        return false;
    const int first = grammar.cha_car(cell);
    if (!grammar.isAtom(first))
        return false;
    Hinsi.emplace_back();
    _hinsi_t& e = Hinsi[n];
    e.depth = static_cast<uint8_t>(Hinsi[parent].depth + 1);
    e.path.assign(Hinsi[parent].path.begin(), Hinsi[parent].path.begin() + (e.depth - 1));
    e.path.push_back(static_cast<int16_t>(n));
    e.path.push_back(0);
    std::string name = grammar.atom(first);
    bool composite = Hinsi[parent].composite != 0;
    if (!name.empty() && name.back() == '%') {
        name.pop_back();
        composite = true;
    }
    if (name.empty())
        return false;
    for (int16_t d : Hinsi[parent].daughters)
        if (Hinsi[d].name == name)
            return false;
    e.name = name;
    e.composite = composite ? 1 : 0;
    for (int rest = grammar.cha_cdr(cell); rest != chaCppGrammarReader::kNil;
         rest = grammar.cha_cdr(rest)) {
        const int m = static_cast<int>(Hinsi.size());
        if (!make_hinsi(grammar.cha_car(rest), n))
            return false;
        Hinsi[n].daughters.push_back(static_cast<int16_t>(m));
    }
    return true;
}

// The part of speech named by a blank-separated path of names from the first level down; 0
// when none.
int chaSenCpp::findHinsiByPath(const std::string& names) const {
    int at = 0;
    size_t from = 0;
    while (from <= names.size()) {
        size_t blank = names.find(' ', from);
        if (blank == std::string::npos)
            blank = names.size();
        const std::string name = names.substr(from, blank - from);
        int found = 0;
        for (int16_t d : Hinsi[at].daughters)
            if (Hinsi[d].name == name) {
                found = d;
                break;
            }
        if (found == 0)
            return 0;
        at = found;
        from = blank + 1;
    }
    return at;
}

void chaSenCpp::cha_fake_read_rcfile() {
    lits->jlit_init(1);
    Undef.assign(1, _undef_info{30000, 0, -1, 0});
    undefCount = 1;

    // A name with a blank can never come out of the grammar file (each level is one atom), so
    // the unknown-word part of speech is resolved as a path, the way the settings language
    // names parts of speech: unknown words then connect as the nouns they mostly are, not as
    // sentence edges. Only a whole-name match also raises that part of speech's cost to 48: on
    // the real dictionary that cost makes every noun of the class (質問, 勉強, 掃除...) lose to
    // pieces or unknown words, which the name lookup as written never did either.
    int pos = 0;
    for (size_t i = 1; i < Hinsi.size() && pos == 0; ++i)
        if (Hinsi[i].name == kUnknownPos)
            pos = static_cast<int>(i);
    if (pos != 0)
        Hinsi[static_cast<size_t>(pos)].cost = 48;
    else
        pos = findHinsiByPath(kUnknownPos);
    Undef[0].hinsi = pos;
    defConnCost = 10000;
    for (size_t i = 1; i < Hinsi.size(); ++i)
        if (Hinsi[i].cost == 0)
            Hinsi[i].cost = 1;
    connWeight = 1;
    mrphWeight = 1;
}

bool chaSenCpp::read_type_form(FILE* f) {
    Type.assign(1, _ktype{});
    Form.assign(1, {}); // the forms of each type read, as many as it has
    std::string baseFormName;
    bool haveBaseFormName = false;
    int i = 1;
    while (!grammar.cha_s_feof(f)) {
        const int cell = grammar.cha_s_read(f);
        if (grammar.malformed() || cell == chaCppGrammarReader::kNil)
            return false;
        const int nameCell = grammar.cha_car(cell);
        if (!grammar.isAtom(nameCell))
            return false;
        const char* name = grammar.atom(nameCell);
        const int forms = grammar.nth(cell, 1);
        if (lits->cha_litmatch(name, chaLiterals::BASEFORM_1, chaLiterals::BASEFORM_2)) {
            if (!grammar.isAtom(forms))
                return false;
            baseFormName = grammar.atom(forms);
            haveBaseFormName = true;
            continue;
        }
        if (i >= kMaxTypes)
            return false;
        Type.resize(i + 1);
        Form.emplace_back();
        Type[i].name = name;
        Type[i].basic = 0;
        int formCount = 0;
        for (int rest = forms; rest != chaCppGrammarReader::kNil && formCount < kMaxForms;
             rest = grammar.cha_cdr(rest))
            ++formCount;
        Form[static_cast<size_t>(i)].reserve(static_cast<size_t>(formCount) + 1);
        int j = 1;
        for (int rest = forms; rest != chaCppGrammarReader::kNil;
             rest = grammar.cha_cdr(rest), ++j) {
            const int entry = grammar.cha_car(rest);
            if (j >= kMaxForms || grammar.isAtom(entry) || !grammar.isAtom(grammar.nth(entry, 0)) ||
                !grammar.isAtom(grammar.nth(entry, 1)))
                return false;
            Form[static_cast<size_t>(i)].resize(static_cast<size_t>(j) + 1);
            _kform& k = Form[static_cast<size_t>(i)][static_cast<size_t>(j)];
            k.name = grammar.atom(grammar.nth(entry, 0));
            const bool base = haveBaseFormName
                                  ? k.name == baseFormName
                                  : lits->cha_litmatch(k.name.c_str(), chaLiterals::BASEFORM_3,
                                                       chaLiterals::BASEFORM_4);
            if (base && Type[i].basic == 0)
                Type[i].basic = static_cast<int16_t>(j);
            auto field = [&](int n, const std::string& otherwise) {
                const int c = grammar.nth(entry, n);
                if (!grammar.isAtom(c))
                    return otherwise;
                const std::string s = grammar.atom(c);
                return s == "*" ? std::string() : s;
            };
            k.ending = field(1, "");
            k.yomi = field(2, k.ending);
            k.pron = field(3, k.yomi);
        }
        if (Type[i].basic == 0)
            return false;
        ++i;
    }
    return true;
}

bool chaSenCpp::cha_read_table(FILE* f) {
    char line[kLineMax];
    bool tooLong = false;
    if (!readLine(f, line, tooLong))
        return false;
    long count = 0;
    const char* s = cha_numtok(line, count);
    if (s == nullptr || count < 1 || count > 32767)
        return false;
    Rensetu.assign(static_cast<size_t>(count), _rensetu_pair{});
    // The rows' words, kept side by side; each row views its own once all are read.
    tableWords.clear();
    std::vector<std::pair<uint32_t, uint32_t>> words(static_cast<size_t>(count), {0, 0});
    for (long r = 0; r < count; ++r) {
        if (!readLine(f, line, tooLong) || !readLine(f, line, tooLong))
            return false;
        long state = 0, column = 0;
        s = cha_numtok(line, state);
        if (s == nullptr || (s = cha_numtok(s, column)) == nullptr)
            return false;
        _rensetu_pair& p = Rensetu[r];
        // A column of -1 marks a state that no morpheme connects from.
        if (state < 0 || state > 32767 || column < -1 || column > 32767)
            return false;
        p.state = static_cast<int16_t>(state);
        p.column = static_cast<int16_t>(column);
        if (*s >= '0' && *s <= '9') {
            long pos = 0, type = 0, form = 0;
            if ((s = cha_numtok(s, pos)) == nullptr || (s = cha_numtok(s, type)) == nullptr ||
                (s = cha_numtok(s, form)) == nullptr)
                return false;
            if (pos < 0 || pos > 32767 || type < 0 || type > 255 || form < 0 || form > 255)
                return false;
            p.hinsi = static_cast<int16_t>(pos);
            p.type = static_cast<uint8_t>(type);
            p.form = static_cast<uint8_t>(form);
            if (std::strcmp(s, "*") != 0) {
                const size_t length = std::strlen(s);
                words[static_cast<size_t>(r)] = {static_cast<uint32_t>(tableWords.size()),
                                                 static_cast<uint32_t>(length)};
                tableWords.insert(tableWords.end(), s, s + length);
            }
        }
    }
    for (size_t r = 0; r < Rensetu.size(); ++r)
        if (words[r].second > 0)
            Rensetu[r].goi = std::string_view(tableWords.data() + words[r].first, words[r].second);
    return true;
}

bool chaSenCpp::cha_read_matrix(FILE* f) {
    char line[kLineMax];
    bool tooLong = false;
    if (!readLine(f, line, tooLong))
        return false;
    long rows = 0, cols = 0;
    const char* s = cha_numtok(line, rows);
    if (s == nullptr || cha_numtok(s, cols) == nullptr)
        return false;
    if (rows < 1 || cols < 1 || rows > 32767 || cols > 32767 || rows * cols > (16L << 20))
        return false;
    matrixCols = static_cast<int32_t>(cols);
    matrixRowCount = static_cast<int32_t>(rows);
    matrixWords = static_cast<size_t>(cols + 63) / 64;
    matrixBits.assign(static_cast<size_t>(rows) * matrixWords, 0);
    matrixRank.assign(static_cast<size_t>(rows) * matrixWords, 0);
    matrixCells.clear();
    // A first guess at the count of cells that are not default ones (runs may need more).
    matrixCells.reserve(fileSize(f) / 2);
    for (long r = 0; r < rows; ++r) {
        if (!readLine(f, line, tooLong))
            return false;
        long column = 0;
        char* p = line;
        for (;;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == '\0')
                break;
            long run = 1;
            _connect_rule_t cell{};
            if (*p == 'o') {
                char* end = nullptr;
                run = parseLong(p + 1, &end);
                if (end == p + 1 || run < 0)
                    return false;
                p = end;
            } else {
                char* end = nullptr;
                const long next = parseLong(p, &end);
                if (end == p || *end != ',')
                    return false;
                p = end + 1;
                const long cost = parseLong(p, &end);
                if (end == p || next < 0 || next > 65535 || cost < 0 || cost > 65535)
                    return false;
                p = end;
                if (*p == 'x') {
                    run = parseLong(p + 1, &end);
                    if (end == p + 1 || run < 0)
                        return false;
                    p = end;
                }
                cell = {static_cast<uint16_t>(next), static_cast<uint16_t>(cost)};
            }
            if (*p != '\0' && *p != ' ' && *p != '\t')
                return false;
            if (run > cols - column)
                return false; // a run past the end of its row
            if (cell.next != 0 || cell.cost != 0) {
                uint64_t* bits = matrixBits.data() + static_cast<size_t>(r) * matrixWords;
                for (long k = column; k < column + run; ++k)
                    bits[k / 64] |= uint64_t{1} << (k % 64);
                matrixCells.insert(matrixCells.end(), static_cast<size_t>(run), cell);
            }
            column += run;
        }
    }
    uint32_t before = 0;
    for (size_t w = 0; w < matrixBits.size(); ++w) {
        matrixRank[w] = before;
        before += static_cast<uint32_t>(__builtin_popcountll(matrixBits[w]));
    }
    return true;
}

namespace {

// ": " and why the file cannot be opened, or "" when it can (it was then the reading that failed).
std::string unreadable(const std::string& path) {
    std::string why;
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return ": " + why;
    ::close(fd);
    return "";
}

} // namespace

bool chaSenCpp::cha_read_dadic(const std::string& path) {
    if (!dics.empty())
        return true;
    darts_t d;
    const std::string stem = stripFileExtension(path);
    // Mapped, not read: a lookup touches a few pages of each image. The structure is checked
    // on copies of the images' ends.
    if (!d.da_image.map(path, false, kEdgeBytes))
        return fail("cannot read " + path + unreadable(path));
    if (!d.lex.map(stem + ".lex", false, kEdgeBytes))
        return fail("cannot read " + stem + ".lex" + unreadable(stem + ".lex"));
    if (!d.dat.map(stem + ".dat", false, kEdgeBytes))
        return fail("cannot read " + stem + ".dat" + unreadable(stem + ".dat"));
    if (!validateDictionary(d))
        return false;
    dics.push_back(std::move(d));
    return true;
}

// The structure of the three images, without reading them through: a truncated or foreign file
// is refused here, while what lies inside (trie units, record fields, text offsets) is checked
// where a lookup meets it, so that opening costs the same for any size of dictionary.
bool chaSenCpp::validateDictionary(darts_t& d) {
    const size_t lexSize = d.lex.size(), datSize = d.dat.size();
    // Little-endian values at an offset that lies in an image's first or last kEdgeBytes, read
    // from the copies of those bytes.
    auto edge = [](const MappedImage& m, size_t at, int bytes) {
        uint32_t x = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            const size_t p = at + static_cast<size_t>(i);
            const char c =
                p < m.head().size() ? m.head()[p] : m.tail()[p - (m.size() - m.tail().size())];
            x = (x << 8) | static_cast<uint8_t>(c);
        }
        return x;
    };

    // An empty image is no dictionary of no words but a file lost or cut to nothing: kanji
    // would lose their readings without a word.
    if (d.da_image.empty())
        return fail("the .da file is empty");
    if (lexSize == 0)
        return fail("the .lex file is empty");
    if (datSize == 0)
        return fail("the .dat file is empty");

    // A record's four texts end inside the image exactly when its header ends at or before the
    // fourth NUL from the image's end (looked for in the image itself only when the last
    // texts are longer than the copy of its end).
    d.textsEnd = 0;
    size_t nuls = 0;
    const std::string& datTail = d.dat.tail();
    for (size_t p = datTail.size(); p-- > 0;)
        if (datTail[p] == 0 && ++nuls == 4) {
            d.textsEnd = datSize - datTail.size() + p;
            break;
        }
    if (nuls < 4)
        for (size_t p = datSize - datTail.size(); p-- > 0;)
            if (d.dat[p] == 0 && ++nuls == 4) {
                d.textsEnd = p;
                break;
            }

    // Record blocks are 4 + 12n bytes long. The first block's header must hold, and the last 12
    // bytes are the last record, whose texts come last in the .dat image: a .dat cut short
    // loses them.
    if (lexSize % 4 != 0)
        return fail("the .lex file is truncated");
    if (lexSize < static_cast<size_t>(kLexHeaderSize + kLexRecordSize))
        return fail("the .lex file is truncated");
    const int keyLength = static_cast<int16_t>(edge(d.lex, 0, 2));
    const int count = static_cast<int16_t>(edge(d.lex, 2, 2));
    if (keyLength <= 0 || count <= 0)
        return fail("the .lex file is corrupt");
    if (kLexHeaderSize + static_cast<size_t>(count) * kLexRecordSize > lexSize)
        return fail("the .lex file is truncated");
    const int32_t lastText = static_cast<int32_t>(edge(d.lex, lexSize - kLexRecordSize + 8, 4));
    if (lastText < 0 || static_cast<size_t>(lastText) + kDatHeaderSize > datSize)
        return fail("a record of the .lex file points past the .dat file");
    if (static_cast<size_t>(lastText) + kDatHeaderSize > d.textsEnd)
        return fail("the .dat file is truncated");

    d.units = 0;
    constexpr size_t kUnit = 8; // int32 base, uint32 check
    if (d.da_image.size() % kUnit != 0)
        return fail("the .da file is truncated");
    const size_t units = d.da_image.size() / kUnit;
    if (units < 258)
        return fail("the .da file is truncated");
    // The trie's builder leaves 257 free units after the last one it uses, room for the
    // children of any base: a trie cut short has lost them.
    static_assert(257 * kUnit <= kEdgeBytes);
    const std::string& daTail = d.da_image.tail();
    for (size_t p = daTail.size() - 257 * kUnit; p < daTail.size(); ++p)
        if (daTail[p] != 0)
            return fail("the .da file is truncated");
    const int32_t root = static_cast<int32_t>(edge(d.da_image, 0, 4));
    if (root < 0 || static_cast<size_t>(root) + 257 > units)
        return fail("the .da file is corrupt");
    d.units = units;
    return true;
}

// Cross-checks between the files: every index the analysis follows must exist.
bool chaSenCpp::validateTables() {
    const int rows = matrixRows();
    if (Rensetu.empty() || rows < 1 || Rensetu[0].column < 0)
        return fail("table.cha or matrix.cha is empty");
    const size_t tableRows = Rensetu.size();
    // The farthest step each matrix column leads to, over all its rows.
    std::vector<size_t> farthest(static_cast<size_t>(std::max(matrixCols, 0)), 0);
    size_t cell = 0; // the cells in row order, each at its bit
    for (size_t w = 0; w < matrixBits.size(); ++w)
        for (uint64_t bits = matrixBits[w]; bits != 0; bits &= bits - 1) {
            const size_t c = w % matrixWords * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            farthest[c] = std::max(farthest[c], static_cast<size_t>(matrixCells[cell++].next));
        }
    for (size_t r = 0; r < tableRows; ++r) {
        const _rensetu_pair& p = Rensetu[r];
        if (p.column >= matrixCols || p.state >= rows ||
            static_cast<size_t>(p.hinsi) >= Hinsi.size() || p.type >= Type.size() ||
            p.form >= kMaxForms)
            return fail("table.cha refers to a missing matrix row, column or part of speech");
        if (p.column >= 0 && r + farthest[static_cast<size_t>(p.column)] >= tableRows)
            return fail("matrix.cha leads past the last row of table.cha");
    }
    return true;
}

int chaSenCpp::cha_check_table_for_undef(int pos) const {
    for (size_t i = 0; i < Rensetu.size(); ++i)
        if (Rensetu[i].hinsi == pos && Rensetu[i].goi.empty())
            return static_cast<int>(i);
    return -1;
}

MappedImage::~MappedImage() {
    release();
}

MappedImage::MappedImage(MappedImage&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      headBytes(std::move(other.headBytes)), tailBytes(std::move(other.tailBytes)) {}

MappedImage& MappedImage::operator=(MappedImage&& other) noexcept {
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
        headBytes = std::move(other.headBytes);
        tailBytes = std::move(other.tailBytes);
    }
    return *this;
}

void MappedImage::release() {
    if (bytes != nullptr)
        ::munmap(const_cast<char*>(bytes), length);
    bytes = nullptr;
    length = 0;
    headBytes.clear();
    tailBytes.clear();
}

namespace {

bool readFully(int fd, size_t offset, std::string& out, size_t n) {
    out.resize(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

bool MappedImage::map(const std::string& path, bool populate, size_t edge) {
    release();
    std::string why;
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
    if (ok && st.st_size > 0) {
        void* base = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                            MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
        ok = base != MAP_FAILED;
        if (ok) {
            bytes = static_cast<const char*>(base);
            length = static_cast<size_t>(st.st_size);
        }
    }
    if (ok && edge > 0) {
        const size_t n = std::min(edge, length);
        ok = readFully(fd, 0, headBytes, n) && readFully(fd, length - n, tailBytes, n);
    }
    ::close(fd);
    if (!ok)
        release();
    return ok;
}

} // namespace zelvar
