// Ledgerhand as an installer runs it: command lines, exit codes, messages and the system
// preference files it leaves, read back with Python's plistlib.
#include "tests/support/folder_snapshot.h"
#include "tool_fixture.h"

namespace zelvar::testing {
namespace {

const std::string kEngine = "com.zelvar.vimo";

// Both system files as Python sees them: one line each, "-" for a missing file, "damaged" for
// one plistlib cannot read.
std::string systemFiles(const ToolFixture& f, const std::string& productDomain) {
    // Keys print in the order they have in the file, so comparing these lines also checks the
    // order of writing. FileNotFoundError must be caught first, or a missing file would read as
    // damaged. A value that JSON cannot express prints as damaged too.
    return ToolFixture::python(
        "import json\n"
        "for p in [" +
        pyText(f.systemPrefs(kEngine)) + ", " + pyText(f.systemPrefs(productDomain)) +
        "]:\n"
        "    try:\n"
        "        print(json.dumps(plistlib.load(open(p, 'rb')), sort_keys=False))\n"
        "    except FileNotFoundError:\n"
        "        print('-')\n"
        "    except Exception:\n"
        "        print('damaged')\n");
}

TEST(Ledgerhand, CommandLinesAndExitCodes) {
    // The arguments leave out the program, which the loop puts in front. The last field says
    // whether the engine's preference file must exist afterwards.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message; // on standard error
        bool wrote;
    };
    // Exit code 1 goes with a message about one bad argument. 255 comes without a message, when a
    // mandatory flag is absent or the id is 0. The range cases sit at the edges of a 32-bit signed
    // integer: 2147483647 is accepted, while 2147483648 and -2147483649 are refused.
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
        // A fresh fixture for each case: a file registered by an earlier case would otherwise make
        // the check for a written file pass or fail wrongly.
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
        // Searching from position 0 and expecting 0 makes this a prefix test, so the text after
        // "built " is free to change between builds.
        EXPECT_EQ(r.out.rfind("VIMO v1, 8, 3, 7 Ledgerhand built ", 0), 0u) << r.out;
        const bool usage =
            r.out.find("mandatory flags:\n-v vendor\n-p product\n-n productid\n"
                       "-b base_dir\n-s sample_dir\n-d data_dir\n-i install_dir\n") !=
            std::string::npos;
        // In these cases the usage text goes with each non-zero exit code, including the argument
        // errors, and is left out on success.
        EXPECT_EQ(usage, c.exitCode != 0);
        EXPECT_EQ(pathExists(f.systemPrefs(kEngine)), c.wrote);
    }
}

// Asking for help is a success with exit code 0, unlike a command line without arguments, which
// shows the same list of flags but ends with 255. Not even the Library folder may be created.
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

// The flags are given in another order than the keys are expected in, so the file's order must
// come from the tool and not from the command line.
TEST(Ledgerhand, BankRegistrationWritesTheKeysInOrder) {
    ToolFixture f;
    const ToolRun r =
        f.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "007", "-a",
               "/B/Piano.bank.zip", "-s", "/S", "-b", "/Base", "-i", "/I", "-d", "/D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The id "007" is stored under the key "7", as a number written back in decimal. The sample
    // and data folders appear twice, once inside the bank's own entry and once for the product,
    // while the install and base folders appear only for the product.
    EXPECT_EQ(systemFiles(f, "com.Y.X"),
              "{\"Products\": {\"7\": {\"product\": \"X\", \"vendor\": \"Y\"}}}\n"
              "{\"Banks\": {\"Piano\": {\"bank_path\": \"/B/Piano.bank.zip\", \"sample_dir\": "
              "\"/S\", \"data_dir\": \"/D\"}}, \"sample_dir\": \"/S\", \"data_dir\": \"/D\", "
              "\"install_dir\": \"/I\", \"base_dir\": \"/Base\"}\n");
    // Nothing of the user's, nothing outside the temporary root.
    EXPECT_FALSE(pathExists(f.home + "/Library"));
}

