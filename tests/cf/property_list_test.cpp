#include "platform/cf/property_list.h"

#include "tests/base/temp_folder.h"
#include "tests/cf/deep_plists.h"
#include "tests/cf/plistlib.h"
#include "tests/support/folder_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelvar::cf {
namespace {

using zelvar::testing::runPython;
using zelvar::testing::TempFolder;

// Every kind of value a preference file holds, in an order that is not sorted.
const char* kPythonTree = R"(tree = {
    'zeta': 'Gr\u00fc\u00dfe \U0001F3B5',
    'count': 42,
    'negative': -5,
    'beyond32': 2**31,
    'lowest': -2**63,
    'ratio': 2.5,
    'yes': True,
    'no': False,
    'when': datetime.datetime(2020, 1, 2, 3, 4, 5),
    'bytes': b'\x00\x01\xff',
    'list': [1, 'x', [2]],
    'nested': {'inner': {'deep': 'v'}},
    'empty': {},
    'alpha': '',
}
)";

PlistValue cppTree() {
    PlistValue list = PlistValue::array();
    list.append(PlistValue::integer(1));
    list.append(PlistValue::string("x"));
    PlistValue two = PlistValue::array();
    two.append(PlistValue::integer(2));
    list.append(two);
    PlistValue inner;
    inner.set("deep", PlistValue::string("v"));
    PlistValue nested;
    nested.set("inner", inner);
    PlistValue t;
    t.set("zeta", PlistValue::string("Gr\xc3\xbc\xc3\x9f"
                                     "e \xf0\x9f\x8e\xb5"));
    t.set("count", PlistValue::integer(42));
    t.set("negative", PlistValue::integer(-5));
    t.set("beyond32", PlistValue::integer(2147483648LL));
    t.set("lowest", PlistValue::integer(INT64_MIN));
    t.set("ratio", PlistValue::real(2.5));
    t.set("yes", PlistValue::boolean(true));
    t.set("no", PlistValue::boolean(false));
    // 2020-01-02 03:04:05 UTC: 6940 days and 11045 s after 2001-01-01 (by hand: 19 years with
    // 5 leap days, plus one day).
    t.set("when", PlistValue::date(6940.0 * 86400 + 3 * 3600 + 4 * 60 + 5));
    t.set("bytes", PlistValue::data(std::string("\x00\x01\xff", 3)));
    t.set("list", list);
    t.set("nested", nested);
    t.set("empty", PlistValue::dictionary());
    t.set("alpha", PlistValue::string(""));
    return t;
}

TEST(PropertyList, ReadsWhatPlistlibWrites) {
    TempFolder dir;
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        const std::string path = dir / (std::string(format) + ".plist");
        bool ok = false;
        const std::string out =
            runPython(std::string(kPythonTree) + "plistlib.dump(tree, open('" + path +
                          "', 'wb'), fmt=plistlib." + format + ", sort_keys=False)",
                      ok);
        ASSERT_TRUE(ok) << out;
        PlistValue read;
        PlistFormat seen = PlistFormat::XML;
        ASSERT_EQ(readPlistFile(path, read, &seen), PlistFileStatus::Read) << format;
        EXPECT_EQ(seen, std::string(format) == "FMT_XML" ? PlistFormat::XML : PlistFormat::Binary);
        const PlistValue expected = cppTree();
        EXPECT_EQ(read.keys(), expected.keys()) << "file order is kept";
        for (const std::string& key : expected.keys())
            EXPECT_TRUE(read.find(key) && *read.find(key) == *expected.find(key))
                << format << " " << key;
    }
}

TEST(PropertyList, PlistlibReadsWhatWeWrite) {
    TempFolder dir;
    for (const PlistFormat format : {PlistFormat::XML, PlistFormat::Binary}) {
        const std::string path = dir / (format == PlistFormat::XML ? "ours.xml" : "ours.bin");
        ASSERT_TRUE(writePlistFileAtomically(path, cppTree(), format));
        bool ok = false;
        const std::string out = runPython(std::string(kPythonTree) + R"(
raw = open(')" + path + R"(', 'rb').read()
print(raw.startswith(b'bplist00'))
got = plistlib.loads(raw)
print(got == tree, list(got.keys()) == list(tree.keys()))
)",
                                          ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_EQ(out,
                  std::string(format == PlistFormat::Binary ? "True" : "False") + "\nTrue True\n");
    }
}

