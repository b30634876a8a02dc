// The source writer: leaf forms, escapes, a refused code, the file layout and an unwritable
// folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lts/fr_lts.h"
#include "phonetics/fr_dict_lts_stats.h"

namespace {

using namespace zelvar;

TEST(FrTreeWriter, LeafForms) {
    struct Row {
        int code;
        const char* text; // null: refused
    } rows[] = {
        {'a', "return 'a';\n"},     {35, "return '#';\n"},  {AN, "return AN ;\n"},
        {TCH, "return TCH;\n"},     {WA2, "return WA2;\n"}, {'\'', "return '\\'';\n"},
        {'\\', "return '\\\\';\n"}, {150, nullptr},         {230, nullptr},
    };
    for (const Row& r : rows) {
        ltsTreeNode n;
        n.code = r.code;
        std::string t;
        // The return value tells whether the code could be written: 150 and 230 have no source
        // form and must give false.
        EXPECT_EQ(n.getLtsCode(t, 0), r.text != nullptr) << r.code;
        if (r.text) {
            EXPECT_EQ(t, r.text);
        }
        // This holds for refused codes too: a return without a value would not compile in a
        // function that returns int.
        EXPECT_EQ(t.find("return ;"), std::string::npos);
    }
    ltsTreeNode inner;
    inner.leaf = false;
    inner.question = "nl1 == 'h'";
    inner.left = std::make_unique<ltsTreeNode>();
    inner.left->code = 'S';
    inner.right = std::make_unique<ltsTreeNode>();
    inner.right->code = 'k';
    std::string t;
    // Depth 1 puts one tab before the question and two before the leaves. The question is copied
    // as it stands, and left is the branch taken when it is true.
    ASSERT_TRUE(inner.getLtsCode(t, 1));
    EXPECT_EQ(t, "\tif(nl1 == 'h'){\n\t\treturn 'S';\n\t}else{\n\t\treturn 'k';\n\t}\n");
}

TEST(FrTreeWriter, WritesFortyOneFilesAndReportsAFolderItCannotUse) {
    // The process id keeps test runs at the same time out of each other's folder, which matters
    // because the files in it are counted.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("frlts_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    FrDictLtsStats s;
    // No records were added, so each tree is a single silent leaf and the text of a written file
    // is known exactly.
    s.generateTree();
    ASSERT_TRUE(s.writeOutTree(dir.string()));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 41u);
    std::ifstream in(dir / "FrLtsEAG.cpp");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "#include \"../fr_lts.h\"\n\nusing namespace zelvar;\nusing namespace "
                          "accentLetters;\n\nint FrLts::getLtsEAG() const {\n\treturn '#';\n}\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "FrLts#.cpp")); // the "#" tree is never written
    std::filesystem::remove_all(dir);
    // The folder and its parent are both absent by now, so the writer has to report failure.
    EXPECT_FALSE(s.writeOutTree((dir / "missing" / "folder").string()));
}

} // namespace
