// Property lists nested far deeper than libplist's recursion takes (freeing a tree of about
// 175,000 levels overruns an 8 MiB stack), made in the shapes that once got past a scan of the
// XML text: a quote that never closes inside a tag, and closing tags in a DOCTYPE's inner
// section; and arrays that never close, which libplist frees itself, recursing, when the text
// ends. Used by the tests and as fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar::testing {

constexpr int kCrashingDepth = 200000;

struct DeepPlist {
    const char* name;
    std::string bytes;
};

inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A binary list of levels arrays, each in the one before: object i holds object i + 1, the
// last is empty.
inline std::string deepBinaryPlist(int levels) {
    const auto putBig = [](std::string& out, uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const uint64_t objects = static_cast<uint64_t>(levels);
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    for (uint64_t i = 0; i < objects; ++i) {
        offsets.push_back(bytes.size());
        if (i + 1 < objects) {
            bytes.push_back(static_cast<char>(0xA1));
            putBig(bytes, i + 1, 4);
        } else {
            bytes.push_back(static_cast<char>(0xA0));
        }
    }
    const uint64_t table = bytes.size();
    for (uint64_t at : offsets)
        putBig(bytes, at, 4);
    bytes.append(6, '\0');
    bytes.push_back(4); // offset size
    bytes.push_back(4); // reference size
    putBig(bytes, objects, 8);
    putBig(bytes, 0, 8); // the top object
    putBig(bytes, table, 8);
    return bytes;
}

inline std::vector<DeepPlist> deepPlists(int levels = kCrashingDepth) {
    const std::string arrays = repeated("<array>", levels) + repeated("</array>", levels);
    return {
        {"xml", "<?xml version=\"1.0\"?><plist version=\"1.0\">" + arrays + "</plist>"},
        {"xml_open_quote", "<plist version=\"1.0\"><array x='>" + arrays + "</array></plist>"},
        {"xml_doctype_closing_tags", "<?xml version=\"1.0\"?><!DOCTYPE plist [" +
                                         repeated("</x>", levels) + "]><plist version=\"1.0\">" +
                                         arrays + "</plist>"},
        {"xml_dictionaries", "<plist version=\"1.0\">" + repeated("<dict><key>k</key>", levels) +
                                 "<string>v</string>" + repeated("</dict>", levels) + "</plist>"},
        {"xml_unclosed", "<plist version=\"1.0\">" + repeated("<array>", levels)},
        {"binary", deepBinaryPlist(levels)},
    };
}

} // namespace zelvar::testing
