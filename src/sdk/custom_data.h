// The three 32,768-byte blocks the engine shares between its editor and the plugins: the lyric
// text, the phonetic text and the phoneme table. Every offset is part of the shared format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "phonetics/phoneme.h"

namespace zelvar::Vimo::effect_plugin {

inline constexpr size_t CUSTOM_DATA_SIZE = 32768;
inline constexpr int32_t kCustomDataVersion = 1738;

enum CustomDataType : int32_t {
    kLyricTextBlock = 36979,
    kPhoneticTextBlock = 36980,
    kPhonemeTableBlock = 36981,
};

enum CustomDataKind : uint8_t {
    kTableKind = 0,
    kTextKind = 2,
};

// Request word bits, written by the editor.
enum TextRequest : int32_t {
    kRequestTextEdited = 1,
    kRequestGotoLine = 2,
    kRequestGotoStartLine = 4,
};

struct CustomDataHeader {
    int32_t type;
    int32_t size;
    int32_t version;
    uint8_t unused12[4];
    uint8_t kind;
    uint8_t kept; // set on a text block by a destroyed sequencer
    uint8_t unused18;
    uint8_t fresh; // set by the engine on a block it has just created
    uint8_t unused20[4];
    int32_t changeCounter;
    uint8_t unused28[4];
};
static_assert(sizeof(CustomDataHeader) == 32);
static_assert(offsetof(CustomDataHeader, kind) == 16);
static_assert(offsetof(CustomDataHeader, kept) == 17);
static_assert(offsetof(CustomDataHeader, fresh) == 19);
static_assert(offsetof(CustomDataHeader, changeCounter) == 24);

// Lyric text (36979) or phonetic text (36980).
class LyrebindTData {
public:
    static constexpr size_t kTextSize = 32256;

    CustomDataHeader header;
    char text[kTextSize]; // UTF-8, LF-separated lines, NUL-terminated
    uint8_t unused32288[457];

    uint8_t highlightCounterBytes[4];   // unaligned int32: highlightCounter()
    int8_t highlightLine;               // 255 read as -1: none
    int16_t highlightStart;             // first character of the highlighted syllable
    int16_t highlightEnd;               // character after it
    uint8_t currentLineCounterBytes[4]; // unaligned int32: currentLineCounter()
    uint8_t currentLine;                // written by the plugin
    uint8_t requestedLine;              // written by the editor
    int32_t reload;                     // the plugin sets 1 after rewriting texts or the table
    int32_t request;                    // TextRequest bits, written by the editor

    void init(int unused = 0);
    void clear();
    void updateSize();

    // The text up to its NUL, never past the text field even when the NUL is missing.
    std::string_view textView() const { return {text, strnlen(text, kTextSize)}; }
    // Writes a text and its NUL; false (and nothing written) when it does not fit.
    bool setText(std::string_view s);

    int32_t highlightCounter() const { return loadUnaligned(highlightCounterBytes); }
    void setHighlightCounter(int32_t v) { storeUnaligned(highlightCounterBytes, v); }
    int32_t currentLineCounter() const { return loadUnaligned(currentLineCounterBytes); }
    void setCurrentLineCounter(int32_t v) { storeUnaligned(currentLineCounterBytes, v); }

    // The request word is written by the editor's thread: take it whole, so that no bit set in
    // between is lost.
    int32_t takeRequest() { return std::atomic_ref<int32_t>(request).exchange(0); }
    void postRequest(int32_t bits) { std::atomic_ref<int32_t>(request).fetch_or(bits); }
    // Publishes finished texts: a full barrier, then the reload word.
    void publishReload() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        std::atomic_ref<int32_t>(reload).store(1);
    }
    bool takeReload() { return std::atomic_ref<int32_t>(reload).exchange(0) != 0; }

    static int32_t loadUnaligned(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void storeUnaligned(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }
};
static_assert(sizeof(LyrebindTData) == CUSTOM_DATA_SIZE);
static_assert(offsetof(LyrebindTData, text) == 32);
static_assert(offsetof(LyrebindTData, highlightCounterBytes) == 32745);
static_assert(offsetof(LyrebindTData, highlightLine) == 32749);
static_assert(offsetof(LyrebindTData, highlightStart) == 32750);
static_assert(offsetof(LyrebindTData, highlightEnd) == 32752);
static_assert(offsetof(LyrebindTData, currentLineCounterBytes) == 32754);
static_assert(offsetof(LyrebindTData, currentLine) == 32758);
static_assert(offsetof(LyrebindTData, requestedLine) == 32759);
static_assert(offsetof(LyrebindTData, reload) == 32760);
static_assert(offsetof(LyrebindTData, request) == 32764);

// One record of the phoneme table.
struct Phoneme {
    int32_t code;
    uint8_t subtype;  // 0 none, 1-9, 8 nasal
    int8_t accent;    // 0 neutral
    uint8_t syllable; // number of its syllable in its line, from 0
    uint8_t spare;

    static Phoneme from(const phoneme_t& p, uint8_t syllableNumber) {
        return {p.code, p.subtype, p.accent, syllableNumber, 0};
    }
};
static_assert(sizeof(Phoneme) == 8);
static_assert(offsetof(Phoneme, subtype) == 4);
static_assert(offsetof(Phoneme, accent) == 5);
static_assert(offsetof(Phoneme, syllable) == 6);

// Phoneme table (36981): the records of all lines in order and where each line starts.
class LyrebindPData {
public:
    static constexpr uint16_t kMaxRecords = 4000;
    static constexpr int kMaxLines = 128;

    CustomDataHeader header;
    Phoneme records[kMaxRecords];
    uint8_t unused32032[478];
    uint16_t count;
    uint16_t lineStarts[kMaxLines];

    void init();
    void clear();
    // Writes the table as phonetic text, never more than `size` bytes with the NUL; false when the
    // text had to be cut short. A size of 0 writes nothing.
    bool phonemesToString(char* out, size_t size) const;

    // Readers of the shared table stay within it whatever its words say: the count at most 4,000,
    // every line range inside the records and never reversed.
    uint16_t recordCount() const { return count < kMaxRecords ? count : kMaxRecords; }
    void lineRange(int line, uint16_t& first, uint16_t& end) const;
};
static_assert(sizeof(LyrebindPData) == CUSTOM_DATA_SIZE);
static_assert(offsetof(LyrebindPData, records) == 32);
static_assert(offsetof(LyrebindPData, count) == 32510);
static_assert(offsetof(LyrebindPData, lineStarts) == 32512);

} // namespace zelvar::Vimo::effect_plugin