TEST(Ledgerhand, BankNamesLoseTwoExtensions) {
    // At most two extensions are removed, counted from the end: "a.b.c.d" loses ".d" and ".c" and
    // keeps "a.b", "Strings.zip" loses its only one, and a name without a dot stays as it is.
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
        // Only the first key is printed, which is enough because each fixture registers a single
        // bank; print adds the newline expected below.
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
    // Both products share the vendor and the engine's file but have their own ids, so the removal
    // has a neighbour it could damage.
    ASSERT_EQ(f.run({lh, "-p", "X", "-v", "Y", "-n", "4", "-b", "/Base"}).exitCode, 0);
    ASSERT_EQ(f.run({lh, "-p", "Z", "-v", "Y", "-n", "5"}).exitCode, 0);
    // The removal passes another base folder on purpose. The product's file must still say "/Base"
    // afterwards, which shows that with -r the folder flags are not written and the product's own
    // file is left in place.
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
    // The tool needs this path to be a folder, so the system answers "Not a directory", and that
    // text must reach the error message together with the file's path.
    f.put(f.root + "/Library/Preferences", "not a folder");
    const ToolRun write =
        f.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3", "-b", "/B"});
    EXPECT_EQ(write.exitCode, 2);
    EXPECT_EQ(write.err, "Could not register product 3: " + f.systemPrefs(kEngine) +
                             ": Not a directory; nothing was changed\n");

    // A damaged preference file is kept, and the write reported as failed.
    ToolFixture g;
    // The property list breaks off after a key, so it cannot be parsed. A second fixture is used
    // because the first one has a plain file in place of the folder.
    g.put(g.systemPrefs(kEngine), "<plist><dict><key>Products</key>");
    const ToolRun damaged =
        g.run({ToolFixture::tool("Ledgerhand"), "-p", "X", "-v", "Y", "-n", "3"});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_EQ(damaged.err, "Could not register product 3: " + g.systemPrefs(kEngine) +
                               ": not a property list; nothing was changed\n");
    // Compared byte for byte: a tool that started over with an empty dictionary would lose
    // whatever the damaged file still held.
    EXPECT_EQ(readWhole(g.systemPrefs(kEngine)), "<plist><dict><key>Products</key>");
    const ToolRun removal =
        g.run({ToolFixture::tool("Ledgerhand"), "-r", "-p", "X", "-v", "Y", "-n", "3"});
    // A removal must read the engine's file before it can take an entry out, so the damage gives
    // the same exit code 2 as a failed registration.
    EXPECT_EQ(removal.exitCode, 2);
    EXPECT_NE(removal.err.find("Could not remove Products/3"), std::string::npos);
}

TEST(Ledgerhand, ProductNamesCannotLeaveThePreferencesFolder) {
    ToolFixture f;
    const ToolRun r = f.run({ToolFixture::tool("Ledgerhand"), "-p", "../../../escape", "-v", "Y",
                             "-n", "3", "-b", "/B"});
    // The name is accepted as an argument and fails as a registration, hence 2 and not the 1 of an
    // invalid argument.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(pathExists(f.folder / "escape.plist"));
    EXPECT_FALSE(pathExists(f.root + "/escape.plist"));
}

