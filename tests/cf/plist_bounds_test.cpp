// How large a property list may be: lists far beyond any real one are refused with a reason
// before libplist builds them, so that reading one stays within a small memory bound; the
// largest accepted ones are read within it.
#include "platform/cf/property_list.h"

#include "tests/base/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar::cf {
namespace {

using zelvar::testing::TempFolder;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

// Writes each piece its number of times, in order, without holding the file in memory.
void writeRuns(const std::string& path,
               std::initializer_list<std::pair<std::string, uint64_t>> runs) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& [piece, times] : runs) {
        const uint64_t perChunk = std::max<uint64_t>(1, (1u << 20) / piece.size());
        std::string chunk;
        for (uint64_t i = 0; i < std::min(times, perChunk); ++i)
            chunk += piece;
        for (uint64_t left = times; left > 0;) {
            const uint64_t n = std::min(left, perChunk);
            out.write(chunk.data(), static_cast<std::streamsize>(n * piece.size()));
            left -= n;
        }
    }
}

// How many pieces fill a file up to the size limit, with room for its head and tail.
uint64_t upToTheLimit(const std::string& piece) {
    return (kMaxPlistBytes - 200) / piece.size();
}

void putBig(std::string& out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A binary list of one array that refers count times to one object, given as its marker and
// bytes.
std::string sharedObject(const std::string& object, uint64_t count) {
    std::string bytes = "bplist00\xAF\x13";
    putBig(bytes, count, 8);
    bytes.append(count, '\x01');
    const uint64_t objectAt = bytes.size();
    bytes += object;
    const uint64_t table = bytes.size();
    putBig(bytes, 8, 4);
    putBig(bytes, objectAt, 4);
    bytes.append(6, '\0');
    bytes.push_back(4); // offset size
    bytes.push_back(1); // reference size
    putBig(bytes, 2, 8);
    putBig(bytes, 0, 8); // the top object
    putBig(bytes, table, 8);
    return bytes;
}

std::string sharedTrue(uint64_t count) {
    return sharedObject("\x09", count);
}

// An ASCII string of length bytes, shared count times.
std::string sharedString(uint64_t length, uint64_t count) {
    std::string object = "\x5F\x13";
    putBig(object, length, 8);
    object.append(length, 's');
    return sharedObject(object, count);
}

// The address space a read may take, with room for the test program itself.
constexpr rlim_t kMemoryLimit = rlim_t{256} << 20;

// Runs work in a child process limited to kMemoryLimit of address space and returns what it
// reported. The sanitizers reserve terabytes of address space up front: under them the child
// runs without the limit. False when the child did not end normally (a signal, an exception
// such as a failed allocation).
bool reportOfChild(const std::function<std::string()>& work, std::string& report) {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
#if !defined(ZV_SANITIZED) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit{kMemoryLimit, kMemoryLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
#endif
        // Nothing may leave the child, not even an exception for the test framework to catch.
        try {
            const std::string text = work();
            const bool sent =
                ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(sent ? 0 : 4);
        } catch (...) {
            ::_exit(5);
        }
    }
    ::close(fds[1]);
    report.clear();
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        report.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string tooLarge(const std::string& path) {
    return "too large: " + std::to_string(std::filesystem::file_size(path)) +
           " bytes, at most 8388608";
}

// Each list is read as a preference file is, in a child under a memory limit: refused with its
// reason, or read, and the child ends normally either way. The first two are the size of real
// reports (45 MB of booleans, 60 MB nested 4 million deep), which once took 1.7 GB and 874 MB;
// the next ones stay just within the size limit, so that only the count of what libplist
// would build refuses them; the last is the largest kind of list accepted.
TEST(PlistBounds, HugeListsAreRefusedWithinAMemoryBound) {
    const std::string values = "more than 262144 values and keys";
    const std::string unclear = "more than 1024 arrays and dictionaries in unclear markup";
    const uint64_t longKeys = (kMaxPlistValues - 2) / 2;
    const struct {
        const char* name;
        std::function<void(const std::string& path)> write;
        std::string why; // empty: read
    } cases[] = {
        {"6 million booleans",
         [](const std::string& path) {
             writeRuns(
                 path,
                 {{kHead + "<array>", 1}, {"<true/><false/>", 3000000}, {"</array></plist>\n", 1}});
         },
         "too large"},
        {"4 million levels",
         [](const std::string& path) {
             writeRuns(
                 path,
                 {{kHead, 1}, {"<array>", 4000000}, {"</array>", 4000000}, {"</plist>\n", 1}});
         },
         "too large"},
        {"booleans up to the size limit",
         [](const std::string& path) {
             writeRuns(path, {{kHead + "<array>", 1},
                              {"<true/>", upToTheLimit("<true/>")},
                              {"</array></plist>\n", 1}});
         },
         values},
        {"arrays never closed up to the size limit",
         [](const std::string& path) {
             writeRuns(path, {{kHead, 1}, {"<array>", upToTheLimit("<array>")}});
         },
         "nesting too deep"},
        {"arrays behind a quote left open up to the size limit",
         [](const std::string& path) {
             writeRuns(path, {{kHead + "<array x='>", 1}, {"<array>", upToTheLimit("<array>")}});
         },
         unclear},
        {"dictionaries in a comment up to the size limit",
         [](const std::string& path) {
             writeRuns(path, {{kHead + "<!-- ", 1},
                              {"<dict>", upToTheLimit("<dict>")},
                              {" --><dict/></plist>\n", 1}});
         },
         unclear},
        {"character references up to the size limit",
         [](const std::string& path) {
             writeRuns(path, {{kHead + "<dict><key>a</key><string>", 1},
                              {"&amp;", upToTheLimit("&amp;")},
                              {"</string></dict></plist>\n", 1}});
         },
         "more than 4096 character references"},
        {"one true shared 4 million times",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << sharedTrue(4000000);
         },
         "shared objects expand into too large a tree"},
        {"a string of 8 KiB shared 200,000 times",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << sharedString(8192, 200000);
         },
         "shared objects expand into too large a tree"},
        {"the most keys, long ones, up to the size limit",
         [longKeys](const std::string& path) {
             const size_t keyLength =
                 (kMaxPlistBytes - 200) / longKeys - std::string("<key></key><true/>").size();
             std::ofstream out(path, std::ios::binary);
             out << kHead << "<dict>";
             for (uint64_t i = 0; i < longKeys; ++i) {
                 const std::string number = std::to_string(i);
                 out << "<key>" << std::string(keyLength - number.size(), 'k') << number
                     << "</key><true/>";
             }
             out << "</dict></plist>\n";
         },
         ""},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "list.plist";
        c.write(path);
        const std::string why = c.why == "too large" ? tooLarge(path) : c.why;
        ASSERT_EQ(c.why != "too large", std::filesystem::file_size(path) <= kMaxPlistBytes);
        std::string report;
        EXPECT_TRUE(reportOfChild(
            [&path]() {
                PlistValue v;
                std::string reason;
                const PlistFileStatus status = readPlistFile(path, v, nullptr, &reason);
                if (status == PlistFileStatus::Read)
                    return "read " + std::to_string(v.keys().size()) + " keys";
                return std::string(status == PlistFileStatus::Damaged ? "damaged: " : "other: ") +
                       reason;
            },
            report));
        EXPECT_EQ(report,
                  why.empty() ? "read " + std::to_string(longKeys) + " keys" : "damaged: " + why);
        std::filesystem::remove(path);
    }
}