TEST(PropertyList, DamagedDataIsRefused) {
    std::string binary;
    ASSERT_TRUE(serializePlist(cppTree(), PlistFormat::Binary, binary));
    std::string xml;
    ASSERT_TRUE(serializePlist(cppTree(), PlistFormat::XML, xml));
    const std::string cases[] = {
        "",
        "not a property list",
        "bplist00",
        "bplist00" + std::string(40, '\xff'),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b</dict></plist>",
        std::string(300, '[') // deep nesting of nothing
    };
    for (const std::string& bytes : cases) {
        PlistValue v = PlistValue::string("kept");
        EXPECT_FALSE(parsePlist(bytes, v)) << bytes;
        EXPECT_EQ(v, PlistValue::string("kept"));
    }
    // Every cut of a good file: refused or read, never a crash (the sanitizers watch this).
    for (size_t cut = 0; cut < binary.size(); ++cut) {
        PlistValue v;
        parsePlist(binary.substr(0, cut), v);
    }
    for (size_t cut = 0; cut < xml.size(); cut += 7) {
        PlistValue v;
        parsePlist(xml.substr(0, cut), v);
    }
}

TEST(PropertyList, DeepTreesAreRefused) {
    std::string deep = "<plist>";
    for (int i = 0; i < 400; ++i)
        deep += "<array>";
    for (int i = 0; i < 400; ++i)
        deep += "</array>";
    deep += "</plist>";
    PlistValue v;
    EXPECT_FALSE(parsePlist(deep, v));
}

// Deep enough to crash libplist (it recurses freeing any tree and building a binary one), yet
// far below the size limit, in every shape that got past a scan of the text: refused before
// libplist sees them, and nothing is kept. The nesting of plain markup is followed; where a
// quote left open or a tag inside a declaration leaves it unclear, the arrays are counted.
TEST(PropertyList, DeepNestingIsRefusedWithoutACrash) {
    TempFolder folder;
    for (const auto& deep : testing::deepPlists()) {
        SCOPED_TRACE(deep.name);
        const std::string name = deep.name;
        const std::string reason = name == "xml_open_quote" || name == "xml_doctype_closing_tags"
                                       ? "more than 1024 arrays and dictionaries in unclear markup"
                                       : "nesting too deep";
        std::string why;
        EXPECT_FALSE(plistShapeIsSafe(deep.bytes, &why));
        EXPECT_EQ(why, reason);
        PlistValue v = PlistValue::string("kept");
        EXPECT_FALSE(parsePlist(deep.bytes, v));
        EXPECT_EQ(v, PlistValue::string("kept"));
        const std::string path = folder / (std::string(deep.name) + ".plist");
        std::ofstream(path, std::ios::binary) << deep.bytes;
        why.clear();
        EXPECT_EQ(readPlistFile(path, v, nullptr, &why), PlistFileStatus::Damaged);
        EXPECT_EQ(why, reason);
    }
    // At the limit (a root and kMaxPlistDepth levels below it) a tree is still read, in both
    // forms; one level more is refused.
    const auto xml = [](int levels) {
        return "<plist>" + testing::repeated("<array>", levels) +
               testing::repeated("</array>", levels) + "</plist>";
    };
    for (const std::string& bytes :
         {xml(kMaxPlistDepth + 1), testing::deepBinaryPlist(kMaxPlistDepth + 1)}) {
        PlistValue v;
        EXPECT_TRUE(plistShapeIsSafe(bytes));
        ASSERT_TRUE(parsePlist(bytes, v));
        int levels = 1;
        for (const PlistValue* p = &v; !p->items().empty(); p = &p->items()[0])
            ++levels;
        EXPECT_EQ(levels, kMaxPlistDepth + 1);
    }
    for (const std::string& bytes :
         {xml(kMaxPlistDepth + 2), testing::deepBinaryPlist(kMaxPlistDepth + 2)}) {
        PlistValue v;
        EXPECT_FALSE(parsePlist(bytes, v));
    }
}