// A registration is written whole or not at all: when either domain cannot take its keys, both
// domains read as they did before (values put back, dictionaries made on the way removed, other
// keys kept) and no file appears; a bank path's trailing slashes are passed over, and a path
// that still gives no bank name is refused before anything is written. Files are Python values,
// or raw bytes when they start with "<"; %ENGINE% and %PRODUCT% stand for the two files.
TEST(Ledgerhand, ARegistrationIsWholeOrAbsent) {
    // Id 5 is already taken, with another product name and an extra key. A failed registration of
    // 5 must therefore bring back "Old" and keep "extra", while one of 6 must leave no new entry;
    // "path" stands for unrelated keys beside Products.
    const std::string registered =
        "{'Products': {'4': {'product': 'Q', 'vendor': 'V'}, "
        "'5': {'product': 'Old', 'extra': 'kept', 'vendor': 'Y'}}, 'path': '/E'}";
    const std::string damaged = "<plist><dict><key>a</key>";
    // Shared by the cases that register id 5 with a bank called Piano while Banks is a string, so
    // there is no dictionary to put the bank into.
    const std::string noBank = "Could not register product 5: com.Y.X: a value on the way to "
                               "Banks/Piano/bank_path is not a dictionary; nothing was changed\n";
    struct Case {
        const char* name;
        std::string engine, product; // "" for no file
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        std::string after; // both files as JSON lines; "" when they must read as before
    };
    // In most failing cases the engine's file could take its entry and only the product's side is
    // at fault, so a half-written registration would show. The case without Products also checks
    // that a dictionary created for the entry does not stay behind empty. The bank path cases with
    // exit code 1 are refused as arguments, before any file matters.
    const Case cases[] = {
        {"a vendor that makes the product's domain no file name",
         registered,
         "",
         {"-v", "../../x", "-p", "P", "-n", "5", "-s", "/s"},
         2,
         "Could not register product 5: com.../../x.P: not a name a preference file can have; "
         "nothing was changed\n",
         ""},
        {"a product file whose Banks is no dictionary",
         registered,
         "{'Banks': 'none'}",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", "/B/Piano.zip", "-s", "/S"},
         2,
         noBank,
         ""},
        {"a new id, taken back",
         registered,
         "{'Banks': 'none'}",
         {"-p", "X", "-v", "Y", "-n", "6", "-a", "/B/Piano.zip"},
         2,
         "Could not register product 6: com.Y.X: a value on the way to Banks/Piano/bank_path is "
         "not a dictionary; nothing was changed\n",
         ""},
        {"no Products before",
         "{'path': '/E'}",
         "{'Banks': 'none'}",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", "/B/Piano.zip"},
         2,
         noBank,
         ""},
        {"a damaged product file",
         registered,
         damaged,
         {"-p", "X", "-v", "Y", "-n", "5", "-b", "/B"},
         2,
         "Could not register product 5: %PRODUCT%: not a property list; nothing was changed\n",
         ""},
        {"a damaged engine file",
         damaged,
         "",
         {"-p", "X", "-v", "Y", "-n", "5", "-b", "/B"},
         2,
         "Could not register product 5: %ENGINE%: not a property list; nothing was changed\n",
         ""},
        {"a bank path ending in a slash",
         "",
         "",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", "/some/folder/"},
         0,
         "",
         "{\"Products\": {\"5\": {\"product\": \"X\", \"vendor\": \"Y\"}}}\n"
         "{\"Banks\": {\"folder\": {\"bank_path\": \"/some/folder/\"}}}\n"},
        {"a bank path of slashes only",
         registered,
         "",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", "//"},
         1,
         "Invalid argument: // (the path gives no bank name)\n",
         ""},
        {"an empty bank path",
         "",
         "",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", ""},
         1,
         "Invalid argument:  (the path gives no bank name)\n",
         ""},
        {"a bank file named by its extensions only",
         "",
         "",
         {"-p", "X", "-v", "Y", "-n", "5", "-a", "/B/.bank.zip"},
         1,
         "Invalid argument: /B/.bank.zip (the path gives no bank name)\n",
         ""},
    };
    // Only the names are kept, since the contents of the two preference files are compared
    // separately; this list is there to catch files or folders that appear or vanish.
    const auto names = [](const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& [name, entry] : test_support::snapshotFolder(folder))
            out.push_back(name);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolFixture f;
        // The second path is fixed to com.Y.X, also for the case with another vendor, where that
        // file is absent and must stay so.
        const std::string engineFile = f.systemPrefs(kEngine),
                          productFile = f.systemPrefs("com.Y.X");
        for (const auto& [path, content] :
             {std::pair{engineFile, c.engine}, std::pair{productFile, c.product}}) {
            // Text starting with "<" is written raw, since the damaged sample could not be
            // produced by a property list writer; an empty string creates no file at all.
            if (content.rfind("<", 0) == 0)
                f.put(path, content);
            else if (!content.empty())
                writePlist(path, content);
        }
        // Taken through the same reader as the later comparison, so a file that was missing or
        // damaged at the start has to read that way again.
        const std::string before = systemFiles(f, "com.Y.X");
        const auto filesBefore = names(f.root);
        std::vector<std::string> argv{ToolFixture::tool("Ledgerhand")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ToolRun r = f.run(argv);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The fixture decides the real paths, so they can only be filled in here. Each mark is
        // replaced once, which suffices as no message names a file twice.
        std::string err = c.err;
        for (const auto& [mark, path] : {std::pair{std::string("%ENGINE%"), engineFile},
                                         std::pair{std::string("%PRODUCT%"), productFile}})
            if (const size_t at = err.find(mark); at != std::string::npos)
                err.replace(at, mark.size(), path);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(systemFiles(f, "com.Y.X"), c.after.empty() ? before : c.after);
        // A successful registration may create files, so the list of names has to stay equal only
        // after a failure.
        if (c.exitCode != 0) {
            EXPECT_EQ(names(f.root), filesBefore);
            // A damaged file is kept as it is.
            for (const auto& [path, content] :
                 {std::pair{engineFile, c.engine}, std::pair{productFile, c.product}}) {
                // The comparison above sees just the word "damaged" before and after, which would
                // also hold for other broken bytes, so the raw contents are checked as well.
                if (content.rfind("<", 0) == 0) {
                    EXPECT_EQ(readWhole(path), content);
                }
            }
        }
    }
}

} // namespace
} // namespace zelvar::testing
