// The Japanese reader over Debian's ipadic, converted at build time by tools/ipadic: the tables
// it loads, and pronunciations of whole sentences against MeCab's (same dictionary data, an
// independent analyser). Skipped when the package is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

namespace fs = std::filesystem;
using zelvar::chaSenCpp;

#ifdef ZV_IPADIC_DIR
const std::string kIpadic = std::string(ZV_IPADIC_DIR) + "/chadic.da";
#else
const std::string kIpadic;
#endif

class Ipadic : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (kIpadic.empty() || !fs::exists(kIpadic))
            return;
        reader = new chaSenCpp();
        if (!reader->open(kIpadic)) {
            ADD_FAILURE() << reader->openError();
            delete reader;
            reader = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete reader;
        reader = nullptr;
    }
    void SetUp() override {
        if (reader == nullptr)
            GTEST_SKIP() << "no converted ipadic (package ipadic)";
    }
    static chaSenCpp* reader;
};
chaSenCpp* Ipadic::reader = nullptr;

TEST_F(Ipadic, OpensWithItsTables) {
    EXPECT_EQ(reader->hinsi().size(), 89u);
    EXPECT_EQ(reader->types().size(), 1u + 73u);
    size_t mostForms = 0;
    for (size_t t = 1; t < reader->types().size(); ++t) {
        size_t n = 0;
        while (n + 1 < 128 &&
               !reader->form(static_cast<int>(t), static_cast<int>(n + 1)).name.empty())
            ++n;
        mostForms = std::max(mostForms, n);
    }
    EXPECT_EQ(mostForms, 18u);
    EXPECT_EQ(reader->table().size(), 2446u);
    EXPECT_EQ(reader->matrixRows(), 362);
    EXPECT_EQ(reader->matrixColumns(), 304);
    // Unknown words: 名詞-サ変接続, reached by its path, with a table row of its own.
    const int pos = reader->unknownKinds()[0].hinsi;
    ASSERT_GT(pos, 0);
    EXPECT_EQ(reader->hinsi()[static_cast<size_t>(pos)].name, toSjis("サ変接続"));
    const int parent = reader->hinsi()[static_cast<size_t>(pos)].path[0];
    EXPECT_EQ(reader->hinsi()[static_cast<size_t>(parent)].name, toSjis("名詞"));
    const int row = reader->unknownKinds()[0].con_tbl;
    ASSERT_GE(row, 0);
    EXPECT_EQ(reader->table()[static_cast<size_t>(row)].hinsi, pos);
    // 東京 is 名詞-固有名詞-地域-一般, entry 11 in the tree's order.
    EXPECT_EQ(reader->hinsi()[11].name, toSjis("一般"));
}

// Every cell of the real matrix, decoded here from matrix.cha by a plain reading of its runs
// ("o5": five default cells, "12,300x4": four cells of next 12 and cost field 300).
TEST_F(Ipadic, MatrixCellsMatchTheTextFile) {
    std::ifstream in(fs::path(kIpadic).parent_path() / "matrix.cha");
    int rows = 0, cols = 0;
    in >> rows >> cols;
    ASSERT_EQ(rows, reader->matrixRows());
    ASSERT_EQ(cols, reader->matrixColumns());
    std::string line;
    std::getline(in, line);
    size_t nonDefault = 0;
    for (int r = 0; r < rows; ++r) {
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream tokens(line);
        std::string t;
        int c = 0;
        while (tokens >> t) {
            int run = 1, next = 0, cost = 0;
            if (t[0] == 'o') {
                run = std::stoi(t.substr(1));
            } else {
                const size_t comma = t.find(','), x = t.find('x');
                next = std::stoi(t.substr(0, comma));
                cost = std::stoi(t.substr(comma + 1, x == std::string::npos ? x : x - comma - 1));
                if (x != std::string::npos)
                    run = std::stoi(t.substr(x + 1));
            }
            for (int k = 0; k < run; ++k, ++c) {
                ASSERT_LT(c, cols);
                const zelvar::_connect_rule_t cell = reader->matrixCell(r, c);
                ASSERT_EQ(cell.next, next) << r << "," << c;
                ASSERT_EQ(cell.cost, cost) << r << "," << c;
                nonDefault += next != 0 || cost != 0;
            }
        }
        for (; c < cols; ++c) {
            ASSERT_EQ(reader->matrixCell(r, c).next, 0);
            ASSERT_EQ(reader->matrixCell(r, c).cost, 0);
        }
    }
    EXPECT_GT(nonDefault, 10000u);
}

struct Golden {
    std::string sentence, pronunciation;
};

std::vector<Golden> goldenTable() {
    std::vector<Golden> rows;
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/japanese/data/mecab_golden.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return rows;
}

// Sentences of dictionary words with one reading each, pronounced as MeCab pronounces them
// (compared as a whole: the two analysers may cut them differently).
TEST_F(Ipadic, PronunciationsAgreeWithMecab) {
    const std::vector<Golden> rows = goldenTable();
    ASSERT_GE(rows.size(), 30u);
    for (const Golden& g : rows)
        EXPECT_EQ(narrow(reader->reading(wide(g.sentence))), g.pronunciation) << g.sentence;
}