// A binary list whose objects refer to one another many times over expands, in libplist's
// copy, into a tree far larger than the file.
TEST(PropertyList, SharedObjectsThatExpandWithoutBoundAreRefused) {
    bool ok = false;
    // Each level is an array holding the level below twice: 2^40 leaves from 40 objects.
    std::string bytes;
    {
        std::string objects, offsets;
        const int levels = 40;
        // Object 0 is the leaf; object k is [k-1, k-1]; the top is the last.
        offsets.push_back(static_cast<char>(8));
        objects += "\x10\x01"; // integer 1
        for (int k = 1; k <= levels; ++k) {
            offsets.push_back(static_cast<char>(8 + objects.size()));
            objects += "\xA2";
            objects.push_back(static_cast<char>(k - 1));
            objects.push_back(static_cast<char>(k - 1));
        }
        bytes = "bplist00" + objects + offsets;
        std::string trailer(32, '\0');
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = static_cast<char>(levels + 1);
        trailer[23] = static_cast<char>(levels);
        trailer[31] = static_cast<char>(8 + objects.size());
        bytes += trailer;
    }
    // Python reads it (it shares the objects), which shows the file is a sound one.
    EXPECT_EQ(
        runPython("v = plistlib.loads(" + zelvar::testing::pyBytes(bytes) + ")\nprint(len(v))", ok),
        "2\n");
    EXPECT_TRUE(ok);
    std::string why;
    EXPECT_FALSE(plistShapeIsSafe(bytes, &why));
    EXPECT_EQ(why, "shared objects expand into too large a tree");
}

// libplist cuts a key at a NUL (two keys become one) or stops the program on it: such keys,
// and keys that are no strings, are refused in every form a file can hold them.
TEST(PropertyList, KeysHoldingANulOrNoStringAreRefused) {
    bool ok = false;
    const std::string ascii = runPython(
        "sys.stdout.buffer.write(plistlib.dumps({'a\\0b': 1, 'a': 2}, fmt=plistlib.FMT_BINARY))",
        ok);
    ASSERT_TRUE(ok);
    const std::string utf16 = runPython("sys.stdout.buffer.write(plistlib.dumps({'\\u00e9\\0': 1}, "
                                        "fmt=plistlib.FMT_BINARY))",
                                        ok);
    ASSERT_TRUE(ok);
    // Python writes string keys only: an integer key is put in by hand. {1: 'v'} as a
    // binary list: the dictionary, the key 1, the value "v".
    std::string intKey = "bplist00\xD1\x01\x02\x10\x01\x51v";
    intKey += std::string("\x08\x0B\x0D", 3);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = 15;
    intKey += trailer;
    const std::string xml = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>a\0b</key><integer>1</integer></dict></plist>",
                                        93);
    const struct {
        const std::string* bytes;
        const char* why;
    } cases[] = {
        {&ascii, "a NUL in a dictionary key"},
        {&utf16, "a NUL in a dictionary key"},
        {&intKey, "a dictionary key that is no string"},
        {&xml, "a NUL in XML text"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(plistShapeIsSafe(*c.bytes, &why)) << c.why;
        EXPECT_EQ(why, c.why);
        PlistValue v;
        EXPECT_FALSE(parsePlist(*c.bytes, v)) << c.why;
    }
}

