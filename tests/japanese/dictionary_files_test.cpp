// Loading the dictionary set: the hand-made Shift-JIS fixtures of data/mini (trail bytes 0x5C in
// 可能 and ソ, comments, carriage returns, a composite part of speech, an "o3 2,5x2" matrix row)
// and malformed variants of each file.
#include <gtest/gtest.h>

#include <fstream>

#include "mini_dictionary.h"

namespace japanese_test {
namespace {

namespace fs = std::filesystem;
using zelvar::chaSenCpp;

std::string sj(const std::string& utf8) {
    return toSjis(utf8);
}

TEST(JapaneseDictionaryFiles, MiniSetOpensWithItsTables) {
    MiniReader m;
    const chaSenCpp& r = *m.reader;
    ASSERT_EQ(r.hinsi().size(), 11u);
    struct Pos {
        int index;
        std::string name;
        int depth, composite, cost;
        std::vector<int16_t> path;
    } rows[] = {
        {0, "BOS/EOS", 0, 0, 0, {0}},
        {1, sj("名詞"), 1, 0, 1, {1, 0}},
        {3, sj("サ変接続"), 2, 0, 1, {1, 3, 0}},
        {5, sj("地域"), 3, 0, 1, {1, 4, 5, 0}},
        {6, sj("動詞"), 1, 1, 1, {6, 0}}, // "動詞%": composite, the "%" dropped
        {7, sj("自立"), 2, 1, 1, {6, 7, 0}},
        {10, sj("可能"), 1, 0, 1, {10, 0}}, // the atom ends in the trail byte 0x5C
    };
    for (const Pos& p : rows) {
        const zelvar::_hinsi_t& h = r.hinsi()[static_cast<size_t>(p.index)];
        EXPECT_EQ(h.name, p.name) << p.index;
        EXPECT_EQ(h.depth, p.depth) << p.index;
        EXPECT_EQ(h.composite, p.composite) << p.index;
        EXPECT_EQ(h.cost, p.cost) << p.index;
        EXPECT_EQ(h.path, p.path) << p.index;
    }
    EXPECT_EQ(r.hinsi()[0].daughters, (std::vector<int16_t>{1, 6, 8, 10}));

    // Forms: a base form found by its name, endings given by name and ending only, and "*".
    ASSERT_EQ(r.types().size(), 3u);
    EXPECT_EQ(r.types()[1].name, sj("五段・カ行"));
    EXPECT_EQ(r.types()[1].basic, 1);
    EXPECT_EQ(r.types()[2].name, sj("ソ変"));
    EXPECT_EQ(r.form(1, 2).ending, sj("き"));
    EXPECT_EQ(r.form(1, 2).pron, sj("キ"));
    EXPECT_EQ(r.form(1, 3).ending, "");
    EXPECT_EQ(r.form(2, 1).ending, sj("ソ"));
    EXPECT_EQ(r.form(2, 1).yomi, sj("ソ"));
    EXPECT_EQ(r.form(2, 1).pron, sj("ソ"));
    EXPECT_EQ(r.form(2, 2).ending, "");
    EXPECT_EQ(r.form(2, 2).pron, "");

    ASSERT_EQ(r.table().size(), 8u);
    EXPECT_EQ(r.table()[4].type, 1);
    EXPECT_EQ(r.table()[6].goi, sj("可能"));
    EXPECT_EQ(r.table()[5].goi, "");
    EXPECT_EQ(r.table()[7].column, -1);

    // "o3 2,5x2": three default cells and two {next 2, cost 5}.
    ASSERT_EQ(r.matrixRows(), 4);
    ASSERT_EQ(r.matrixColumns(), 5);
    const uint16_t expected[5][2] = {{0, 0}, {0, 0}, {0, 0}, {2, 5}, {2, 5}};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(r.matrixCell(0, c).next, expected[c][0]) << c;
        EXPECT_EQ(r.matrixCell(0, c).cost, expected[c][1]) << c;
    }

