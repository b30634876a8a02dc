#include "platform/cf/property_list.h"

#include "tests/base/temp_folder.h"
#include "tests/cf/plistlib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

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

} // namespace
} // namespace zelvar::cf