// Dates beyond 32-bit seconds and integers of 2^63 and more come back as they were written,
// through both forms.
TEST(PropertyList, DatesAndLargeIntegersRoundTripExactly) {
    TempFolder dir;
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        SCOPED_TRACE(format);
        const std::string path = dir / (std::string(format) + ".plist");
        bool ok = false;
        runPython("plistlib.dump({'old': datetime.datetime(1900, 1, 1), "
                  "'late': datetime.datetime(2100, 1, 1, 12, 30, 15), 'top': 2**64 - 1, "
                  "'edge': 2**63, 'low': -2**63, 'minus': -1}, open(" +
                      zelvar::testing::pyText(path) + ", 'wb'), fmt=plistlib." + format + ")",
                  ok);
        ASSERT_TRUE(ok);
        PlistValue v;
        ASSERT_EQ(readPlistFile(path, v), PlistFileStatus::Read);
        // 1900-01-01 is 101 years (25 leap days) before 2001-01-01.
        EXPECT_EQ(v.find("old")->date(), -(101.0 * 365 + 25) * 86400);
        EXPECT_EQ(v.find("late")->date(), (99.0 * 365 + 24) * 86400 + 12 * 3600 + 30 * 60 + 15);
        EXPECT_TRUE(v.find("top")->isUnsigned());
        EXPECT_EQ(static_cast<uint64_t>(v.find("top")->integer()), UINT64_MAX);
        EXPECT_TRUE(v.find("edge")->isUnsigned());
        EXPECT_FALSE(v.find("low")->isUnsigned());
        EXPECT_EQ(v.find("low")->integer(), INT64_MIN);
        EXPECT_FALSE(v.find("minus")->isUnsigned());
        EXPECT_EQ(v.find("minus")->integer(), -1);
        v.set("added", PlistValue::string("x"));
        for (PlistFormat out : {PlistFormat::XML, PlistFormat::Binary}) {
            ASSERT_TRUE(writePlistFileAtomically(path, v, out));
            EXPECT_EQ(runPython("d = plistlib.load(open(" + zelvar::testing::pyText(path) +
                                    ", 'rb'))\n"
                                    "print(d['old'], d['late'], d['top'], d['edge'], d['low'], "
                                    "d['minus'], d['added'])",
                                ok),
                      "1900-01-01 00:00:00 2100-01-01 12:30:15 18446744073709551615 "
                      "9223372036854775808 -9223372036854775808 -1 x\n");
            PlistValue back;
            ASSERT_EQ(readPlistFile(path, back), PlistFileStatus::Read);
            EXPECT_EQ(back, v);
        }
    }
}

TEST(PropertyList, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempFolder dir;
    const std::string path = dir / "fifo.plist";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    PlistValue v;
    EXPECT_EQ(readPlistFile(path, v), PlistFileStatus::Unreadable);
}

TEST(PropertyList, FileStatus) {
    TempFolder dir;
    dir.write("empty.plist", "");
    dir.write("junk.plist", "junk");
    ::mkdir((dir / "folder.plist").c_str(), 0755);
    const struct {
        std::string name;
        PlistFileStatus status;
    } cases[] = {
        {"missing.plist", PlistFileStatus::Missing},
        {"empty.plist", PlistFileStatus::Missing},
        {"junk.plist", PlistFileStatus::Damaged},
        {"folder.plist", PlistFileStatus::Unreadable},
        {"junk.plist/below", PlistFileStatus::Missing},
    };
    for (const auto& c : cases) {
        PlistValue v;
        EXPECT_EQ(readPlistFile(dir / c.name, v), c.status) << c.name;
    }
}

