// Converts Debian's ipadic (package ipadic: UTF-8 text files, and a compiled dictionary built on
// a 64-bit machine) into the Shift-JIS dictionary set the Japanese reader loads:
//   grammar.cha, cforms.cha, table.cha, matrix.cha   re-encoded to Shift-JIS;
//   chadic.da    a double-array trie of 8-byte units over the Shift-JIS keys;
//   chadic.lex   per key: int16 key length, int16 count, 12-byte records (int32 text offset);
//   chadic.dat   per record: a 16-byte header (int16 lengths, int32 compound), four texts.
// Debian's own chadic files use 16-byte trie units, 16-byte records and 24-byte text headers,
// and their keys and texts are UTF-8. Byte lengths (key, stem, texts) are recomputed for
// Shift-JIS. Keys with a character Shift-JIS cannot hold are left out and counted.
//
// usage: ipadic_convert [--dic DIR] [--text DIR] OUTPUT_DIR
#include <darts.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/whole_file.h"
#include "phonetics/ja/cha_literals.h"

namespace {

namespace fs = std::filesystem;
using zelvar::chaLiterals;

const char* const kUsage =
    "usage: ipadic_convert [--dic DIR] [--text DIR] OUTPUT_DIR\n"
    "Converts Debian's ipadic into the Shift-JIS dictionary set of the Japanese reader.\n"
    "  --dic DIR   folder of Debian's compiled chadic.da/.lex/.dat (/var/lib/chasen/dic/ipadic)\n"
    "  --text DIR  folder of grammar.cha, cforms.cha, table.cha, matrix.cha (default: --dic)\n";

bool readFile(const fs::path& path, std::vector<char>& out) {
    std::string bytes, why;
    if (!zelvar::readInputFile(path.string(), bytes, why)) {
        std::cerr << "ipadic_convert: " << path.string() << ": " << why << "\n";
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// A new file renamed over the old one: a reader that has the old dictionary mapped keeps it.
bool writeFile(const fs::path& path, const void* data, size_t n) {
    std::string why;
    if (!zelvar::replaceFile(path.string(), data, n, why)) {
        std::cerr << "ipadic_convert: " << path.string() << ": " << why << "\n";
        return false;
    }
    return true;
}

// Copies with memcpy because offsets in an image need not be aligned for T. There is no range
// check: the caller must know that sizeof(T) bytes exist at that place.
template <class T> T load(const std::vector<char>& v, size_t at) {
    T x;
    std::memcpy(&x, v.data() + at, sizeof x);
    return x;
}
// Appends the bytes in the machine's own order and without padding, so the sequence and types of
// the store calls are the file layout. Callers name T outright, since it sets how many bytes are
// written.
template <class T> void store(std::string& out, T x) {
    out.append(reinterpret_cast<const char*>(&x), sizeof x);
}

// UTF-8 to code points; false on a malformed sequence.
bool decodeUtf8(const std::string& s, std::wstring& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the number of bytes that follow: C3 gives one, E3
        // gives two, and a stray continuation byte such as 81 gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For a longer sequence the last byte must exist: a three-byte lead at size - 2 fails. For
        // ASCII the added 1 keeps the test from firing.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        // The mask leaves the payload bits of the lead byte, and each later byte adds six: E3 81
        // 82 starts as 3, becomes C1 and ends as 3042.
        unsigned value = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((t & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (t & 0x3F);
        }
        out += static_cast<wchar_t>(value);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Converts UTF-8 to Shift-JIS through one set of tables, prepared in the constructor. Both
// conversions clear out first and stop at the first character that fails, so after false out may
// hold the beginning of the text and must not be used.
class Encoder {
public:
    Encoder() { lits.jlit_init(1); }
    // The reader's own conversion; false when a character has no Shift-JIS code.
    bool text(const std::string& utf8, std::string& out) const {
        out.clear();
        std::wstring w;
        if (!decodeUtf8(utf8, w))
            return false;
        for (wchar_t c : w) {
            const int code = lits.convert_unicode_to_sjis_char(static_cast<int>(c));
            // A character is accepted only when its code converts back to the same character,
            // which turns away substitutes. NUL is refused because it ends the texts in
            // chadic.dat.
            if (zelvar::convert_sjis_to_unicode_char(code) != static_cast<int>(c) || c == 0)
                return false;
            lits.convert_unicode_to_sjis(std::wstring(1, c), out);
        }
        return true;
    }
    // Grammar text: ASCII stays as it is (it is the files' syntax), the rest is converted.
    bool grammarText(const std::string& utf8, std::string& out) const {
        out.clear();
        std::wstring w;
        if (!decodeUtf8(utf8, w))
            return false;
        for (wchar_t c : w) {
            if (c < 0x80) {
                out += static_cast<char>(c);
                continue;
            }
            // The character goes back to UTF-8 so that it passes the same round-trip test as the
            // dictionary's keys and texts.
            std::string one, u;
            zelvar::put_utf8_char(static_cast<int>(c), u);
            if (!this->text(u, one))
                return false;
            out += one;
        }
        return true;
    }

private:
    chaLiterals lits;
};

// Debian's 64-bit double array: 16-byte units {int64 base, uint64 check}.
struct Lp64Trie {
    // A reference, so the image must outlive the trie. The walk reads unit 0 unasked, so the image
    // must hold at least one whole unit; main checks that the size is a multiple of 16 and not
    // zero.
    const std::vector<char>& image;
    size_t units() const { return image.size() / 16; }
    int64_t base(size_t i) const { return load<int64_t>(image, i * 16); }
    uint64_t check(size_t i) const { return load<uint64_t>(image, i * 16 + 8); }

    // Every key with its value, by a depth-first walk (children of base b sit at b + c + 1 with
    // check b; a key ends where check[b] == b and base[b] < 0).
    bool keys(std::vector<std::pair<std::string, int64_t>>& out) const {
        struct Frame {
            // The node's base, which is also the index of the unit that would end a key here; key
            // holds the bytes on the path from the root.
            int64_t b;
            std::string key;
        };
        std::vector<Frame> stack{{base(0), std::string()}};
        const size_t n = units();
        while (!stack.empty()) {
            Frame f = std::move(stack.back());
            stack.pop_back();
            if (f.b < 0 || static_cast<size_t>(f.b) >= n)
                return false;
            const auto b = static_cast<size_t>(f.b);
            // Values are stored as -value - 1, so that even 0 gives a negative base: -1 stands for
            // 0 and -121 for 120.
            if (check(b) == b && base(b) < 0)
                out.emplace_back(f.key, -base(b) - 1);
            // The + 1 keeps children clear of unit b, whose base may hold a value. Bytes are
            // pushed from 255 down, so the lowest is popped first and keys come out in byte order,
            // a prefix before its extensions.
            for (int c = 255; c >= 0; --c) {
                const size_t p = b + static_cast<size_t>(c) + 1;
                if (p < n && check(p) == b)
                    stack.push_back({base(p), f.key + static_cast<char>(c)});
            }
        }
        return true;
    }
};

// Totals for the closing report. After a full run keys equals keptKeys, droppedKeys and
// duplicateKeys together. The records of duplicates are counted too, since their blocks are
// written before duplicates are looked for.
struct Counts {
    size_t keys = 0, keptKeys = 0, droppedKeys = 0, duplicateKeys = 0, records = 0, texts = 0,
           droppedChars = 0;
};

// Builds the new chadic.lex and chadic.dat in memory. Each call to block appends one record block
// to lexOut and, to datOut, the texts not yet written; the caller notes lexOut.size() beforehand
// as the key's value in the trie. Both source images are held by reference and must outlive the
// converter. A block that fails adds nothing to lexOut, though datOut may have grown.
class Converter {
public:
    Converter(const std::vector<char>& lex, const std::vector<char>& dat)
        : lex64(lex), dat64(dat) {}

    // Converts the record block of one key; false when the block lies outside the image.
    bool block(const std::string& key, int64_t offset, std::string& sjisKey, Counts& counts) {
        if (offset < 0 || static_cast<size_t>(offset) + 4 > lex64.size())
            return false;
        const auto at = static_cast<size_t>(offset);
        // The int16 before the count is the length of the UTF-8 key; it is not read, since the
        // Shift-JIS length takes its place.
        const auto count = load<int16_t>(lex64, at + 2);
        // A block is a 4-byte head and 16 bytes a record, so two records need 36 bytes from at.
        // Refusing counts below 1 first keeps a negative one out of the size_t cast.
        if (count <= 0 || at + 4 + 16 * static_cast<size_t>(count) > lex64.size())
            return false;
        std::string out;
        // The cast loses nothing, because main drops keys longer than 32767 bytes.
        store<int16_t>(out, static_cast<int16_t>(sjisKey.size()));
        store<int16_t>(out, count);
        for (int k = 0; k < count; ++k) {
            const size_t r = at + 4 + 16 * static_cast<size_t>(k);
            out.append(lex64.data() + r, 8); // pos, ctype, cform, weight, table row
            int32_t datOffset = 0;
            // The int64 text offset that fills the second half of the source record becomes an
            // int32, which takes the record from 16 to 12 bytes.
            if (!text(key, load<int64_t>(lex64, r + 8), datOffset, counts))
                return false;
            store<int32_t>(out, datOffset);
            ++counts.records;
        }
        lexOut += out;
        return true;
    }

    std::string lexOut, datOut;

private:
    // Copies one text entry to datOut and returns its new offset. Entries are remembered by source
    // offset, so one shared by several records is written once, with the stem length worked out
    // from the first key that led to it; keys that share an entry must therefore agree on the
    // stem.
    bool text(const std::string& key, int64_t offset, int32_t& newOffset, Counts& counts) {
        const auto found = done.find(offset);
        if (found != done.end()) {
            newOffset = found->second;
            return true;
        }
        if (offset < 0 || static_cast<size_t>(offset) + 24 > dat64.size())
            return false;
        const auto at = static_cast<size_t>(offset);
        int16_t lengths[4];
        std::memcpy(lengths, dat64.data() + at, sizeof lengths);
        const int64_t compound = load<int64_t>(dat64, at + 16);
        std::string texts[4];
        size_t p = at + 24;
        for (std::string& t : texts) {
            // The search stops at the end of the image: when p has reached it the length is 0,
            // nothing is found and the entry is refused.
            const void* nul = std::memchr(dat64.data() + p, 0, dat64.size() - p);
            if (nul == nullptr)
                return false;
            const size_t end = static_cast<size_t>(static_cast<const char*>(nul) - dat64.data());
            std::string utf8(dat64.data() + p, end - p), sjis;
            if (!encoder.text(utf8, sjis))
                sjis = lossy(utf8, counts);
            t = sjis;
            p = end + 1;
        }
        // The stem is a prefix of the key: its Shift-JIS length replaces the UTF-8 one.
        if (lengths[0] >= 0 && static_cast<size_t>(lengths[0]) <= key.size()) {
            // The length counts bytes of the UTF-8 key, so the stem is cut there, converted and
            // measured again: two kana take 6 bytes before and 4 after. A length that is negative,
            // longer than the key or cuts a character apart stays as it was.
            std::string stem;
            lengths[0] = encoder.text(key.substr(0, static_cast<size_t>(lengths[0])), stem)
                             ? static_cast<int16_t>(stem.size())
                             : lengths[0];
        }
        // Lengths 1 to 3 belong to texts 0 to 2, and the last text has no length field. They are
        // taken from the converted texts, so dropped characters are already accounted for.
        // Negative lengths stay as they are.
        for (int i = 1; i < 4; ++i)
            if (lengths[i] >= 0)
                lengths[i] = static_cast<int16_t>(texts[i - 1].size());
        // Offsets are int32 in the new format, so an entry has to start at or below INT32_MAX;
        // this is tested before any of its bytes are written.
        if (datOut.size() > static_cast<size_t>(INT32_MAX))
            return false;
        newOffset = static_cast<int32_t>(datOut.size());
        for (int16_t l : lengths)
            store<int16_t>(datOut, l);
        // Eight bytes of lengths, these four taken over unchanged and the narrowed compound make
        // up the 16-byte header. Source bytes 12 to 15 are not carried over.
        datOut.append(dat64.data() + at + 8, 4);
        // A compound too large for int32 is held at the limit; a plain cast would turn 4294967296
        // into 0.
        store<int32_t>(datOut,
                       static_cast<int32_t>(std::clamp<int64_t>(compound, INT32_MIN, INT32_MAX)));
        for (const std::string& t : texts) {
            datOut += t;
            datOut += '\0';
        }
        done.emplace(offset, newOffset);
        ++counts.texts;
        return true;
    }

    // A text with characters Shift-JIS cannot hold keeps the others.
    std::string lossy(const std::string& utf8, Counts& counts) const {
        std::wstring w;
        std::string out;
        // Malformed UTF-8 gives an empty text and adds nothing to droppedChars.
        if (!decodeUtf8(utf8, w))
            return out;
        for (wchar_t c : w) {
            std::string u, s;
            zelvar::put_utf8_char(static_cast<int>(c), u);
            if (encoder.text(u, s))
                out += s;
            else
                ++counts.droppedChars;
        }
        return out;
    }

    const std::vector<char>& lex64;
    const std::vector<char>& dat64;
    Encoder encoder;
    // Offset in the source chadic.dat to offset in datOut, for entries written in full.
    std::unordered_map<int64_t, int32_t> done;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    fs::path dic = "/var/lib/chasen/dic/ipadic", textDir, output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // An option without a value falls through to the usage message, because the next branch
        // refuses a leading dash; so does a second output folder.
        if ((a == "--dic" || a == "--text") && i + 1 < argc) {
            (a == "--dic" ? dic : textDir) = argv[++i];
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // Set after the loop, so that --dic counts here wherever it stands on the command line.
    if (textDir.empty())
        textDir = dic;
    const auto started = std::chrono::steady_clock::now();
    std::error_code ec;
    // The error code keeps a failure from throwing; a folder that could not be made shows up at
    // the first write.
    fs::create_directories(output, ec);
    Encoder encoder;

    for (const char* name : {"grammar.cha", "cforms.cha", "table.cha", "matrix.cha"}) {
        std::vector<char> bytes;
        if (!readFile(textDir / name, bytes)) {
            std::cerr << "ipadic_convert: cannot read " << (textDir / name).string() << "\n";
            return 1;
        }
        std::string sjis;
        // These files must convert whole: one character without a Shift-JIS code ends the run,
        // whereas the dictionary's texts only lose that character.
        if (!encoder.grammarText(std::string(bytes.begin(), bytes.end()), sjis)) {
            std::cerr << "ipadic_convert: " << name << " has text Shift-JIS cannot hold\n";
            return 1;
        }
        if (!writeFile(output / name, sjis.data(), sjis.size())) {
            std::cerr << "ipadic_convert: cannot write " << (output / name).string() << "\n";
            return 1;
        }
    }
    std::cout << "ipadic_convert: grammar, forms, table and matrix re-encoded\n" << std::flush;

    std::vector<char> da64, lex64, dat64;
    if (!readFile(dic / "chadic.da", da64) || !readFile(dic / "chadic.lex", lex64) ||
        !readFile(dic / "chadic.dat", dat64) || da64.size() % 16 != 0 || da64.empty()) {
        std::cerr << "ipadic_convert: cannot read the compiled dictionary in " << dic.string()
                  << "\n";
        return 1;
    }
    std::vector<std::pair<std::string, int64_t>> keys;
    if (!Lp64Trie{da64}.keys(keys)) {
        std::cerr << "ipadic_convert: " << (dic / "chadic.da").string() << " is corrupt\n";
        return 1;
    }
    std::cout << "ipadic_convert: " << keys.size() << " keys read (" << seconds(started) << " s)\n"
              << std::flush;

    Counts counts;
    counts.keys = keys.size();
    Converter converter(lex64, dat64);
    std::vector<std::pair<std::string, int32_t>> entries;
    entries.reserve(keys.size());
    for (const auto& [key, offset] : keys) {
        std::string sjis;
        // Dropped before block is called, so such keys leave no records in lexOut. 32767 is the
        // most the int16 key length can hold.
        if (!encoder.text(key, sjis) || sjis.empty() || sjis.size() > 32767) {
            ++counts.droppedKeys;
            continue;
        }
        // Taken before block appends: the first key gets 0, and if its block has one record (4 +
        // 12 bytes) the next gets 16.
        const auto lexOffset = static_cast<int32_t>(converter.lexOut.size());
        if (!converter.block(key, offset, sjis, counts)) {
            std::cerr << "ipadic_convert: the record of a key lies outside chadic.lex/.dat\n";
            return 1;
        }
        entries.emplace_back(std::move(sjis), lexOffset);
    }
    // Darts needs its keys in ascending byte order, and the walk gave them in UTF-8 order, which
    // Shift-JIS does not keep. Equal keys end up side by side with the lower offset first, so the
    // one converted first is kept.
    std::sort(entries.begin(), entries.end());
    std::vector<const char*> keyPtrs;
    std::vector<size_t> lengths;
    std::vector<int> values;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].first == entries[i - 1].first) {
            ++counts.duplicateKeys;
            continue;
        }
        // The pointers lead into the strings of entries, which must not be changed or moved until
        // the trie is built.
        keyPtrs.push_back(entries[i].first.c_str());
        lengths.push_back(entries[i].first.size());
        values.push_back(entries[i].second);
    }
    counts.keptKeys = keyPtrs.size();
    std::cout << "ipadic_convert: building the trie over " << keyPtrs.size() << " keys\n"
              << std::flush;
    Darts::DoubleArray da;
    if (da.build(keyPtrs.size(), keyPtrs.data(), lengths.data(), values.data()) != 0) {
        std::cerr << "ipadic_convert: the trie could not be built\n";
        return 1;
    }
    // Trie values are offsets into chadic.lex, and its records hold offsets into chadic.dat, so
    // the three files fit together only when they come from the same run; use them only after exit
    // status 0. total_size counts bytes, not units.
    if (!writeFile(output / "chadic.da", da.array(), da.total_size()) ||
        !writeFile(output / "chadic.lex", converter.lexOut.data(), converter.lexOut.size()) ||
        !writeFile(output / "chadic.dat", converter.datOut.data(), converter.datOut.size())) {
        std::cerr << "ipadic_convert: cannot write the dictionary to " << output.string() << "\n";
        return 1;
    }
    std::cout << "ipadic_convert: " << counts.keptKeys << " keys, " << counts.records
              << " records, " << counts.texts << " texts written to " << output.string() << " ("
              << seconds(started) << " s); left out: " << counts.droppedKeys
              << " keys without a Shift-JIS form, " << counts.duplicateKeys
              << " duplicates; characters dropped from texts: " << counts.droppedChars << "\n";
    return 0;
}
