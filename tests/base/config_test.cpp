/*
 * Checks the preference store against real property list files: Python's plistlib writes what the
 * store reads and reads what the store writes, so an error shared by the store's reader and writer
 * cannot hide. Each test works in a temporary home and system root set by the fixture, and the
 * level argument selects which of the two files a call uses or tries first. Refused calls are
 * checked twice, by their return value and by the old output or file bytes being unchanged. Tests
 * that need lost privileges or a file size limit run in a forked child, which keeps those changes
 * out of the test process.
 */
#include "base/config.h"

#include "platform/cf/user_folders.h"
#include "temp_folder.h"
#include "tests/cf/plistlib.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zelvar {
namespace {

using testing::runPython;
using testing::TempFolder;
using Keys = std::vector<std::string>;

// A file that cannot be opened reads as empty text, so comparisons of before and after rest on an
// earlier successful write.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    // lstat does not follow links, so even a dangling link counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs fn in a child process, as an unprivileged user when asked (root may write anywhere),
// and returns its answer; -1 when the child could not run it.
template <class Fn> int inChild(bool unprivileged, Fn fn) {
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. The exit code 77 lies outside the answers 0 and 1, so the parent reads it as
        // "could not run".
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        ::_exit(fn() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal and exit codes above 1 both become -1, which keeps a crash apart from an
    // answer of false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

// A temporary home and system root, so that no test touches the machine's own folders.
class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override {
        cf::setHomeDirectoryOverride(home.path());
        cf::setSystemRootOverride(system.path());
    }
    // Runs while both temporary folders still exist, since members are destroyed only after
    // TearDown.
    void TearDown() override {
        cf::setHomeDirectoryOverride("");
        cf::setSystemRootOverride("");
    }
    std::string userFile(const std::string& domain = "com.zelvar.test") const {
        return home.path() + "/Library/Preferences/" + domain + ".plist";
    }
    std::string systemFile(const std::string& domain = "com.zelvar.test") const {
        return system.path() + "/Library/Preferences/" + domain + ".plist";
    }
    // Writes a preference file with plistlib; tree is a Python expression.
    void pythonWrites(const std::string& path, const std::string& tree, bool binary = false) {
        bool ok = false;
        // The path is pasted into a Python literal in single quotes, so it must not contain a
        // quote or backslash. Keys are written unsorted because some tests depend on their order
        // in the file.
        const std::string out =
            runPython("import os\nos.makedirs(os.path.dirname('" + path + "'), exist_ok=True)\n" +
                          "plistlib.dump(" + tree + ", open('" + path + "', 'wb'), fmt=plistlib." +
                          (binary ? "FMT_BINARY" : "FMT_XML") + ", sort_keys=False)",
                      ok);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ok) << out;
    }
    // What plistlib reads from a file the store wrote, printed by Python.
    std::string pythonReads(const std::string& path) {
        bool ok = false;
        // Python prints a dictionary in insertion order, so the expected strings fix the order of
        // the keys in the file as well as their values.
        const std::string out = runPython("print(plistlib.load(open('" + path + "', 'rb')))", ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
    const std::string domain = "com.zelvar.test";
    TempFolder home, system;
};

TEST_F(ConfigStore, ReadsFilesPlistlibWrites) {
    // The second round overwrites both files in binary form, and the same answers are expected
    // from it.
    for (bool binary : {false, true}) {
        pythonWrites(userFile(),
                     "{'base_dir': '/data/voices', 'count': -12, 'big': 2**31, "
                     "'whole': 3.0, 'half': 3.5, 'word': 'x', 'flag': True}",
                     binary);
        pythonWrites(systemFile(), "{'base_dir': 'system', 'only_system': 'S', 'n': 2147483647}",
                     binary);
        std::string s;
        EXPECT_TRUE(readConfigStringValue(domain, "base_dir", s, CONFIG_LEVEL_USER));
        EXPECT_EQ(s, "/data/voices") << "the user's value comes first";
        EXPECT_TRUE(readConfigStringValue(domain, "only_system", s, CONFIG_LEVEL_SYSTEM));
        EXPECT_EQ(s, "S");

        // An integer must fit 32 bits: 2147483647 is read, and 2**31, one more, is not. A real
        // number counts when it is whole, so 3.0 gives 3 and 3.5 fails, and neither text nor a
        // boolean is converted. The key n is found only in the system's file, although the user
        // level is asked.
        const struct {
            const char* key;
            bool found;
            int value;
        } ints[] = {
            {"count", true, -12}, {"n", true, 2147483647}, {"whole", true, 3}, {"big", false, 0},
            {"half", false, 0},   {"word", false, 0},      {"flag", false, 0}, {"none", false, 0},
        };
        for (const auto& c : ints) {
            // 99 occurs in no file, so a failed read that wrote to the output would show.
            int v = 99;
            EXPECT_EQ(readConfigIntValue(domain, c.key, v, CONFIG_LEVEL_USER), c.found) << c.key;
            EXPECT_EQ(v, c.found ? c.value : 99) << c.key << " binary " << binary;
        }
    }
}

TEST_F(ConfigStore, PlistlibReadsFilesTheStoreWrites) {
    // The literal is split because the letter e is a hex digit and would otherwise be taken into
    // the escape before it.
    ASSERT_TRUE(writeConfigStringValue(domain, "name",
                                       "Gr\xc3\xbc\xc3\x9f"
                                       "e",
                                       CONFIG_LEVEL_USER));
    ASSERT_TRUE(writeConfigIntValue(domain, "level", -7, CONFIG_LEVEL_USER));
    ASSERT_TRUE(writeConfigIntValue(domain, "max", INT32_MAX, CONFIG_LEVEL_USER));
    ASSERT_TRUE(writeConfigStringValue(domain, ConfigKeyPath{"Products", "7", "product"},
                                       "Cantovox", CONFIG_LEVEL_USER));
    // The second value under the same parent must join the existing dictionary, not replace it.
    ASSERT_TRUE(writeConfigStringValue(domain, ConfigKeyPath{"Products", "7", "bank"}, "b1",
                                       CONFIG_LEVEL_USER));
    ASSERT_TRUE(deleteConfigValue(domain, "level", CONFIG_LEVEL_USER));
    // The deleted level is gone and the remaining keys keep the order in which they were first
    // written.
    EXPECT_EQ(pythonReads(userFile()), "{'name': 'Grüße', 'max': 2147483647, 'Products': {'7': "
                                       "{'product': 'Cantovox', 'bank': 'b1'}}}\n");
    EXPECT_FALSE(exists(systemFile())) << "writes at level 0 stay the user's";
}

TEST_F(ConfigStore, StringLimit) {
    // The limit is 2047 bytes of UTF-8, for values and for listed keys alike. A value that is too
    // long makes the read fail, whereas a key that is too long is just left out of the list, as
    // with the 2048 x characters under Root.
    pythonWrites(userFile(), "{'fits': 'a' * 2047, 'long': 'b' * 2048, 'wide': '\\u00e9' * 1024, "
                             "'Root': {'k' * 2047: 1, 'x' * 2048: 2, 'ok': 3}}");
    std::string s = "previous";
    EXPECT_TRUE(readConfigStringValue(domain, "fits", s, CONFIG_LEVEL_USER));
    EXPECT_EQ(s, std::string(2047, 'a'));
    s = "previous";
    EXPECT_FALSE(readConfigStringValue(domain, "long", s, CONFIG_LEVEL_USER));
    EXPECT_FALSE(readConfigStringValue(domain, "wide", s, CONFIG_LEVEL_USER))
        << "1024 characters of two bytes each are 2048 bytes";
    EXPECT_EQ(s, "previous");
    Keys keys;
    EXPECT_TRUE(listConfigKeys(domain, "", keys, CONFIG_LEVEL_USER)) << "an empty key is Root";
    EXPECT_EQ(keys, (Keys{std::string(2047, 'k'), "ok"}));
}

TEST_F(ConfigStore, KeyPathWriterLengths) {
    // One to three keys make a valid path, and missing dictionaries are created on the way. Paths
    // of four keys or none are refused before the file changes, which the byte comparison
    // confirms.
    EXPECT_TRUE(
        writeConfigStringValue(domain, ConfigKeyPath{"A", "B", "C"}, "v", CONFIG_LEVEL_USER));
    EXPECT_EQ(pythonReads(userFile()), "{'A': {'B': {'C': 'v'}}}\n");
    const std::string before = readAll(userFile());
    EXPECT_FALSE(
        writeConfigStringValue(domain, ConfigKeyPath{"A", "B", "C", "D"}, "w", CONFIG_LEVEL_USER));
    EXPECT_FALSE(writeConfigStringValue(domain, ConfigKeyPath{}, "w", CONFIG_LEVEL_USER));
    EXPECT_EQ(readAll(userFile()), before);
    EXPECT_TRUE(writeConfigStringValue(domain, ConfigKeyPath{"top"}, "t", CONFIG_LEVEL_USER));
    // A value in the way is not turned into a dictionary.
    EXPECT_FALSE(writeConfigStringValue(domain, ConfigKeyPath{"top", "x"}, "t", CONFIG_LEVEL_USER));
    // The byte FF never occurs in UTF-8, so the value cannot be stored, and the old value v has to
    // survive the attempt.
    EXPECT_FALSE(writeConfigStringValue(domain, ConfigKeyPath{"A", "B", "C"}, std::string("\xff"),
                                        CONFIG_LEVEL_USER));
    EXPECT_EQ(pythonReads(userFile()), "{'A': {'B': {'C': 'v'}}, 'top': 't'}\n");
}

TEST_F(ConfigStore, RegistrarWritesTheSystemFile) {
    // Level 1 writes for any user: the system's file, which levels 0, 1 and 3 read back.
    ASSERT_TRUE(writeConfigStringValue(domain, ConfigKeyPath{"Products", "7", "product"}, "P7",
                                       CONFIG_LEVEL_SYSTEM));
    ASSERT_TRUE(writeConfigStringValue(domain, ConfigKeyPath{"Products", "8", "product"}, "P8",
                                       CONFIG_LEVEL_SYSTEM));
    EXPECT_FALSE(exists(userFile()));
    EXPECT_EQ(pythonReads(systemFile()),
              "{'Products': {'7': {'product': 'P7'}, '8': {'product': 'P8'}}}\n");
    // The user has no file at this point, so the user level can only answer from the system's
    // file.
    for (CONFIG_LEVEL level : {CONFIG_LEVEL_USER, CONFIG_LEVEL_SYSTEM, CONFIG_LEVEL_SYSTEM_FILE}) {
        std::string s;
        EXPECT_TRUE(
            readConfigStringValue(domain, ConfigKeyPath{"Products", "7", "product"}, s, level))
            << level;
        EXPECT_EQ(s, "P7");
    }
    Keys keys;
    // The merged listing ignores case in the parent key: "products" finds "Products".
    EXPECT_TRUE(listAndMergeSystemUserConfigKeys(domain, "products", keys));
    EXPECT_EQ(keys, (Keys{"7", "8"}));
    keys.clear();
    EXPECT_TRUE(listConfigKeys(domain, "Products", keys, CONFIG_LEVEL_SYSTEM));
    EXPECT_EQ(keys, (Keys{"7", "8"}));

    // The path names the parent dictionaries and the separate argument names the entry to remove,
    // so Products itself stays with key 8.
    EXPECT_TRUE(deleteConfigKey(domain, ConfigKeyPath{"Products"}, "7", CONFIG_LEVEL_SYSTEM));
    EXPECT_EQ(pythonReads(systemFile()), "{'Products': {'8': {'product': 'P8'}}}\n");
    const std::string before = readAll(systemFile());
    EXPECT_TRUE(deleteConfigKey(domain, ConfigKeyPath{"Nothing", "here"}, "x", CONFIG_LEVEL_SYSTEM))
        << "nothing to remove is not a failure";
    // Three parents plus the entry would make four levels, one more than the store handles. Unlike
    // a missing entry, that is a failure.
    EXPECT_FALSE(deleteConfigKey(domain, ConfigKeyPath{"a", "b", "c"}, "x", CONFIG_LEVEL_SYSTEM));
    // The form without a path does not remove a top-level key. The call with an empty path,
    // further down, does.
    EXPECT_FALSE(deleteConfigKey(domain, "Products", CONFIG_LEVEL_SYSTEM));
    EXPECT_EQ(readAll(systemFile()), before);
    EXPECT_TRUE(deleteConfigKey(domain, ConfigKeyPath{}, "Products", CONFIG_LEVEL_SYSTEM));
    EXPECT_EQ(pythonReads(systemFile()), "{}\n");
}

TEST_F(ConfigStore, KeyPathReadLevels) {
    // Deep exists in both files with different content, so a lookup that stopped at the user's
    // dictionary would miss the system's a and b.
    pythonWrites(systemFile(), "{'key': 'system', 'Deep': {'a': {'b': 'sys-b'}, 'n': 5}}");
    pythonWrites(userFile(), "{'key': 'user', 'Deep': {'other': 'u'}, 'Flat': 'f'}");
    // A path must end at a string: a number, a dictionary, a step through the string Flat and an
    // empty path all fail. The system file level never shows the user's entries, so Deep/other is
    // missing there.
    const struct {
        ConfigKeyPath path;
        CONFIG_LEVEL level;
        bool found;
        const char* value;
    } cases[] = {
        {{"key"}, CONFIG_LEVEL_USER, true, "user"},
        {{"key"}, CONFIG_LEVEL_SYSTEM_FILE, true, "system"},
        // Only in the system's file: reached through the direct read.
        {{"Deep", "a", "b"}, CONFIG_LEVEL_USER, true, "sys-b"},
        {{"Deep", "a", "b"}, CONFIG_LEVEL_SYSTEM, true, "sys-b"},
        {{"Deep", "other"}, CONFIG_LEVEL_USER, true, "u"},
        {{"Deep", "other"}, CONFIG_LEVEL_SYSTEM_FILE, false, ""},
        {{"Deep", "n"}, CONFIG_LEVEL_USER, false, ""},
        {{"Flat", "x"}, CONFIG_LEVEL_USER, false, ""},
        {{"Deep", "a"}, CONFIG_LEVEL_USER, false, ""},
        {{}, CONFIG_LEVEL_USER, false, ""},
    };
    for (const auto& c : cases) {
        std::string s = "previous";
        EXPECT_EQ(readConfigStringValue(domain, c.path, s, c.level), c.found)
            << c.path.size() << " keys, level " << c.level;
        EXPECT_EQ(s, c.found ? c.value : "previous");
    }
}

TEST_F(ConfigStore, UserFileReadIgnoresCase) {
    // Both spellings match base_dir once case is ignored, and they stay in this order in the file.
    // None matches exactly, so the ordinary user level finds nothing.
    pythonWrites(userFile(), "{'Base_Dir': 'first', 'BASE_DIR': '/last', 'other': 1}");
    std::string s;
    EXPECT_TRUE(readConfigStringValue(domain, "base_dir", s, CONFIG_LEVEL_USER_FILE));
    EXPECT_EQ(s, "/last") << "the last match in the file wins";
    EXPECT_FALSE(readConfigStringValue(domain, "base_dir", s, CONFIG_LEVEL_USER))
        << "the preferences compare exactly";
    EXPECT_FALSE(readConfigStringValue(domain, "other", s, CONFIG_LEVEL_USER_FILE));
    EXPECT_TRUE(
        readConfigStringValue(domain, ConfigKeyPath{"BASE_dir"}, s, CONFIG_LEVEL_USER_FILE));
}

TEST_F(ConfigStore, Listings) {
    // The two parents differ in case and the two files in format, and both must still be merged
    // into one list.
    pythonWrites(systemFile(), "{'Plugins': {'b': 1, 'B': 2, 'shared': 3}}", true);
    pythonWrites(userFile(), "{'plugins': {'shared': 4, 'a': 5, '\\u00e9': 6}, "
                             "'P': {'VST': {'id1': 'x', 'id2': 'y'}, 'AU': {}, 'S': 's'}, "
                             "'k' * 2048: 1}");
    // New keys go after what the list already holds, and only they are sorted: B is 42, a is 61
    // and é starts with C3. The key "shared" occurs in both files and is listed once.
    Keys keys{"kept"};
    EXPECT_TRUE(listAndMergeSystemUserConfigKeys(domain, "PLUGINS", keys));
    EXPECT_EQ(keys, (Keys{"kept", "B", "a", "b", "shared", "\xc3\xa9"})) << "byte order, once";

    // An empty dictionary, a string and a missing key all report false. Listed keys keep the order
    // of the file, unlike in the merged listing.
    const struct {
        ConfigKeyPath path;
        bool ok;
        Keys keys;
    } cases[] = {
        {{"P", "VST"}, true, {"id1", "id2"}},
        {{"P", "AU"}, false, {}},
        {{"P", "S"}, false, {}},
        {{"P", "none"}, false, {}},
        {{"Plugins", "b"}, false, {}}, // only in the system's file
        {{"P"}, true, {"VST", "AU", "S"}},
        {{}, true, {"plugins", "P"}}, // the over-long key is left out
    };
    for (const auto& c : cases) {
        Keys got;
        EXPECT_EQ(listConfigKeys(domain, c.path, got, CONFIG_LEVEL_USER), c.ok) << c.path.size();
        EXPECT_EQ(got, c.keys);
    }
    Keys none;
    // P mixes dictionaries with one string, and the listing of string keys then reports false and
    // adds nothing.
    EXPECT_FALSE(listConfigStringKeys(domain, "P", none, CONFIG_LEVEL_USER));
    EXPECT_FALSE(listAndMergeSystemUserConfigKeys(domain, "missing", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ConfigStore, EmptyPathListsEvenWhenNothingFits) {
    pythonWrites(userFile(), "{'k' * 2048: 1}");
    Keys keys;
    // For the top level, success means that the file could be read, so true with no keys is a
    // valid answer. An empty dictionary below the top level gives false.
    EXPECT_TRUE(listConfigKeys(domain, ConfigKeyPath{}, keys, CONFIG_LEVEL_USER));
    EXPECT_TRUE(keys.empty());
}

TEST_F(ConfigStore, DomainsThatWouldLeaveTheFolderAreRefused) {
    // The domain becomes a file name, so "../../escape" under Library/Preferences would end up as
    // escape.plist in the home folder itself. The last name needs its explicit length of 7 to keep
    // the zero byte, where a C path would end at "com.v".
    for (const std::string& bad :
         {std::string("../../escape"), std::string("a/b"), std::string(".hidden"), std::string(""),
          std::string("com.v\0x", 7)}) {
        std::string s = "kept";
        EXPECT_FALSE(writeConfigStringValue(bad, "k", "v", CONFIG_LEVEL_USER)) << bad;
        EXPECT_FALSE(writeConfigIntValue(bad, "k", 1, CONFIG_LEVEL_USER));
        EXPECT_FALSE(
            writeConfigStringValue(bad, ConfigKeyPath{"k", "l"}, "v", CONFIG_LEVEL_SYSTEM));
        EXPECT_FALSE(deleteConfigKey(bad, ConfigKeyPath{}, "k", CONFIG_LEVEL_SYSTEM));
        EXPECT_FALSE(readConfigStringValue(bad, "k", s, CONFIG_LEVEL_USER_FILE));
        EXPECT_FALSE(
            readConfigStringValue(bad, ConfigKeyPath{"k", "l"}, s, CONFIG_LEVEL_SYSTEM_FILE));
        Keys keys;
        EXPECT_FALSE(listAndMergeSystemUserConfigKeys(bad, "k", keys));
        EXPECT_EQ(s, "kept");
    }
    // Nothing was made outside the Preferences folders (nor inside them).
    EXPECT_FALSE(exists(home.path() + "/escape.plist"));
    EXPECT_FALSE(exists(home.path() + "/Library/escape.plist"));
    EXPECT_FALSE(exists(home.path() + "/Library/Preferences/a"));
    EXPECT_FALSE(exists(system.path() + "/Library/Preferences/a"));
}

TEST_F(ConfigStore, DamagedFileIsReportedAndKept) {
    ASSERT_TRUE(writeConfigStringValue(domain, "k", "v", CONFIG_LEVEL_USER));
    std::string damaged = readAll(userFile());
    // Half a file still begins like a property list but can no longer be parsed.
    damaged.resize(damaged.size() / 2);
    std::ofstream(userFile(), std::ios::binary | std::ios::trunc) << damaged;

    ::testing::internal::CaptureStdout();
    // Writing now would replace everything the user had with a single key, so each writer must
    // refuse and leave the damaged bytes for recovery.
    EXPECT_FALSE(writeConfigStringValue(domain, "k2", "v2", CONFIG_LEVEL_USER));
    EXPECT_FALSE(deleteConfigValue(domain, "k", CONFIG_LEVEL_USER));
    EXPECT_FALSE(writeConfigStringValue(domain, ConfigKeyPath{"a", "b"}, "v", CONFIG_LEVEL_USER));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readAll(userFile()), damaged);
    std::string s;
    EXPECT_FALSE(readConfigStringValue(domain, "k", s, CONFIG_LEVEL_USER));
    // One error line is expected from each of the three refused changes. The read above comes
    // after the capture has ended, so it is not counted here.
    size_t lines = 0;
    for (size_t at = log.find("E:"); at != std::string::npos; at = log.find("E:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_NE(log.find(userFile()), std::string::npos) << log;
}

TEST_F(ConfigStore, RefusedWritesAreFailures) {
    ASSERT_TRUE(writeConfigStringValue(domain, "k", "old", CONFIG_LEVEL_USER));
    const std::string before = readAll(userFile());

    // A disk that takes no more bytes: the file grows past the limit and the write fails.
    const int full = inChild(false, [&] {
        // By default this signal would kill the child. Ignored, it lets the write return an error
        // that the store has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // With 16 bytes allowed, writing the new file must fail partway. The limit holds for the
        // whole process, which is why this runs in a child.
        const rlimit tiny{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        return writeConfigStringValue(domain, "k", std::string(500, 'n'), CONFIG_LEVEL_USER);
    });
    EXPECT_EQ(full, 0);
    EXPECT_EQ(readAll(userFile()), before) << "a failed write leaves the old file whole";

    // The registrar without root: the system's folder is not writable.
    ASSERT_TRUE(
        writeConfigStringValue(domain, ConfigKeyPath{"Products", "1"}, "x", CONFIG_LEVEL_SYSTEM));
    // Mode 0755 lets another user reach the files but not change the folders, so the calls fail at
    // writing and not at finding the path.
    for (const std::string& folder : {home.path(), system.path()})
        ::chmod(folder.c_str(), 0755);
    const std::string systemBefore = readAll(systemFile());
    // The answer is true if either call succeeds, so 0 proves that both were refused.
    const int refused = inChild(true, [&] {
        return writeConfigStringValue(domain, ConfigKeyPath{"Products", "2"}, "y",
                                      CONFIG_LEVEL_SYSTEM) ||
               deleteConfigKey(domain, ConfigKeyPath{"Products"}, "1", CONFIG_LEVEL_SYSTEM);
    });
    if (refused < 0)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(readAll(systemFile()), systemBefore);
}

TEST_F(ConfigStore, WritersInParallelKeepEveryKey) {
    // All threads change the same file, each under its own parent key. If two writers started from
    // the same old content, the later one would drop the other's key, so reading, changing and
    // replacing have to happen as one step.
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i)
                EXPECT_TRUE(writeConfigStringValue(
                    domain,
                    ConfigKeyPath{std::string("T").append(std::to_string(t)), std::to_string(i)},
                    "v", CONFIG_LEVEL_USER));
        });
    for (auto& w : writers)
        w.join();
    // Counting starts after every join. Each of the 6 parents must hold its 15 keys, 90 in total,
    // and a lost update would show as a smaller count.
    for (int t = 0; t < 6; ++t) {
        Keys keys;
        EXPECT_TRUE(listConfigKeys(domain, "T" + std::to_string(t), keys, CONFIG_LEVEL_USER));
        EXPECT_EQ(keys.size(), 15u);
    }
}

} // namespace
} // namespace zelvar
