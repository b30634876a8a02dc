// What the tools do to preference files beyond the values they write: every other value comes
// back exactly as Python's plistlib wrote it, and neither a FIFO in a file's place nor a file
// nested too deep stops them.
#include "../cf/deep_plists.h"
#include "tool_fixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace zelvar::testing {
namespace {

const std::string kEngine = "com.zelvar.vimo";

// Values that libplist's own API cannot hold: dates before 1901 and after 2038, an integer
// above 2^63.
const std::string kUntouched = "'old': datetime.datetime(1900, 1, 1), "
                               "'late': datetime.datetime(2100, 1, 1), 'top': 2**64 - 1";

std::string untouched(const std::string& path) {
    return ToolFixture::python("d = plistlib.load(open(" + pyText(path) +
                               ", 'rb'))\nprint(d['old'], d['late'], d['top'])");
}

// Each tool's command line, and how it ends when the engine's preference files cannot be read
// (Ledgerhand's 2: the damaged system file is not written over; the copier's 0: it names the
// files it could not read on its error stream; the reporter's 0: it names them in its log).
struct ToolCommand {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    int exitCode;
};
std::vector<ToolCommand> everyTool() {
    return {
        {{ToolFixture::tool("VimoSystemToUser")}, {}, 0},
        {{ToolFixture::tool("VimoReporter")}, {"ZV_DIALOG_ANSWERS=Ok"}, 0},
        {{ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3"}, {}, 2},
    };
}

TEST(PreferenceFiles, EveryWriterKeepsTheValuesItDidNotTouch) {
    const std::string want = "1900-01-01 00:00:00 2100-01-01 00:00:00 18446744073709551615\n";
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        SCOPED_TRACE(format);
        const auto dump = [&](const std::string& path, const std::string& value) {
            ToolFixture::python("import os\nos.makedirs(os.path.dirname(" + pyText(path) +
                                "), exist_ok=True)\nplistlib.dump(" + value + ", open(" +
                                pyText(path) + ", 'wb'), fmt=plistlib." + format + ")");
        };
        {
            // The registrar, through the base library's store.
            ToolFixture f;
            dump(f.systemPrefs(kEngine), "{" + kUntouched + "}");
            dump(f.systemPrefs("com.Y.X"), "{" + kUntouched + "}");
            const ToolRun r = f.run(
                {ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3", "-b", "/base"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(untouched(f.systemPrefs(kEngine)), want);
            EXPECT_EQ(untouched(f.systemPrefs("com.Y.X")), want);
        }
        {
            // The copier, through the older store.
            ToolFixture f;
            dump(f.systemPrefs(kEngine), "{'Products': {'2': {'vendor': 'Acme'}}}");
            dump(f.userPrefs(kEngine), "{" + kUntouched + "}");
            const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.out.find("Acme written to user config"), std::string::npos) << r.out;
            EXPECT_EQ(untouched(f.userPrefs(kEngine)), want);
        }
    }
}

TEST(PreferenceFiles, AFifoInAPreferenceFilesPlaceIsPassedOver) {
    for (const ToolCommand& c : everyTool()) {
        SCOPED_TRACE(c.argv[0]);
        ToolFixture f;
        for (const std::string& path : {f.userPrefs(kEngine), f.systemPrefs(kEngine)}) {
            f.put(path, "");
            ::unlink(path.c_str());
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        // Returning at all is the point: opening a FIFO without a writer waits for ever.
        const ToolRun r = f.run(c.argv, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    }
}

// Preference files nested deep enough to crash libplist, in the shapes that once got past the
// nesting check: every tool reads them as damaged, keeps them, and ends normally.
TEST(PreferenceFiles, DeepNestingIsReadAsDamage) {
    for (const DeepPlist& deep : deepPlists()) {
        const std::string name = deep.name;
        if (name != "xml_open_quote" && name != "xml_doctype_closing_tags" &&
            name != "xml_unclosed" && name != "binary")
            continue;
        for (const ToolCommand& c : everyTool()) {
            SCOPED_TRACE(name + " " + c.argv[0]);
            ToolFixture f;
            f.put(f.userPrefs(kEngine), deep.bytes);
            f.put(f.systemPrefs(kEngine), deep.bytes);
            const ToolRun r = f.run(c.argv, c.env);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
            EXPECT_TRUE(readWhole(f.userPrefs(kEngine)) == deep.bytes);
            EXPECT_TRUE(readWhole(f.systemPrefs(kEngine)) == deep.bytes);
        }
    }
}

// A preference file that is a symbolic link into another folder (a dotfiles folder) stays a
// link when a tool writes it: the file it leads to takes the values and keeps its others, and
// a dangling link gets the file it names. Ledgerhand writes through the base library's store,
// the copier through the older one.
TEST(PreferenceFiles, ALinkedPreferenceFileStaysALink) {
    struct Case {
        const char* tool;
        bool systemFile; // which of the engine's files is the link
        bool dangling;
        std::string added; // Python: the value the tool adds, as read back
    };
    const Case cases[] = {
        {"Ledgerhand", true, false, "d['Products']['3']"},
        {"Ledgerhand", true, true, "d['Products']['3']"},
        {"VimoSystemToUser", false, false, "d['Products']['2']"},
        {"VimoSystemToUser", false, true, "d['Products']['2']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.dangling ? ", dangling" : ""));
        ToolFixture f;
        const std::string dots = f.folder / "dots";
        const std::string target = dots + (c.dangling ? "/made.plist" : "/vimo.plist");
        const std::string link = c.systemFile ? f.systemPrefs(kEngine) : f.userPrefs(kEngine);
        f.run({"/bin/mkdir", "-p", dots, link.substr(0, link.rfind('/'))});
        if (!c.dangling)
            writePlist(target, "{" + kUntouched + "}");
        ASSERT_EQ(::symlink("../../../dots/vimo.plist", link.c_str()), 0);
        if (c.dangling) {
            ::unlink(link.c_str());
            ASSERT_EQ(::symlink("../../../dots/made.plist", link.c_str()), 0);
        }
        if (!c.systemFile)
            writePlist(f.systemPrefs(kEngine), "{'Products': {'2': {'vendor': 'Acme'}}}");
        std::vector<std::string> argv{ToolFixture::tool(c.tool)};
        if (c.systemFile)
            argv.insert(argv.end(), {"-p", "X", "-v", "Y", "-n", "3"});
        const ToolRun r = f.run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ToolFixture::python("d = plistlib.load(open(" + pyText(target) +
                                      ", 'rb'))\nprint(" + c.added + ")"),
                  c.systemFile ? "{'product': 'X', 'vendor': 'Y'}\n" : "{'vendor': 'Acme'}\n");
        if (!c.dangling) {
            EXPECT_EQ(untouched(target), "1900-01-01 00:00:00 2100-01-01 00:00:00 "
                                         "18446744073709551615\n");
        }
        // Nothing else in the dotfiles folder: no temporary left, no second file.
        size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dots)) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

} // namespace
} // namespace zelvar::testing