// Each bound holds to the unit, in both forms where it applies: a list at the bound is read,
// one past it refused with its reason.
TEST(PlistBounds, EachBoundHoldsExactly) {
    const auto xml = [](const std::string& body, size_t size = 0) {
        std::string bytes = "<plist version=\"1.0\">" + body + "</plist>";
        if (size > bytes.size())
            bytes.append(size - bytes.size(), '\n');
        return bytes;
    };
    const auto repeated = [](const std::string& piece, uint64_t times) {
        std::string out;
        for (uint64_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // The root plist and array tags count as elements; the rest are booleans.
    const auto booleans = [&](uint64_t elements) {
        return xml("<array>" + repeated("<true/>", elements - 2) + "</array>");
    };
    // A comment holding a '<' leaves the nesting of what follows unclear to a pass that
    // builds nothing: its arrays and dictionaries are counted instead.
    const std::string unclear = "<!-- <unclear> -->";
    // The root array and arrays inside it, each holding a value.
    const auto arrays = [&](const std::string& before, uint64_t count) {
        return xml(before + "<array>" + repeated("<array><true/></array>", count - 1) + "</array>");
    };
    const auto nested = [&](uint64_t levels) {
        return xml(repeated("<array>", levels) + repeated("</array>", levels));
    };
    const auto references = [&](uint64_t count) {
        return xml("<array><string>" + repeated("&lt;", count) + "</string></array>");
    };
    const std::string sizeReason = "too large: 8388609 bytes, at most 8388608";
    const std::string values = "more than 262144 values and keys";
    const struct {
        const char* name;
        std::string bytes;
        std::string why; // empty: read
    } cases[] = {
        {"bytes at the limit", xml("<array/>", kMaxPlistBytes), ""},
        {"a byte more", xml("<array/>", kMaxPlistBytes + 1), sizeReason},
        {"elements at the limit", booleans(kMaxPlistValues), ""},
        {"an element more", booleans(kMaxPlistValues + 1), values},
        {"nesting at the limit", nested(kMaxPlistDepth + 1), ""},
        {"a level more", nested(kMaxPlistDepth + 2), "nesting too deep"},
        {"any number of arrays, plainly nested", arrays("", 16 * kMaxPlistContainers), ""},
        {"arrays in unclear markup at the limit", arrays(unclear, kMaxPlistContainers), ""},
        {"an array more", arrays(unclear, kMaxPlistContainers + 1),
         "more than 1024 arrays and dictionaries in unclear markup"},
        {"empty arrays and dictionaries, which nest nothing",
         xml(unclear + "<array>" + repeated("<array/><dict/>", 4 * kMaxPlistContainers) +
             "</array>"),
         ""},
        {"references at the limit", references(kMaxPlistReferences), ""},
        {"a reference more", references(kMaxPlistReferences + 1),
         "more than 4096 character references"},
        // The array and its items.
        {"binary values at the limit", sharedTrue(kMaxPlistValues - 1), ""},
        {"a binary value more", sharedTrue(kMaxPlistValues),
         "shared objects expand into too large a tree"},
        {"binary bytes at the limit", sharedString(kMaxPlistBytes / 8, 8), ""},
        {"a binary byte more", sharedString(kMaxPlistBytes / 8 + 1, 8),
         "shared objects expand into too large a tree"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlistValue v = PlistValue::string("kept");
        std::string why;
        EXPECT_EQ(parsePlist(c.bytes, v, nullptr, &why), c.why.empty());
        EXPECT_EQ(why, c.why);
        if (!c.why.empty()) {
            EXPECT_EQ(v, PlistValue::string("kept"));
        }
        // The file reader measures the size before it reads anything.
        const std::string path = folder.write("list.plist", c.bytes);
        why.clear();
        EXPECT_EQ(readPlistFile(path, v, nullptr, &why),
                  c.why.empty() ? PlistFileStatus::Read : PlistFileStatus::Damaged);
        EXPECT_EQ(why, c.why);
    }
    // What was read is what the text holds, empty arrays and dictionaries side by side.
    PlistValue v;
    ASSERT_TRUE(parsePlist(xml("<array><array/><dict/><true/></array>"), v));
    ASSERT_EQ(v.items().size(), 3u);
    EXPECT_EQ(v.items()[0], PlistValue::array());
    EXPECT_EQ(v.items()[1], PlistValue::dictionary());
    EXPECT_EQ(v.items()[2], PlistValue::boolean(true));
    ASSERT_TRUE(parsePlist(references(3), v));
    EXPECT_EQ(v.items()[0], PlistValue::string("<<<"));
}

// Markup that libplist reads as one piece running on past closing tags, which a reading that
// ends each piece at its first '>' would take for closing tags: a processing instruction or a
// comment that does not end at that '>', a quote left open in a tag, a closing tag, an
// instruction or a declaration, character data or a comment in a string, a declaration with an
// inner section or holding a tag. Each round leaves arrays open for libplist while it seems to
// close them, so that libplist would nest the tree 200,000 deep; each text is refused as unclear
// before libplist builds anything.
TEST(PlistBounds, MarkupThatHidesClosingTagsIsNotTrusted) {
    const auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // Arrays opened, then closed inside the piece that begins with open and ends with close.
    const auto hidden = [&](const std::string& open, const std::string& close) {
        return repeated("<array>", 200) + open + repeated("</array>", 200) + close;
    };
    const struct {
        const char* name;
        std::string round;
        int levels; // arrays a round leaves open for libplist
    } shapes[] = {
        {"instruction", hidden("<?x>", "<?y?>"), 200},
        {"quote in an instruction", hidden("<?x \"?>", "\"?>"), 200},
        {"short comment", hidden("<!-->", "-->"), 200},
        {"comment", hidden("<!-- x >", "-->"), 200},
        {"quote in a tag", hidden("<true x=\">", "\"/>"), 200},
        {"quote in a closing tag", hidden("</array \">", "\">"), 199},
        {"character data in a string", hidden("<string><![CDATA[>", "]]></string>"), 200},
        {"comment in a string", hidden("<string><!-- x >", "--></string>"), 200},
        {"declaration with an inner section", hidden("<!DOCTYPE x [>", "]>"), 200},
        {"quote in a declaration", hidden("<!DOCTYPE x \">", "\">"), 200},
        {"declaration holding a closing tag", "<array><!DOCTYPE x </array >", 1},
    };
    const int levels = 200000;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string text = "<plist>" + repeated(shape.round, levels / shape.levels) +
                                 repeated("</array>", levels) + "</plist>";
        PlistValue v;
        std::string why;
        EXPECT_FALSE(parsePlist(text, v, nullptr, &why));
        EXPECT_EQ(why, "more than 1024 arrays and dictionaries in unclear markup");
    }
}

// The deepest trees any text lets libplist build (as many arrays as unclear markup may open),
// freed by libplist on an error (the arrays never close) or by the reader once it has measured
// the depth, fit a thread's small stack.
TEST(PlistBounds, DeepestTreesAreFreedOnASmallStack) {
    struct Work {
        std::string closed, unclosed;
        bool closedRead = true, unclosedRead = true;
        std::string closedWhy, unclosedWhy;
    } work;
    const int levels = static_cast<int>(kMaxPlistContainers);
    work.unclosed = "<plist><!-- <unclear> -->";
    for (int i = 0; i < levels; ++i)
        work.unclosed += "<array>";
    work.closed = work.unclosed;
    for (int i = 0; i < levels; ++i)
        work.closed += "</array>";
    work.closed += "</plist>";

    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256u << 10), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto& w = *static_cast<Work*>(arg);
                      PlistValue v;
                      w.closedRead = parsePlist(w.closed, v, nullptr, &w.closedWhy);
                      w.unclosedRead = parsePlist(w.unclosed, v, nullptr, &w.unclosedWhy);
                      return nullptr;
                  },
                  &work),
              0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_FALSE(work.closedRead);
    EXPECT_EQ(work.closedWhy, "nesting too deep");
    EXPECT_FALSE(work.unclosedRead);
    EXPECT_EQ(work.unclosedWhy, "not a property list");
}

} // namespace
} // namespace zelvar::cf