// MeCab's pronunciation of each line (the ninth feature of each morpheme, or its text when it
// has none, concatenated); false when MeCab is not installed.
bool mecabPronunciations(const std::vector<std::string>& lines, std::vector<std::string>& prons) {
    prons.assign(1, std::string());
    if (std::system("mecab --version > /dev/null 2>&1") != 0)
        return false;
    const fs::path dir = scratchDir("mecab");
    {
        std::ofstream in(dir / "in.txt");
        for (const std::string& line : lines)
            in << line << "\n";
    }
    const std::string command = "mecab < " + (dir / "in.txt").string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run mecab";
        fs::remove_all(dir);
        return false;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line == "EOS") {
            prons.emplace_back();
            continue;
        }
        const size_t tab = line.find('\t');
        std::vector<std::string> fields;
        std::stringstream features(line.substr(tab + 1));
        std::string f;
        while (std::getline(features, f, ','))
            fields.push_back(f);
        prons.back() += fields.size() >= 9 ? fields[8] : line.substr(0, tab);
    }
    pclose(pipe);
    fs::remove_all(dir);
    return true;
}

// The golden table is MeCab's own output: checked again here when MeCab is installed.
TEST_F(Ipadic, GoldenTableIsMecabsOutput) {
    const std::vector<Golden> rows = goldenTable();
    std::vector<std::string> sentences, prons;
    for (const Golden& g : rows)
        sentences.push_back(g.sentence);
    if (!mecabPronunciations(sentences, prons))
        GTEST_SKIP() << "no mecab";
    ASSERT_GE(prons.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(prons[i], rows[i].pronunciation) << rows[i].sentence;
    }
}

struct NumberRow {
    std::string kanji, digits, mecab, syllables;
};

std::vector<NumberRow> numberTable() {
    std::vector<NumberRow> rows;
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/japanese/data/numbers_mecab.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream columns(line);
        std::string c;
        while (std::getline(columns, c, '\t'))
            f.push_back(c);
        if (f.size() == 4)
            rows.push_back({f[0], f[1], f[2], f[3]});
        else
            ADD_FAILURE() << "malformed row: " << line;
    }
    return rows;
}

// Morae of kana (small kana belong to the mora before) and of syllables (each vowel, and each
// consonant after a syllable's last vowel: ん or the first half of a doubled consonant).
size_t kanaMorae(const std::string& kana) {
    size_t n = 0;
    for (wchar_t c : wide(kana))
        n += std::wstring(L"ァィゥェォャュョヮ").find(c) == std::wstring::npos;
    return n;
}
size_t syllableMorae(const std::string& syllables) {
    size_t n = 0;
    std::stringstream in(syllables);
    std::string p;
    bool afterVowel = false;
    while (in >> p) {
        const bool vowel = p == "a" || p == "i" || p == "M" || p == "e" || p == "o";
        if (p == "|")
            afterVowel = false;
        else if (vowel || afterVowel)
            ++n;
        afterVowel = afterVowel || vowel;
    }
    return n;
}

// A number in kanji numerals reads as the same number in digits, with the same sound changes,
// and a counter after either takes its counter reading with its sound change. MeCab reads the
// same morphemes (the counter's reading as a counter, not as a noun) before the sound changes,
// which keep the number of morae.
TEST_F(Ipadic, NumbersAndCountersAsSpoken) {
    const std::vector<NumberRow> rows = numberTable();
    ASSERT_GE(rows.size(), 25u);
    auto read = [](const std::string& line) {
        zelvar::PhonemeSyllables s;
        reader->parseLine(line.c_str(), s, nullptr, nullptr);
        return describe(s);
    };
    for (const NumberRow& r : rows) {
        SCOPED_TRACE(r.kanji);
        EXPECT_EQ(read(r.kanji), r.syllables);
        if (r.digits != "-") {
            EXPECT_EQ(read(r.digits), r.syllables) << r.digits;
        }
        EXPECT_EQ(syllableMorae(r.syllables), kanaMorae(r.mecab));
    }
}

