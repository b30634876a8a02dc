// Ledgerhand as an installer runs it: command lines, exit codes, messages and the system
// preference files it leaves, read back with Python's plistlib.
#include "tool_fixture.h"

namespace zelvar::testing {
namespace {

const std::string kEngine = "com.zelvar.vimo";

// Both system files as Python sees them: one line each, "-" for a missing file.
std::string systemFiles(const ToolFixture& f, const std::string& productDomain) {
    return ToolFixture::python(
        "import json\n"
        "for p in [" +
        pyText(f.systemPrefs(kEngine)) + ", " + pyText(f.systemPrefs(productDomain)) +
        "]:\n"
        "    try:\n"
        "        print(json.dumps(plistlib.load(open(p, 'rb')), sort_keys=False))\n"
        "    except FileNotFoundError:\n"
        "        print('-')\n");
}

TEST(Ledgerhand, CommandLinesAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message; // on standard error
        bool wrote;
    };
    const Case cases[] = {
        {{}, 255, "", false},
        {{"-p", "X", "-v", "Y", "-n", "3", "extra"}, 1, "Invalid argument: extra\n", false},
        {{"-p", "X", "-v", "Y", "-n"}, 1, "Invalid argument: -n\n", false},
        {{"-P", "X", "-v", "Y", "-n", "3"}, 1, "Invalid argument: -P\n", false},
        {{"-px", "-v", "Y", "-n", "3"}, 1, "Invalid argument: -px\n", false},
        {{"-:", "X"}, 1, "Invalid argument: -:\n", false},
        {{"-p", "X", "-v", "Y", "-n", "0"}, 255, "", false},
        // An id is a whole decimal number: nothing is read from the head of anything else.
        {{"-p", "X", "-v", "Y", "-n", "abc"},
         1,
         "Invalid argument: abc (not a whole number)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "1e3"},
         1,
         "Invalid argument: 1e3 (not a whole number)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "12abc"},
         1,
         "Invalid argument: 12abc (not a whole number)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "0x10"},
         1,
         "Invalid argument: 0x10 (not a whole number)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", " 5"},
         1,
         "Invalid argument:  5 (not a whole number)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", ""}, 1, "Invalid argument:  (not a whole number)\n", false},
        {{"-p", "X", "-v", "Y", "-n", "-"}, 1, "Invalid argument: - (not a whole number)\n", false},
        {{"-p", "X", "-v", "Y", "-n", "007"}, 0, "", true},
        // Ids that do not fit are refused, not wrapped into another product's id.
        {{"-p", "X", "-v", "Y", "-n", "99999999999999"},
         1,
         "Invalid argument: 99999999999999 (number out of range)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "2147483648"},
         1,
         "Invalid argument: 2147483648 (number out of range)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "-2147483649"},
         1,
         "Invalid argument: -2147483649 (number out of range)\n",
         false},
        {{"-p", "X", "-v", "Y", "-n", "2147483647"}, 0, "", true},
        {{"-p", "X", "-v", "Y"}, 255, "", false},
        {{"-v", "Y", "-n", "3"}, 255, "", false},
        {{"/p", "X", "/v", "Y", "/n", "3"}, 0, "", true},
        {{"-p", "X", "-v", "Y", "-n", "3"}, 0, "", true},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        std::vector<std::string> argv{ToolFixture::tool("Ledgerhand")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ToolRun r = f.run(argv);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out.rfind("VIMO v1, 8, 3, 7 Ledgerhand built ", 0), 0u) << r.out;
        const bool usage =
            r.out.find("mandatory flags:\n-v vendor\n-p product\n-n productid\n"
                       "-b base_dir\n-s sample_dir\n-d data_dir\n-i install_dir\n") !=
            std::string::npos;
        EXPECT_EQ(usage, c.exitCode != 0);
        EXPECT_EQ(pathExists(f.systemPrefs(kEngine)), c.wrote);
    }
}

TEST(Ledgerhand, HelpAnswersWithUsage) {
    for (const char* flag : {"--help", "-h"}) {
        ToolFixture f;
        const ToolRun r = f.run({ToolFixture::tool("Ledgerhand"), flag});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("-a bank_file"), std::string::npos);
        EXPECT_NE(r.out.find("mandatory flags:"), std::string::npos);
        EXPECT_FALSE(pathExists(f.root + "/Library"));
    }
}

