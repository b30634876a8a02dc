/*
 * Builds a small dictionary set on disk from a list of words and supplies the text helpers that
 * tests compare with. Words are converted to Shift-JIS, sorted and grouped by key; the trie maps
 * each key to a byte offset in the .lex data, whose records hold byte offsets into the .dat data.
 * The three outputs therefore belong together and must come from the same run. MiniReader ties
 * this to a lifetime: it writes a set into its own folder, opens it, and deletes the folder when
 * destroyed.
 */
#include "mini_dictionary.h"

#include <darts.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "phonetics/ja/sjis.h"

namespace japanese_test {

namespace fs = std::filesystem;

// Some words overlap, and all weights are equal. あいう can be split as あい+う or あ+いう; the readings
// don't follow the spelling, so カキ or サシ shows which split was taken. 行く is the one entry with a
// stem: its reading イ covers only 行.
const std::vector<MiniEntry>& miniEntries() {
    static const std::vector<MiniEntry> entries = {
        {"東京", kPlace, kRowPlace, 10, "トーキョー"},
        {"東", kNoun, kRowNoun, 10, "ヒガシ"},
        {"京", kNoun, kRowNoun, 10, "キョー"},
        {"に", kParticle, kRowParticle, 10, "ニ"},
        {"行く", kVerb, kRowVerb, 10, "イ", 1, 1, 1},
        {"日本", kNoun, kRowNoun, 10, "ニ{ッ/ツ}ポン"},
        {"可能", kKanou, kRowKanou, 10, "カノー"},
        {"テスト", kNoun, kRowNoun, 10, "テスト"},
        {"あい", kNoun, kRowNoun, 10, "カ"},
        {"う", kNoun, kRowNoun, 10, "キ"},
        {"あ", kNoun, kRowNoun, 10, "サ"},
        {"いう", kNoun, kRowNoun, 10, "シ"},
        {"質問", kSahen, kRowSahen, 10, "シツモン"},
    };
    return entries;
}

std::string toSjis(const std::string& utf8) {
    iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no iconv for SHIFT_JIS");
    std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        throw std::runtime_error("no Shift-JIS form for " + utf8);
    // ol is what iconv left unused. 東京 is 6 bytes of UTF-8, so the buffer has 20; 4 are written,
    // ol is 16 and the result keeps 4.
    out.resize(out.size() - ol);
    return out;
}

fs::path fixtureDir() {
    return fs::path(ZV_SOURCE_DIR) / "tests/japanese/data/mini";
}

// The process id keeps parallel test programs apart and the serial keeps calls within one program
// apart. A folder left by an earlier process with the same id is emptied first.
fs::path scratchDir(const std::string& name) {
    static int serial = 0;
    const fs::path dir =
        fs::temp_directory_path() /
        ("ja_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

namespace {

// Appends the raw bytes of x in the machine's byte order. Callers name T explicitly because it
// fixes the field's width in the file.
template <class T> void put(std::string& out, T x) {
    out.append(reinterpret_cast<const char*>(&x), sizeof x);
}

} // namespace

std::string writeMiniDictionary(const fs::path& dir, const std::vector<MiniEntry>& entries) {
    for (const char* name : {"grammar.cha", "cforms.cha", "table.cha", "matrix.cha"})
        fs::copy_file(fixtureDir() / name, dir / name, fs::copy_options::overwrite_existing);

    // Entries grouped by their Shift-JIS key, keys in byte order for the trie.
    std::vector<std::pair<std::string, const MiniEntry*>> byKey;
    for (const MiniEntry& e : entries)
        byKey.emplace_back(toSjis(e.key), &e);
    // The stable sort keeps entries that share a key in list order, which is also the order of
    // their records.
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string lex, dat;
    std::vector<std::string> keys;
    std::vector<int> values;
    for (size_t i = 0; i < byKey.size();) {
        size_t j = i;
        while (j < byKey.size() && byKey[j].first == byKey[i].first)
            ++j;
        keys.push_back(byKey[i].first);
        // Taken before the group is written, so it is the offset of the group's header. The header
        // takes 4 bytes and each record 12: after a first key with one entry, the second key's
        // value is 16.
        values.push_back(static_cast<int>(lex.size()));
        put<int16_t>(lex, static_cast<int16_t>(byKey[i].first.size()));
        put<int16_t>(lex, static_cast<int16_t>(j - i));
        for (size_t k = i; k < j; ++k) {
            const MiniEntry& e = *byKey[k].second;
            const std::string pron = toSjis(e.pron);
            std::string stem;
            if (e.stemChars >= 0) {
                // The first stemChars UTF-8 characters of the key.
                size_t at = 0;
                for (int c = 0; c < e.stemChars; ++c) {
                    // Steps over a lead byte, then over its continuation bytes (10xxxxxx). For 行く
                    // with stemChars 1, at stops at 3, the start of く.
                    ++at;
                    while (at < e.key.size() &&
                           (static_cast<unsigned char>(e.key[at]) & 0xC0) == 0x80)
                        ++at;
                }
                stem = toSjis(e.key.substr(0, at));
            }
            put<uint16_t>(lex, static_cast<uint16_t>(e.pos));
            put<uint8_t>(lex, static_cast<uint8_t>(e.ctype));
            put<uint8_t>(lex, static_cast<uint8_t>(e.cform));
            put<uint16_t>(lex, static_cast<uint16_t>(e.weight));
            put<int16_t>(lex, static_cast<int16_t>(e.row));
            // Must be read before this entry's block is appended to dat, since it is where that
            // block starts.
            put<int32_t>(lex, static_cast<int32_t>(dat.size()));
            put<int16_t>(
                dat, static_cast<int16_t>(e.stemChars >= 0 ? stem.size() : byKey[k].first.size()));
            put<int16_t>(dat, static_cast<int16_t>(pron.size())); // reading
            put<int16_t>(dat, static_cast<int16_t>(pron.size())); // pronunciation
            put<int16_t>(dat, 0);
            put<int32_t>(dat, 0);
            put<int32_t>(dat, -1);
            // Adding '\0' as a char really stores a zero byte; the lengths above leave these out.
            // For 東京 the block is 16 bytes of numbers, two texts of 10 bytes and four zeros: 40
            // bytes.
            dat += pron + '\0' + pron + '\0' + '\0' + '\0';
        }
        i = j;
    }
    // Pointers are collected only once keys is complete, because a growing vector may move its
    // strings.
    std::vector<const char*> keyPtrs;
    std::vector<size_t> lengths;
    for (const std::string& k : keys) {
        keyPtrs.push_back(k.c_str());
        lengths.push_back(k.size());
    }
    Darts::DoubleArray da;
    if (da.build(keyPtrs.size(), keyPtrs.data(), lengths.data(), values.data()) != 0)
        throw std::runtime_error("darts build failed");
    std::ofstream(dir / "chadic.da", std::ios::binary)
        .write(static_cast<const char*>(da.array()), static_cast<std::streamsize>(da.total_size()));
    std::ofstream(dir / "chadic.lex", std::ios::binary)
        .write(lex.data(), static_cast<std::streamsize>(lex.size()));
    std::ofstream(dir / "chadic.dat", std::ios::binary)
        .write(dat.data(), static_cast<std::streamsize>(dat.size()));
    return (dir / "chadic.da").string();
}

MiniReader::MiniReader() : dir(scratchDir("mini")), reader(std::make_unique<zelvar::chaSenCpp>()) {
    const std::string path = writeMiniDictionary(dir);
    if (!reader->open(path))
        throw std::runtime_error("mini dictionary does not open: " + reader->openError());
}

// The error_code form keeps a failed removal from throwing out of the destructor.
MiniReader::~MiniReader() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string describe(const zelvar::PhonemeSyllables& syllables) {
    std::string out;
    for (size_t s = 0; s < syllables.size(); ++s) {
        if (s > 0)
            out += " | ";
        for (size_t p = 0; p < syllables[s].size(); ++p) {
            if (p > 0)
                out += ' ';
            out += zelvar::phonemeCodeToString(syllables[s][p].code);
        }
    }
    return out;
}

std::wstring wide(const std::string& utf8) {
    std::wstring out;
    const char* p = utf8.c_str();
    // grabUtf8 moves p forward, and a zero ends the loop, so text after an embedded zero byte
    // would be dropped.
    while (int c = zelvar::chaSenCpp::grabUtf8(p))
        out += static_cast<wchar_t>(c);
    return out;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        zelvar::put_utf8_char(static_cast<int>(c), out);
    return out;
}

} // namespace japanese_test
