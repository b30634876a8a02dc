// VimoSystemToUser on preference files written by Python's plistlib: what it prints and what
// the user's file holds afterwards.
#include "../cf/deep_plists.h"
#include "tool_fixture.h"

#include <tuple>

namespace zelvar::testing {
namespace {

const std::string kEngine = "com.zelvar.vimo";

// json.dumps keeps the order in which plistlib read the keys, so comparing with its text also
// fixes the key order of the user's file. print adds the newline that the expected texts end with.
std::string userFile(const ToolFixture& f) {
    return ToolFixture::python("import json\nprint(json.dumps(plistlib.load(open(" +
                               pyText(f.userPrefs(kEngine)) + ", 'rb'))))");
}

TEST(VimoSystemToUser, PrintsAndCopiesWhatTheUserLacks) {
    struct Case {
        const char* name;
        std::string system, user; // Python values; "" for no file
        std::string out;
        std::string userAfter; // JSON; "" when no user file must exist
        int exitCode = 0;
    };
    // Both failing rows have exactly one string that cannot be written, hence the singular;
    // FailedWritesEndWithAnError covers the plural.
    const std::string failed =
        "VimoSystemToUser: 1 value of the system's preferences could not be written to the "
        "user's\n";
    // The expected output has three stages: an Add line for each string found in the system's
    // file, a Remove line for each one the user already holds with the same value, then a should
    // copy line and its result for the rest. Add and Remove run keys and value together, so
    // Products/2/vendor = Acme prints as Products2vendorAcme. A differing string of the user's is
    // replaced, but a dictionary or number in its place is kept and counts as a failed write.
    // Products comes before path because capitals sort ahead of small letters.
    const Case cases[] = {
        {"same value on both sides", "{'Products': {'2': {'vendor': 'Acme'}}}",
         "{'Products': {'2': {'vendor': 'Acme'}}}",
         "Add Products2vendorAcme\nRemove Products2vendorAcme\n",
         "{\"Products\": {\"2\": {\"vendor\": \"Acme\"}}}\n"},
        {"user value differs", "{'Products': {'2': {'vendor': 'Acme'}}}",
         "{'Products': {'2': {'vendor': 'Other'}}}",
         "Add Products2vendorAcme\nshould copy  | Products | 2 | vendor | Acme\n"
         "Acme written to user config\n",
         "{\"Products\": {\"2\": {\"vendor\": \"Acme\"}}}\n"},
        {"no user file", "{'path': '/E', 'Products': {'2': {'product': 'S', 'vendor': 'A'}}}", "",
         // plistlib writes keys sorted; the walk follows the file.
         "Add Products2productS\nAdd Products2vendorA\nAdd path/E\n"
         "should copy  | Products | 2 | product | S\nS written to user config\n"
         "should copy  | Products | 2 | vendor | A\nA written to user config\n"
         "should copy  | path | /E\n/E written to user config\n",
         "{\"Products\": {\"2\": {\"product\": \"S\", \"vendor\": \"A\"}}, \"path\": \"/E\"}\n"},
        {"a top-level string replaces the user's", "{'path': '/E', 'base_dir': '/B'}",
         "{'path': '/old', 'base_dir': '/B'}",
         "Add base_dir/B\nAdd path/E\nRemove base_dir/B\nshould copy  | path | /E\n"
         "/E written to user config\n",
         "{\"base_dir\": \"/B\", \"path\": \"/E\"}\n"},
        {"a top-level string where the user holds a dictionary", "{'path': '/E'}",
         "{'path': {'x': 'y'}}",
         "Add path/E\nshould copy  | path | /E\n/E write fail to user config\n",
         "{\"path\": {\"x\": \"y\"}}\n", 1},
        {"numbers, booleans, dates and data are not copied",
         "{'Products': {'n': 3, 'b': True, 'f': 1.5, 'd': b'xy', 'a': ['s'],"
         " 't': datetime.datetime(2020, 1, 1)}}",
         "", "", ""},
        {"a value the user holds as a number stays", "{'Products': {'2': {'vendor': 'Acme'}}}",
         "{'Products': {'2': {'vendor': 7}}}",
         "Add Products2vendorAcme\nshould copy  | Products | 2 | vendor | Acme\n"
         "Acme write fail to user config\n",
         "{\"Products\": {\"2\": {\"vendor\": 7}}}\n", 1},
        {"no system file", "", "{'Products': {'2': {'vendor': 'Acme'}}}", "",
         "{\"Products\": {\"2\": {\"vendor\": \"Acme\"}}}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolFixture f;
        if (!c.system.empty())
            writePlist(f.systemPrefs(kEngine), c.system);
        if (!c.user.empty())
            writePlist(f.userPrefs(kEngine), c.user);
        const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.exitCode == 0 ? "" : failed);
        // With nothing to copy the tool must not leave an empty preference file behind, so the
        // file's absence is checked.
        if (c.userAfter.empty())
            EXPECT_FALSE(pathExists(f.userPrefs(kEngine)));
        else
            EXPECT_EQ(userFile(f), c.userAfter);
    }
}

// Twenty thousand system entries are all copied, in one pass over the user's file.
TEST(VimoSystemToUser, ManyEntriesAreAllCopied) {
    ToolFixture f;
    writePlist(f.systemPrefs(kEngine),
               "{'Products': {str(i): {'product': 'P%d' % i, 'vendor': 'V'} for i in "
               "range(10000)}}");
    const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
    EXPECT_EQ(r.exitCode, 0);
    size_t written = 0;
    // Only the result line of a successful copy holds this text, so each hit is one value: 10000
    // products with two strings each.
    for (size_t at = r.out.find(" written to user config\n"); at != std::string::npos;
         at = r.out.find(" written to user config\n", at + 1))
        ++written;
    EXPECT_EQ(written, 20000u);
    // The count shows that no product was lost; 0 and 9999 are the first and last keys both by
    // number and in plistlib's sorted text order.
    EXPECT_EQ(ToolFixture::python("d = plistlib.load(open(" + pyText(f.userPrefs(kEngine)) +
                                  ", 'rb'))['Products']\n"
                                  "print(len(d), d['0'], d['9999'])"),
              "10000 {'product': 'P0', 'vendor': 'V'} {'product': 'P9999', 'vendor': 'V'}\n");
}

TEST(VimoSystemToUser, PathsThatRunTogetherAlikeStayApart) {
    // a/bc = d and ab/c = d print the same key text; the user holding one of them must not
    // hide the other.
    ToolFixture f;
    writePlist(f.systemPrefs(kEngine), "{'a': {'bc': 'd'}, 'ab': {'c': 'd'}}");
    writePlist(f.userPrefs(kEngine), "{'a': {'bc': 'd'}}");
    const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
    // Two equal Add lines but one Remove: the comparison has to go by the separate keys. Were it
    // made on the joined text abcd, both entries would count as present and ab/c would never reach
    // the user's file.
    EXPECT_EQ(r.out, "Add abcd\nAdd abcd\nRemove abcd\nshould copy  | ab | c | d\n"
                     "d written to user config\n");
    EXPECT_EQ(userFile(f), "{\"a\": {\"bc\": \"d\"}, \"ab\": {\"c\": \"d\"}}\n");
}

TEST(VimoSystemToUser, OversizedKeysAndValuesAreLeftOutWhole) {
    // A key of 1024 bytes takes everything below it along: its value must not land one level
    // up, where the reporter would take it for a product.
    ToolFixture f;
    // The limit lies between 1023 and 1024 bytes: a value of 1023 is copied whole, while a value
    // or key of 1024 is dropped rather than cut. Product 2 shows that dropping its vendor does not
    // cost its product.
    writePlist(f.systemPrefs(kEngine), "{'Products': {'k' * 1024: {'vendor': 'X'}, "
                                       "'2': {'vendor': 'v' * 1024, 'product': 'v' * 1023}}}");
    const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(userFile(f),
              "{\"Products\": {\"2\": {\"product\": \"" + std::string(1023, 'v') + "\"}}}\n");
    EXPECT_EQ(r.out.find("vendor"), std::string::npos);
}

// A preference file that exists but cannot be read counts as empty: nothing is copied from it
// or over it, the file is kept, and the copier names it with the cause (and still ends with 0).
TEST(VimoSystemToUser, DamagedFilesAreReadAsAbsent) {
    // Well formed, but 300 arrays inside each other exceed the reader's depth limit, which has a
    // message of its own, apart from syntax errors.
    const std::string deep = "<plist><dict><key>a</key>" + repeated("<array>", 300) +
                             repeated("</array>", 300) + "</dict></plist>";
    const std::string damagedXml = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
    // The format's eight-byte marker followed by two bytes: enough to be taken for a binary list,
    // yet too short for the 32-byte trailer such a list ends with.
    const std::string damagedBinary("bplist00\xff\xff", 10);
    // This one parses; it is refused because preferences need keys at the top level.
    const std::string array = "<plist><array><string>x</string></array></plist>";
    // A marker, not file contents: the loops below compare against it to make a folder at the path
    // of the preference file.
    const std::string kFolder = "a folder";
    struct Case {
        std::string system, user; // bytes; "" for no file, kFolder for a folder
        std::string systemWhy, userWhy;
    };
    const Case cases[] = {
        {deep, "", "nesting too deep", ""},
        {damagedXml, "", "not a property list", ""},
        {damagedBinary, "", "damaged binary list", ""},
        {array, "", "its top level is not a dictionary", ""},
        {kFolder, "", "is a folder, not a file", ""},
        {"", damagedBinary, "", "damaged binary list"},
        {damagedXml, deep, "not a property list", "nesting too deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemWhy + " / " + c.userWhy);
        ToolFixture f;
        std::string err;
        // The expected stderr is built in this order, system then user, so the row with two
        // damaged files also fixes the order of the messages.
        for (const auto& [path, bytes, why] :
             {std::tuple{f.systemPrefs(kEngine), c.system, c.systemWhy},
              std::tuple{f.userPrefs(kEngine), c.user, c.userWhy}}) {
            if (bytes == kFolder)
                f.run({"/bin/mkdir", "-p", path});
            else if (!bytes.empty())
                f.put(path, bytes);
            if (!why.empty())
                err += "VimoSystemToUser: cannot read " + path + ": " + why + "\n";
        }
        const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
        // No row offers a readable system value, so no write is tried and none can fail; a damaged
        // user file alone does not change the exit code.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        for (const auto& [path, bytes] : {std::pair{f.systemPrefs(kEngine), c.system},
                                          std::pair{f.userPrefs(kEngine), c.user}}) {
            if (bytes.empty()) {
                EXPECT_FALSE(pathExists(path)) << path;
            } else if (bytes != kFolder) {
                // The comparison is made inside EXPECT_TRUE, so a failure names the path without
                // dumping the bytes.
                EXPECT_TRUE(readWhole(path) == bytes) << path;
            }
        }
    }
}

// Writes that fail are reported, and end the copier with 1: a damaged user file is kept, and
// a file where the Preferences folder belongs stops every save.
TEST(VimoSystemToUser, FailedWritesEndWithAnError) {
    // In one run these bytes are the user's damaged preference file, in the other just the
    // contents of a file standing where the folder should be.
    const std::string damaged = "<plist><dict><key>path</key>";
    for (const bool folderIsAFile : {false, true}) {
        SCOPED_TRACE(folderIsAFile ? "Preferences is a file" : "damaged user file");
        ToolFixture f;
        writePlist(f.systemPrefs(kEngine), "{'path': '/E', 'Products': {'2': {'vendor': 'A'}}}");
        const std::string blocked =
            folderIsAFile ? f.home + "/Library/Preferences" : f.userPrefs(kEngine);
        f.put(blocked, damaged);
        const ToolRun r = f.run({ToolFixture::tool("VimoSystemToUser")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("/E write fail to user config\n"), std::string::npos) << r.out;
        // Both values are tried: the first failed write does not stop the second.
        EXPECT_NE(r.out.find("A write fail to user config\n"), std::string::npos) << r.out;
        // With a plain file in place of the folder there is no user file to read, so only the
        // failed writes are reported; a damaged user file is named first, then the writes.
        const std::string unreadable =
            folderIsAFile ? ""
                          : "VimoSystemToUser: cannot read " + blocked + ": not a property list\n";
        EXPECT_EQ(r.err, unreadable +
                             "VimoSystemToUser: 2 values of the system's preferences could not be "
                             "written to the user's\n");
        EXPECT_EQ(readWhole(blocked), damaged);
    }
}

TEST(VimoSystemToUser, HelpAndUnknownArguments) {
    ToolFixture f;
    const ToolRun help = f.run({ToolFixture::tool("VimoSystemToUser"), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("takes no arguments"), std::string::npos);
    const ToolRun bad = f.run({ToolFixture::tool("VimoSystemToUser"), "-x"});
    // Code 2 sets a wrong call apart from the 1 of a failed write.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("Unknown argument: -x"), std::string::npos);
}

} // namespace
} // namespace zelvar::testing