TEST(PropertyList, AtomicWriteReplacesWholeOrNothing) {
    TempFolder dir;
    const std::string path = dir.write("p.plist", "old");
    ::chmod(path.c_str(), 0600);
    PlistValue v;
    v.set("k", PlistValue::string("v"));
    ASSERT_TRUE(writePlistFileAtomically(path, v, PlistFormat::XML));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its mode";
    PlistValue back;
    ASSERT_EQ(readPlistFile(path, back), PlistFileStatus::Read);
    EXPECT_EQ(back, v);

    EXPECT_FALSE(writePlistFileAtomically(dir / "no/such/folder.plist", v, PlistFormat::XML));
    EXPECT_FALSE(writePlistFileAtomically(dir / "p.plist/under-a-file", v, PlistFormat::XML));
    // Nothing is left beside the file.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A write to a path that is a symbolic link, each case built in a scratch folder of its own
// (prefs/p.plist is the path written, dots/ the folder links lead into): the link stays a link
// and the file it leads to takes the values, or the write is refused; every other entry of the
// folder stays as it was, and nothing is left beside the files.
TEST(PropertyList, AWriteThroughALinkKeepsTheLink) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder& dir)> make;
        std::string target; // what takes the values, below the folder; "" for a refusal
        std::string why;    // a part of the refusal's reason
    };
    int descriptor = -1;
    const auto link = [](const std::string& to, const std::string& at) {
        ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at;
    };
    const Case cases[] = {
        {"no file yet", [](const TempFolder&) {}, "prefs/p.plist", ""},
        {"a file", [](const TempFolder& d) { d.write("prefs/p.plist", "old"); }, "prefs/p.plist",
         ""},
        {"a relative link to a file",
         [&](const TempFolder& d) { link("../dots/p.plist", d / "prefs/p.plist"); }, "dots/p.plist",
         ""},
        {"an absolute link to a file",
         [&](const TempFolder& d) { link(d / "dots/p.plist", d / "prefs/p.plist"); },
         "dots/p.plist", ""},
        {"a chain of two links",
         [&](const TempFolder& d) {
             link("p.plist", d / "dots/middle");
             link("../dots/middle", d / "prefs/p.plist");
         },
         "dots/p.plist", ""},
        // As the shell's ">" does: the file the link names is made.
        {"a dangling link",
         [&](const TempFolder& d) { link("../dots/made.plist", d / "prefs/p.plist"); },
         "dots/made.plist", ""},
        {"a dangling link into a missing folder",
         [&](const TempFolder& d) { link("../nowhere/p.plist", d / "prefs/p.plist"); }, "",
         std::strerror(ENOENT)},
        {"a link to itself", [&](const TempFolder& d) { link("p.plist", d / "prefs/p.plist"); }, "",
         std::strerror(ELOOP)},
        {"a link to a folder", [&](const TempFolder& d) { link("../dots", d / "prefs/p.plist"); },
         "", "which is not a regular file"},
        {"a link to a FIFO",
         [&](const TempFolder& d) {
             ASSERT_EQ(::mkfifo((d / "dots/fifo").c_str(), 0644), 0);
             link("../dots/fifo", d / "prefs/p.plist");
         },
         "", "which is not a regular file"},
        {"a FIFO",
         [](const TempFolder& d) { ASSERT_EQ(::mkfifo((d / "prefs/p.plist").c_str(), 0644), 0); },
         "", "is not a regular file"},
        // The descriptor's link names the scratch file the test opened: the rename must not
        // land on it.
        {"a link to a descriptor's link",
         [&](const TempFolder& d) {
             descriptor = ::open((d / "dots/p.plist").c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(descriptor, 0);
             link("/proc/self/fd/" + std::to_string(descriptor), d / "prefs/p.plist");
         },
         "", "descriptor"},
    };
    PlistValue v;
    v.set("k", PlistValue::string("new"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        ::mkdir((dir / "prefs").c_str(), 0755);
        ::mkdir((dir / "dots").c_str(), 0755);
        dir.write("dots/p.plist", "dotfile");
        ::chmod((dir / "dots/p.plist").c_str(), 0600);
        c.make(dir);
        auto expected = test_support::snapshotFolder(dir.path());
        std::string why;
        const bool written =
            writePlistFileAtomically(dir / "prefs/p.plist", v, PlistFormat::XML, 0644, &why);
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        EXPECT_EQ(written, !c.target.empty()) << why;
        if (written && !c.target.empty()) {
            PlistValue back;
            EXPECT_EQ(readPlistFile(dir / c.target, back), PlistFileStatus::Read);
            EXPECT_EQ(back, v);
            // A file that was there keeps its mode; a new one gets the one asked for.
            const auto before = expected.find(c.target);
            const std::string mode =
                before != expected.end() ? before->second.substr(5, 3) : std::to_string(0644);
            expected[c.target] = "file " + mode + " " + test_support::readFileBytes(dir / c.target);
        } else if (!written) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        EXPECT_EQ(test_support::snapshotFolder(dir.path()), expected);
    }
}

} // namespace
} // namespace zelvar::cf