TEST(Ledgerhand, BankRegistrationWritesTheKeysInOrder) {
    ToolFixture f;
    const ToolRun r =
        f.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "007", "-a",
               "/B/Piano.bank.zip", "-s", "/S", "-b", "/Base", "-i", "/I", "-d", "/D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(systemFiles(f, "com.Y.X"),
              "{\"Products\": {\"7\": {\"product\": \"X\", \"vendor\": \"Y\"}}}\n"
              "{\"Banks\": {\"Piano\": {\"bank_path\": \"/B/Piano.bank.zip\", \"sample_dir\": "
              "\"/S\", \"data_dir\": \"/D\"}}, \"sample_dir\": \"/S\", \"data_dir\": \"/D\", "
              "\"install_dir\": \"/I\", \"base_dir\": \"/Base\"}\n");
    // Nothing of the user's, nothing outside the temporary root.
    EXPECT_FALSE(pathExists(f.home + "/Library"));
}

TEST(Ledgerhand, BankNamesLoseTwoExtensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"/B/Strings.bank.zip", "Strings"},
        {"/B/Strings", "Strings"},
        {"Strings.zip", "Strings"},
        {"/B/a.b.c.d", "a.b"},
    };
    for (const auto& [path, bank] : cases) {
        ToolFixture f;
        ASSERT_EQ(
            f.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "1", "-a", path})
                .exitCode,
            0);
        EXPECT_EQ(ToolFixture::python("print(list(plistlib.load(open(" +
                                      pyText(f.systemPrefs("com.Y.X")) +
                                      ", 'rb'))['Banks'].keys())[0])"),
                  std::string(bank) + "\n")
            << path;
    }
}

TEST(Ledgerhand, RemoveTakesOutOnlyTheProductEntry) {
    ToolFixture f;
    const std::string lh = ToolFixture::tool("Ledgerhand");
    ASSERT_EQ(f.run({lh, "-p", "X", "-v", "Y", "-n", "4", "-b", "/Base"}).exitCode, 0);
    ASSERT_EQ(f.run({lh, "-p", "Z", "-v", "Y", "-n", "5"}).exitCode, 0);
    const ToolRun r = f.run({lh, "-r", "-p", "X", "-v", "Y", "-n", "4", "-b", "/Other"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(systemFiles(f, "com.Y.X"),
              "{\"Products\": {\"5\": {\"product\": \"Z\", \"vendor\": \"Y\"}}}\n"
              "{\"base_dir\": \"/Base\"}\n");
}

TEST(Ledgerhand, AFailedWriteIsReportedNotHidden) {
    // As root no permission stops a write; a file standing where the Preferences folder
    // belongs does.
    ToolFixture f;
    f.put(f.root + "/Library/Preferences", "not a folder");
    const ToolRun write =
        f.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3", "-b", "/B"});
    EXPECT_EQ(write.exitCode, 2);
    EXPECT_EQ(write.err, "Could not register product 3: " + f.systemPrefs(kEngine) +
                             ": Not a directory; nothing was registered\n");

    // A damaged preference file is kept, and the write reported as failed.
    ToolFixture g;
    g.put(g.systemPrefs(kEngine), "<plist><dict><key>Products</key>");
    const ToolRun damaged =
        g.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3"});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_EQ(damaged.err, "Could not register product 3: " + g.systemPrefs(kEngine) +
                               ": not a property list; nothing was registered\n");
    EXPECT_EQ(readWhole(g.systemPrefs(kEngine)), "<plist><dict><key>Products</key>");
    const ToolRun removal =
        g.run({ToolFixture::tool("Ledgerhand"), "-r", "-p", "X", "-v", "Y", "-n", "3"});
    EXPECT_EQ(removal.exitCode, 2);
    EXPECT_NE(removal.err.find("Could not remove Products/3"), std::string::npos);
}

TEST(Ledgerhand, ProductNamesCannotLeaveThePreferencesFolder) {
    ToolFixture f;
    const ToolRun r = f.run({ToolFixture::tool("Ledgerhand"), "-p", "../../../escape", "-v", "Y",
                             "-n", "3", "-b", "/B"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(pathExists(f.folder / "escape.plist"));
    EXPECT_FALSE(pathExists(f.root + "/escape.plist"));
}

} // namespace
} // namespace zelvar::testing
