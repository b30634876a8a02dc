// VimoReporter run as a user would, answering its notice by script, in a home holding engine
// and product logs, registrations and an engine bundle. The archive is checked with gzip, GNU
// tar and Python's tarfile, the digests with md5sum, the machine's figures with Python's os.
#include "../cf/deep_plists.h"
#include "base/user_paths.h"
#include "tool_fixture.h"

#include <cstring>
#include <map>
#include <sys/time.h>

namespace zelvar::testing {
namespace {

const std::string kEngine = "com.zelvar.vimo";

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

// A home with logs to gather, registrations and an engine bundle.
struct ReporterHome : ToolFixture {
    std::string vimo, bundle, appPath, desktop, archive;
    std::map<std::string, std::string> gathered; // archive member -> contents

    ReporterHome() {
        vimo = support() + "/Zelvar/Vimo";
        appPath = support() + "/Zelvar/VimoReporter";
        desktop = home + "/Desktop";
        archive = desktop + "/Vimo logs " + getUserName() + ".tar.gz";
        bundle = folder / "Engine.bundle";
    }

    void populate() {
        // Listed by full path: dir.log/inner.log, engine.log, old/a.log, x.log.bak.
        addLog(vimo + "/engine.log", "engine line\n", "engine.log");
        addLog(vimo + "/old/a.log", "old engine log\n", "a.log");
        addLog(vimo + "/x.log.bak", std::string(1024, 'x'), "x.log.bak");
        addLog(vimo + "/dir.log/inner.log", "", "inner.log");
        put(vimo + "/notes.txt", "not a log");
        // Two products whose logs share a name, then the engine's own log name.
        addLog(support() + "/Acme/Strings/a.log", std::string(513, 's'), "2_a.log");
        addLog(support() + "/Acme/Keys/a.log", "keys\n", "3_a.log");
        addLog(support() + "/Acme/Keys/VimoReporter.log", "not ours\n", "2_VimoReporter.log");
        // What entries with unusable names would sweep.
        put(support() + "/other.log", "another program's log");
        put(home + "/secret.log", "outside");
        // A product folder that is a link to somewhere outside Application Support.
        put(folder / "elsewhere/linked.log", "not below the user's folder");
        run({"/bin/mkdir", "-p", support() + "/Evil"});
        ::symlink((folder / "elsewhere").c_str(), (support() + "/Evil/Link").c_str());
        // A link named like a log, to a file that is not one.
        ::symlink((folder / "elsewhere/linked.log").c_str(), (vimo + "/link.log").c_str());
        // A previous run that never finished.
        put(appPath + "/VimoReporter.log", "I:1:2:half a log");
        put(appPath + "/stale.log", "from an earlier run");

        writePlist(systemPrefs(kEngine), "{'path': " + pyText(bundle) +
                                             ", 'base_dir': '/Engine/Base', 'Products': {"
                                             "'3': {'product': 'Strings', 'vendor': 'Acme'},"
                                             "'4': {'product': 'Keys', 'vendor': 'Acme'},"
                                             "'5': {'product': '', 'vendor': ''},"
                                             "'6': {'product': '..', 'vendor': '..'},"
                                             "'7': {'product': 'Vimo/../..', 'vendor': 'Zelvar'},"
                                             "'8': {'product': 'Link', 'vendor': 'Evil'}}}");
        writePlist(userPrefs("com.Acme.Strings"),
                   "{'base_dir': '/Strings', 'Plugins': {'VST': {"
                   "'p1': {'path': '/vst/p1', 'version': '2.1'}, 'p2': {'path': '/vst/p2'}}}}");

        writePlist(bundle + "/Contents/Info.plist",
                   "{'CFBundleVersion': '1.8.3', 'CFBundleExecutable': 'vimo'}");
        std::string big(3 << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>((i * 7919) >> 5);
        put(bundle + "/Contents/MacOS/vimo", big);
        put(bundle + "/Contents/Resources/empty", "");
    }

    void addLog(const std::string& path, const std::string& bytes, const std::string& member) {
        put(path, bytes);
        gathered[member] = bytes;
    }

    ToolRun report(const std::string& answer) const {
        return run({tool("VimoReporter")}, {"ZV_DIALOG_ANSWERS=" + answer, "TZ=UTC"});
    }
};

TEST(VimoReporter, GathersReportsAndArchives) {
    ReporterHome h;
    h.populate();
    const ToolRun r = h.report("Ok");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(pathExists(h.archive)) << r.out;
    EXPECT_FALSE(pathExists(h.desktop + "/Vimo logs.tar"));
    EXPECT_EQ(shell("gzip -t " + shellQuoted(h.archive) + " && echo ok"), "ok\n");

    // Python's tarfile: names in order, sizes and contents.
    const std::string listing = ToolFixture::python(
        "import tarfile\n"
        "with tarfile.open(" +
        pyText(h.archive) +
        ") as t:\n"
        "    for m in t.getmembers():\n"
        "        print(m.name, m.size, m.isfile(), m.mode == 0o644, m.uid, m.gid)\n");
    std::string expected = "VimoReporter.log";
    std::vector<std::string> names{"VimoReporter.log"};
    for (const auto& [member, bytes] : h.gathered)
        names.push_back(member);
    std::sort(names.begin() + 1, names.end());
    const std::string log = readWhole(h.appPath + "/VimoReporter.log");
    std::string want;
    for (const std::string& n : names) {
        const size_t size = n == "VimoReporter.log" ? log.size() : h.gathered[n].size();
        want += n + " " + std::to_string(size) + " True True 501 501\n";
    }
    EXPECT_EQ(listing, want);
    for (const auto& [member, bytes] : h.gathered) {
        const std::string extracted = ToolFixture::python("import tarfile, sys\n"
                                                          "with tarfile.open(" +
                                                          pyText(h.archive) +
                                                          ") as t:\n"
                                                          "    sys.stdout.write(t.extractfile(" +
                                                          pyText(member) + ").read().hex())\n");
        std::string hex;
        char two[3];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        EXPECT_EQ(extracted, hex) << member;
    }
    // GNU tar reads the same names, with no complaint about a checksum.
    const std::string gnu = shell("gzip -dc " + shellQuoted(h.archive) + " | tar -tvf - 2>&1");
    EXPECT_EQ(gnu.find("tar:"), std::string::npos) << gnu;
    EXPECT_NE(gnu.find("-rw-r--r-- 501/501"), std::string::npos) << gnu;
    EXPECT_EQ(shell("gzip -dc " + shellQuoted(h.archive) + " | tar -tf -"), [&] {
        std::string s;
        for (const auto& n : names)
            s += n + "\n";
        return s;
    }());

    // Sources moved, other people's files and folders left alone.
    for (const char* gone : {"/engine.log", "/old/a.log", "/x.log.bak", "/dir.log/inner.log"})
        EXPECT_FALSE(pathExists(h.vimo + gone)) << gone;
    EXPECT_TRUE(pathExists(h.vimo + "/dir.log"));
    EXPECT_TRUE(pathExists(h.vimo + "/notes.txt"));
    EXPECT_TRUE(pathExists(h.vimo + "/link.log"));
    EXPECT_FALSE(pathExists(h.support() + "/Acme/Strings/a.log"));
    EXPECT_FALSE(pathExists(h.support() + "/Acme/Keys/a.log"));
    EXPECT_TRUE(pathExists(h.support() + "/other.log"));
    EXPECT_TRUE(pathExists(h.home + "/secret.log"));
    EXPECT_TRUE(pathExists(h.folder / "elsewhere/linked.log"));
    EXPECT_FALSE(pathExists(h.appPath + "/stale.log"));
    // Same-named logs kept side by side; the copy of the unfinished log deleted again.
    EXPECT_EQ(shell("LC_ALL=C ls " + shellQuoted(h.appPath)),
              "2_VimoReporter.log\n2_a.log\n3_a.log\nVimoReporter.log\na.log\nengine.log\n"
              "inner.log\nx.log.bak\n");

    // The log: closed cleanly, and no progress text in it.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '@');
    for (const char* step : {"create ConsoleLogger", "Get Vimo MD5", "Adding", "listing vimo"})
        EXPECT_EQ(log.find(step), std::string::npos) << step;
    for (const char* line :
         {"    value  : Strings\n", "    config : com.Acme.Strings\n",
          "    key    : Products.3.vendor\n", "    value  : /Strings\n", "      id      : p1\n",
          "      path    : /vst/p1\n", "      version : 2.1\n",
          "      no AU seems to be installed.\n", "  Listing Converters:\n", "  Version : 1.8.3\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("/vst/p2"), std::string::npos);
    EXPECT_NE(log.find(":not gathering logs from " + h.support() + "/Evil/Link: it lies outside"),
              std::string::npos);
    for (const char* id : {"5", "6", "7"})
        EXPECT_NE(log.find(std::string(":product ") + id + " has no usable vendor"),
                  std::string::npos)
            << id;
}

// The figures of the engine and system sections, from outside tools.
TEST(VimoReporter, ReportHoldsTheRealFigures) {
    ReporterHome h;
    h.populate();
    ASSERT_EQ(h.report("Ok").exitCode, 0);
    const std::string log = readWhole(h.appPath + "/VimoReporter.log");

    std::string md5;
    for (const char* file :
         {"/Contents/Info.plist", "/Contents/MacOS/vimo", "/Contents/Resources/empty"}) {
        std::string sum = shell("md5sum " + shellQuoted(h.bundle + file) + " | cut -c1-32");
        sum.pop_back();
        for (char& c : sum)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        md5 += std::string(::strrchr(file, '/') + 1) + " " + sum + " ";
    }
    EXPECT_NE(log.find("  MD5     : " + md5 + "\n"), std::string::npos) << md5;
    EXPECT_NE(log.find("empty D41D8CD98F00B204E9800998ECF8427E "), std::string::npos);
    const std::string size = shell("find " + shellQuoted(h.bundle) +
                                   " -type f -printf '%s\\n' | awk '{s+=$1} END {print s}'");
    EXPECT_NE(log.find("  Size    : " + size), std::string::npos) << size;
    EXPECT_NE(log.find("  Time    : mtime : "), std::string::npos);

    const std::string machine = ToolFixture::python(
        "import os\n"
        "print('  Machine : ' + os.uname().machine)\n"
        "print('  CPUs    : %d' % os.sysconf('SC_NPROCESSORS_ONLN'))\n"
        "print('  Memory  : %d' % (os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE')))\n"
        "import re\n"
        "n = [int(x) for x in re.match(r'(\\d+)\\.(\\d+)\\.?(\\d*)', "
        "os.uname().release).groups('0')]\n"
        "print('  Kernel  : %d.%d.%d' % tuple(n))\n");
    size_t start = 0;
    while (start < machine.size()) {
        const size_t end = machine.find('\n', start);
        const std::string line = machine.substr(start, end - start + 1);
        EXPECT_NE(log.find(line), std::string::npos) << line;
        start = end + 1;
    }
}

TEST(VimoReporter, AnEnginePathThatIsNoBundleIsNotRead) {
    for (const std::string where : {"/", "HOME"}) {
        ReporterHome h;
        writePlist(h.systemPrefs(kEngine),
                   "{'path': " + pyText(where == "HOME" ? h.home : where) + "}");
        ASSERT_EQ(h.report("Ok").exitCode, 0);
        const std::string log = readWhole(h.appPath + "/VimoReporter.log");
        EXPECT_NE(log.find("  Version : Can't get version.\n"), std::string::npos);
        EXPECT_NE(log.find("  Size    : 0\n"), std::string::npos);
        EXPECT_NE(log.find("  MD5     : \n"), std::string::npos);
    }
}

TEST(VimoReporter, CancelDoesNothing) {
    ReporterHome h;
    h.put(h.vimo + "/engine.log", "stays");
    const ToolRun r = h.report("Cancel");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(pathExists(h.appPath));
    EXPECT_FALSE(pathExists(h.desktop));
    EXPECT_TRUE(pathExists(h.vimo + "/engine.log"));
}

// Nobody to agree to the notice (no terminal, no scripted answer): the logs stay where they are.
TEST(VimoReporter, WithoutAnybodyToAskNothingIsMoved) {
    ReporterHome h;
    h.populate();
    const ToolRun r = h.run({ToolFixture::tool("VimoReporter")}, {"TZ=UTC"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("nothing was gathered"), std::string::npos) << r.err;
    EXPECT_FALSE(pathExists(h.archive));
    for (const char* log : {"/engine.log", "/old/a.log"})
        EXPECT_TRUE(pathExists(h.vimo + log)) << log;
    EXPECT_EQ(readWhole(h.appPath + "/VimoReporter.log"), "I:1:2:half a log");
}

// Only a chosen Ok moves the user's logs: an empty script, a blank or unknown answer is no
// answer at all.
TEST(VimoReporter, AnythingButOkMovesNothing) {
    for (const char* answer : {"", " ", "yes", "Okay", "3"}) {
        SCOPED_TRACE(std::string("answer '") + answer + "'");
        ReporterHome h;
        h.put(h.vimo + "/engine.log", "stays");
        const ToolRun r = h.report(answer);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find("not answered with Ok or Cancel: nothing was gathered"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(pathExists(h.appPath));
        EXPECT_FALSE(pathExists(h.archive));
        EXPECT_EQ(readWhole(h.vimo + "/engine.log"), "stays");
    }
}

// A product registered under the reporter's own name leaves the reporter's folder alone: its
// live log is neither moved nor cut.
TEST(VimoReporter, AProductRegisteredAsTheReporterLeavesItsOwnLogAlone) {
    ReporterHome h;
    h.put(h.vimo + "/engine.log", "engine line\n");
    writePlist(h.systemPrefs(kEngine),
               "{'Products': {'9': {'product': 'VimoReporter', 'vendor': 'Zelvar'}}}");
    const ToolRun r = h.report("Ok");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = readWhole(h.appPath + "/VimoReporter.log");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.find("it is the reporter's own"), std::string::npos);
    const std::string listing = ToolFixture::python("import tarfile\n"
                                                    "with tarfile.open(" +
                                                    pyText(h.archive) +
                                                    ") as t:\n"
                                                    "    for m in t.getmembers():\n"
                                                    "        print(m.name, m.size)\n");
    EXPECT_EQ(listing, "VimoReporter.log " + std::to_string(log.size()) + "\nengine.log 12\n");
}

// A preference file that exists but cannot be read is named in the log, with the cause, as an
// error line before the keys read from its domain (which the report then finds in the other
// file, or not at all); the file is kept and the run ends with 0 as every run does.
TEST(VimoReporter, AnUnreadablePreferenceFileIsNamedInTheLog) {
    const std::string deep = "<plist><dict><key>a</key>" + repeated("<array>", 300) +
                             repeated("</array>", 300) + "</dict></plist>";
    const std::string damagedBinary("bplist00\xff\xff", 10);
    struct Case {
        const char* name;
        bool user;           // the engine's file of the user, else of the system
        std::string damaged; // its bytes
        std::string why;
        std::string baseDir; // how the engine's base_dir is then logged
    };
    const Case cases[] = {
        {"the system's file nested 300 deep", false, deep, "nesting too deep", "    Not found."},
        {"the system's file damaged", false, damagedBinary, "damaged binary list",
         "    Not found."},
        // The system's file still gives its value.
        {"the user's file damaged", true, "<plist><dict><key>a</key>", "not a property list",
         "    value  : /System/Base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReporterHome h;
        const std::string path = c.user ? h.userPrefs(kEngine) : h.systemPrefs(kEngine);
        if (c.user)
            writePlist(h.systemPrefs(kEngine), "{'base_dir': '/System/Base'}");
        h.put(path, c.damaged);
        const ToolRun r = h.report("Ok");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(readWhole(path) == c.damaged);
        const std::string log = readWhole(h.appPath + "/VimoReporter.log");
        const std::string named = ":    cannot read " + path + ": " + c.why + "\n";
        const size_t at = log.find(named);
        ASSERT_NE(at, std::string::npos) << log;
        const size_t line = log.rfind('\n', at) + 1;
        EXPECT_EQ(log.compare(line, 2, "E:"), 0) << log.substr(line, at - line);
        const size_t scan = log.find("Scan Registry:\n");
        const size_t config = log.find("    config : com.zelvar.vimo\n");
        EXPECT_LT(scan, at);
        EXPECT_LT(at, config);
        EXPECT_NE(log.find("    key    : base_dir\n", config), std::string::npos);
        EXPECT_NE(log.find(c.baseDir + "\n", config), std::string::npos) << log;
    }
}

// A product whose own domain's file cannot be read is named under the product's entry.
TEST(VimoReporter, AProductsUnreadableFileIsNamedUnderIt) {
    ReporterHome h;
    writePlist(h.systemPrefs(kEngine),
               "{'Products': {'3': {'product': 'Strings', 'vendor': 'Acme'}}}");
    const std::string product = h.systemPrefs("com.Acme.Strings");
    h.put(product, "<plist><array></plist>");
    ASSERT_EQ(h.report("Ok").exitCode, 0);
    const std::string log = readWhole(h.appPath + "/VimoReporter.log");
    const size_t entry = log.find(":  3\n");
    const size_t named = log.find(":    cannot read " + product + ": not a property list\n");
    const size_t baseDir = log.find("    config : com.Acme.Strings\n");
    ASSERT_NE(named, std::string::npos) << log;
    EXPECT_LT(entry, named);
    EXPECT_LT(named, baseDir);
    EXPECT_TRUE(readWhole(product) == "<plist><array></plist>");
}

TEST(VimoReporter, ASecondRunKeepsTheFirstArchiveUnderItsDate) {
    ReporterHome h;
    h.put(h.vimo + "/first.log", "first");
    ASSERT_EQ(h.report("Ok").exitCode, 0);
    // 2021-01-02 03:04:05 UTC; the C locale writes it 01/02/21 03:04:05.
    const timeval times[2] = {{1609556645, 0}, {1609556645, 0}};
    ASSERT_EQ(::utimes(h.archive.c_str(), times), 0);
    const std::string first = readWhole(h.archive);
    h.put(h.vimo + "/second.log", "second");
    ASSERT_EQ(h.report("Ok").exitCode, 0);
    const std::string kept =
        h.desktop + "/Vimo logs " + getUserName() + "(01-02-21 03_04_05).tar.gz";
    ASSERT_TRUE(pathExists(kept));
    EXPECT_EQ(readWhole(kept), first);
    const std::string names = shell("gzip -dc " + shellQuoted(h.archive) + " | tar -tf -");
    EXPECT_EQ(names, "VimoReporter.log\nsecond.log\n");
}

TEST(VimoReporter, HelpAndUnknownArguments) {
    ReporterHome h;
    const ToolRun help = h.run({ToolFixture::tool("VimoReporter"), "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("takes no arguments"), std::string::npos);
    EXPECT_FALSE(pathExists(h.appPath));
    const ToolRun bad = h.run({ToolFixture::tool("VimoReporter"), "now"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("Unknown argument: now"), std::string::npos);
}

} // namespace
} // namespace zelvar::testing