TEST_F(Ipadic, NumberTableIsMecabsOutput) {
    const std::vector<NumberRow> rows = numberTable();
    std::vector<std::string> lines, prons;
    for (const NumberRow& r : rows)
        lines.push_back(r.kanji);
    if (!mecabPronunciations(lines, prons))
        GTEST_SKIP() << "no mecab";
    ASSERT_GE(prons.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(prons[i], rows[i].mecab) << rows[i].kanji;
}

TEST_F(Ipadic, LinesToSyllables) {
    struct Row {
        const char* line;
        const char* syllables;
    } rows[] = {
        {"東京に行く。", "t o o | k j o o | n i | i | k M #"},
        {"日本", "n i p | p o n"},
        {"食べる", "t a | b e | 4 M"},
        {"さくら さくら", "s a | k M | 4 a | s a | k M | 4 a"},
        {"私は学生です", "w a | t a | S i | w a | g a | k M | s e e | d e | s M"},
        {"ラーメン", "4 a a | m e n"},
        // A vowel lengthens inside one word only: across words each kana keeps its syllable.
        {"している", "S i | t e | i | 4 M"},
        {"学校へ行きます", "g a k | k o o | e | i | k i | m a | s M"},
        {"歌を歌おう", "M | t a | o | M | t a | o | M"},
        {"とても美しい", "t o | t e | m o | M | t s M | k M | S i | i"},
        {"先生", "s e n | s e e"},
        {"行って", "i t | t e"}, // a doubled consonant still reaches the next word
        // Counters after a number, as spoken.
        {"1分", "i p | p M n"},
        {"3分", "s a n | p M n"},
        {"2分", "n i | f M n"},
        {"10分", "d Z M p | p M n"},
        {"6本", "4 o p | p o n"},
        {"3本", "s a n | b o n"},
        {"100本", "h j a p | p o n"},
        {"1個", "i k | k o"},
        {"8才", "h a s | s a | i"},
        {"3匹", "s a n | b i | k i"},
        // After a number a counter takes its counter reading (杯 alone is さかずき); after a
        // decimal point without the sound change.
        {"杯", "s a | k a | z M | k i"},
        {"3杯", "s a n | b a | i"},
        {"1杯の水", "i p | p a | i | n o | m i | z M"},
        {"3.5杯", "s a n | t e n | g o | h a | i"},
        {"三杯目", "s a n | b a | i | m e"},
        // Kanji numerals that are not written as one number keep the dictionary's readings.
        {"千万", "s e n | m a n"},
        {"万一", "m a n | i | t S i"},
    };
    for (const Row& x : rows) {
        zelvar::PhonemeSyllables s;
        reader->parseLine(x.line, s, nullptr, nullptr);
        EXPECT_EQ(describe(s), x.syllables) << x.line;
    }
}

TEST_F(Ipadic, LyricLimits) {
    std::string katakana, kanji;
    for (int i = 0; i < 300; ++i)
        katakana += "ラ";
    for (int i = 0; i < 5000; ++i)
        kanji += "愛";
    EXPECT_EQ(narrow(reader->reading(wide(katakana))).size(), katakana.size());
    EXPECT_EQ(narrow(reader->reading(wide(kanji))).size(), 3u * 5000u * 2u); // アイ each
}

} // namespace
} // namespace japanese_test

namespace japanese_test {
namespace {

int runTool(const std::string& arguments, std::string& output) {
    const std::string command =
        std::string(ZV_BUILD_DIR) + "/bin/ipadic_convert " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(IpadicConvert, UsageAndBadInput) {
    std::string out;
    EXPECT_EQ(runTool("--help", out), 0);
    EXPECT_NE(out.find("usage: ipadic_convert"), std::string::npos);
    EXPECT_EQ(runTool("", out), 2);
    const fs::path dir = scratchDir("convert");
    // A folder without Debian's files: a clear error, nothing converted.
    EXPECT_EQ(runTool("--dic " + dir.string() + " " + (dir / "out").string(), out), 1);
    EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
    // A FIFO among the text files is refused at once, not waited on.
    fs::create_directories(dir / "text");
    ASSERT_EQ(::mkfifo((dir / "text" / "grammar.cha").c_str(), 0600), 0);
    EXPECT_EQ(runTool("--dic " + dir.string() + " --text " + (dir / "text").string() + " " +
                          (dir / "out").string(),
                      out),
              1);
    EXPECT_NE(out.find("grammar.cha: is a FIFO, not a file"), std::string::npos) << out;
    fs::remove_all(dir);
}

// Each file is written anew and renamed over the old one, so a reader that has the old one
// mapped keeps it whole. The grammar files are written first (and the run then stops at the
// missing compiled dictionary); the compiled dictionary's files go through the same writer.
TEST(IpadicConvert, ReplacesFilesAReaderHasMapped) {
#ifdef ZV_IPADIC_SOURCE
    const fs::path source = ZV_IPADIC_SOURCE;
#else
    const fs::path source;
#endif
    if (source.empty() || !fs::exists(source / "grammar.cha"))
        GTEST_SKIP() << "no Debian ipadic (package ipadic)";
    const fs::path dir = scratchDir("convert_mapped");
    fs::create_directories(dir / "out");
    const fs::path grammar = dir / "out" / "grammar.cha";
    const std::string before(100000, 'x');
    std::ofstream(grammar, std::ios::binary) << before;
    zelvar::MappedImage old;
    ASSERT_TRUE(old.map(grammar.string(), false));
    struct stat was {};
    ASSERT_EQ(::stat(grammar.c_str(), &was), 0);
    std::string out;
    EXPECT_EQ(runTool("--dic " + dir.string() + " --text " + source.string() + " " +
                          (dir / "out").string(),
                      out),
              1);
    EXPECT_NE(out.find("re-encoded"), std::string::npos) << out;
    EXPECT_EQ(std::string(old.data(), old.size()), before);
    struct stat now {};
    ASSERT_EQ(::stat(grammar.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);
    EXPECT_LT(now.st_size, was.st_size);
    fs::remove_all(dir);
}

} // namespace
} // namespace japanese_test
