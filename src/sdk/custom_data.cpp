/*
 * Fills, resets and reads the shared blocks in place, without allocating. For both block classes,
 * init sets header fields while clear empties the contents, so a new block needs both. Readers of
 * the table clamp its count and line starts on each call instead of relying on the stored words,
 * and the text writer walks the records through the same clamped count.
 */
#include "sdk/custom_data.h"

#include <algorithm>

namespace zelvar::Vimo::effect_plugin {

// Leaves header.type alone, because this class serves both the lyric and the phonetic block.
void LyrebindTData::init(int) {
    header.size = static_cast<int32_t>(CUSTOM_DATA_SIZE);
    header.version = kCustomDataVersion;
    header.fresh = 0;
    header.kind = kTextKind;
    requestedLine = 0;
    currentLine = 0;
    setCurrentLineCounter(0);
    setHighlightCounter(0);
    highlightLine = -1;
    highlightStart = -1;
    highlightEnd = -1;
}

void LyrebindTData::clear() {
    reload = 0;
    request = 0;
    header.changeCounter = 0;
    std::memset(text, 0, kTextSize);
}

// Counts the 32-byte header and the text without its NUL: "la" gives 34. setText does not update
// the size, so call this after it.
void LyrebindTData::updateSize() {
    header.kind = kTextKind;
    header.size = static_cast<int32_t>(strnlen(text, kTextSize) + 32);
}

// The longest text is 32,255 bytes, which leaves one for the NUL. The source must not overlap the
// text field, as memcpy does the copying.
bool LyrebindTData::setText(std::string_view s) {
    if (s.size() >= kTextSize)
        return false;
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = '\0';
    return true;
}

void LyrebindPData::init() {
    header.size = static_cast<int32_t>(CUSTOM_DATA_SIZE);
    header.kind = kTableKind;
    header.version = kCustomDataVersion;
    header.type = kPhonemeTableBlock;
    header.fresh = 0;
}

void LyrebindPData::clear() {
    count = 0;
    std::memset(records, 0, sizeof records);
    std::memset(lineStarts, 0, sizeof lineStarts);
}

// Gives a half-open range; a line number outside the table gets an empty one at the count. The
// last line has no following start, so it ends at the count.
void LyrebindPData::lineRange(int line, uint16_t& first, uint16_t& end) const {
    const uint16_t n = recordCount();
    if (line < 0 || line >= kMaxLines) {
        first = end = n;
        return;
    }
    first = std::min(lineStarts[line], n);
    end = line + 1 < kMaxLines ? std::min(lineStarts[line + 1], n) : n;
    if (end < first)
        end = first;
}

namespace {

// Appends bytes to a bounded output, always leaving room for the closing NUL.
struct BoundedWriter {
    char* out;
    size_t size;
    size_t pos = 0;
    bool cut = false;
    void put(char c) {
        // Holds one byte back: a size of 4 takes three characters. Once full, pos stays put, so
        // the output is a prefix of the whole text.
        if (pos + 1 < size) {
            out[pos++] = c;
        } else {
            cut = true;
        }
    }
};

} // namespace

bool LyrebindPData::phonemesToString(char* out, size_t size) const {
    if (out == nullptr || size == 0)
        return false;
    BoundedWriter w{out, size};
    out[0] = '\0';
    int line = 0;
    int previousSyllable = 0;
    const uint16_t n = recordCount();
    for (uint16_t j = 0; j < n; ++j) {
        // Passes each line start up to this record, so empty lines become blank ones: starts 0, 2,
        // 2 put two newlines before record 2. Unused lines need starts at or above the count, or
        // their newlines would come out early.
        while (line < kMaxLines - 1 && lineStarts[line + 1] <= j) {
            w.put('\n');
            ++line;
            previousSyllable = 0;
        }
        const Phoneme& r = records[j];
        if (r.syllable != previousSyllable)
            w.put(' ');
        previousSyllable = r.syllable;
        for (int k = 0; k < 2; ++k) {
            const char c = phonemeCodeChar(r.code, k);
            if (c != ' ' && c != '\0')
                w.put(c); // a NUL would end the text early
        }
        if (r.subtype == 8) {
            w.put('~');
        } else if (r.subtype >= 1 && r.subtype <= 9) {
            w.put('*');
            w.put(static_cast<char>('0' + r.subtype));
        }
        // Turns the accent back into its digit, rounding: -52 gives (76 * 10 + 128) / 256 = 3.
        // Neutral 0 gives 5 and is not written; 127 gives 10, hence the cap at 9.
        const int d = ((r.accent + 128) * 10 + 128) / 256;
        if (d != 5) {
            w.put('$');
            w.put(static_cast<char>('0' + std::min(d, 9)));
        }
    }
    out[w.pos] = '\0';
    return !w.cut;
}

} // namespace zelvar::Vimo::effect_plugin