    // The unknown-word kind: part of speech 名詞-サ変接続 found by its path, its table row the
    // first row of that part of speech without a word.
    ASSERT_EQ(r.unknownKinds().size(), 1u);
    EXPECT_EQ(r.unknownKinds()[0].hinsi, kSahen);
    EXPECT_EQ(r.unknownKinds()[0].con_tbl, kRowSahen);
    EXPECT_EQ(r.unknownKinds()[0].cost, 30000);
    EXPECT_EQ(r.defaultConnectionCost(), 10000);
}

TEST(JapaneseDictionaryFiles, BackslashesInThePath) {
    const fs::path dir = scratchDir("backslash");
    std::string path = writeMiniDictionary(dir);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    auto r = std::make_unique<chaSenCpp>();
    EXPECT_TRUE(r->open(path)) << r->openError();
    EXPECT_EQ(r->hinsi().size(), 11u);
    fs::remove_all(dir);
}

// Each row replaces (or removes, for a null text) one file of a good set; open must fail.
TEST(JapaneseDictionaryFiles, MalformedOrMissingFilesFailToOpen) {
    struct Case {
        const char* what;
        const char* file;
        const char* text; // UTF-8, converted to Shift-JIS; null removes the file
    } cases[] = {
        {"two siblings share a name", "grammar.cha", "(名詞 (一般) (一般))\n"},
        {"a name that is only %", "grammar.cha", "(名詞 (%))\n"},
        {"an expression that does not close", "grammar.cha", "(名詞 (一般)\n"},
        {"a stray )", "grammar.cha", ")\n"},
        {"an unterminated quote", "grammar.cha", "(\"名詞)\n"},
        {"a type without base form", "cforms.cha", "(五段 ((連用形 き キ)))\n"},
        {"a form without ending", "cforms.cha", "(五段 ((基本形)))\n"},
        {"a missing table line", "table.cha", "3\nBOS/EOS\n0 0 0 0 0 *\n"},
        {"a table row without number", "table.cha", "1\nBOS/EOS\nx 0 0 0 0 *\n"},
        {"a table column past the matrix", "table.cha",
         "8\nBOS/EOS\n0 0 0 0 0 *\n名詞 一般\n1 9 2 0 0 *\n名詞 サ変接続\n1 1 3 0 0 *\n"
         "名詞 地域\n1 1 5 0 0 *\n動詞 自立\n2 2 7 1 1 *\n助詞 格助詞\n3 3 9 0 0 *\n可能\n"
         "1 1 10 0 0 可能\n;\n3 -1 0 0 0 *\n"},
        {"a matrix token without comma", "matrix.cha", "4 5\no3 25x2\n0,3x5\n0,3x5\n0,3x5\n"},
        {"a matrix run past its row", "matrix.cha", "4 5\no3 2,5x3\n0,3x5\n0,3x5\n0,3x5\n"},
        {"a missing matrix line", "matrix.cha", "4 5\no5\n"},
        {"a matrix offset past the table", "matrix.cha", "4 5\no3 9,5x2\n0,3x5\n0,3x5\n0,3x5\n"},
        {"no matrix.cha", "matrix.cha", nullptr},
        {"no grammar.cha", "grammar.cha", nullptr},
        {"no cforms.cha", "cforms.cha", nullptr},
        {"no table.cha", "table.cha", nullptr},
        {"no .dat", "chadic.dat", nullptr},
        {"no .lex", "chadic.lex", nullptr},
        {"no .da", "chadic.da", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir("bad");
        const std::string path = writeMiniDictionary(dir);
        if (c.text == nullptr)
            fs::remove(dir / c.file);
        else
            std::ofstream(dir / c.file, std::ios::binary) << toSjis(c.text);
        auto r = std::make_unique<chaSenCpp>();
        EXPECT_FALSE(r->open(path));
        EXPECT_FALSE(r->openError().empty());
        fs::remove_all(dir);
    }
}

TEST(JapaneseDictionaryFiles, SyntaxDetailsOfTheGrammarFiles) {
    struct Case {
        const char* what;
        std::string grammar;            // Shift-JIS bytes
        std::vector<std::string> names; // names of entries 1, 2, ...
    } cases[] = {
        {"quotes and escapes", "(\"a b\" ('c\\d') (e\\)f))\n", {"a b", "c\\d", "e)f"}},
        {"a trail byte 0x5C before )", sj("(能)\r\n(ソ)\n"), {sj("能"), sj("ソ")}},
        {"a trail byte 0x28 is not a list", "(\x83\x28)\n", {"\x83\x28"}},
        {"comments and carriage returns", "; (x)\r\n(a ; (b)\r\n (c))\r\n", {"a", "c"}},
        {"NIL is the empty list", "NIL\n(a)\n", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir("syntax");
        const std::string path = writeMiniDictionary(dir);
        // The mini table and dictionary name parts of speech up to 10: pad the grammar.
        std::string grammar = c.grammar;
        for (size_t i = c.names.size(); i < 10; ++i)
            grammar += "(p" + std::to_string(i) + ")\n";
        std::ofstream(dir / "grammar.cha", std::ios::binary) << grammar;
        auto r = std::make_unique<chaSenCpp>();
        ASSERT_TRUE(r->open(path)) << r->openError();
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(r->hinsi()[i + 1].name, c.names[i]) << i;
        fs::remove_all(dir);
    }
}

TEST(JapaneseDictionaryFiles, DeclaredBaseFormAndNoUnknownPartOfSpeech) {
    const fs::path dir = scratchDir("decl");
    const std::string path = writeMiniDictionary(dir);
    std::ofstream(dir / "cforms.cha", std::ios::binary) << toSjis(
        "(BASEFORM 終止形)\n(五段 ((連用形 き キ) (終止形 く ク)))\n(下二 ((終止形 う)))\n");
    // No 名詞-サ変接続 in this grammar: unknown words take part of speech 0 and no cost is 0.
    std::ofstream(dir / "grammar.cha", std::ios::binary)
        << toSjis("(名詞 (一般) (x) (y (z)))\n(動詞 (自立))\n(助詞 (格助詞))\n(可能)\n");
    auto r = std::make_unique<chaSenCpp>();
    ASSERT_TRUE(r->open(path)) << r->openError();
    EXPECT_EQ(r->types()[1].basic, 2);
    EXPECT_EQ(r->types()[2].basic, 1);
    EXPECT_EQ(r->unknownKinds()[0].hinsi, 0);
    EXPECT_EQ(r->unknownKinds()[0].con_tbl, 0);
    for (size_t i = 1; i < r->hinsi().size(); ++i)
        EXPECT_EQ(r->hinsi()[i].cost, 1) << i;
    fs::remove_all(dir);
}

} // namespace
} // namespace japanese_test
