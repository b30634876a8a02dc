// The shared blocks: start values, sizes, the table's phonetic text and reading foreign contents
// within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "phonetics/phoneme.h"
#include "sdk/custom_data.h"

namespace zelvar::Vimo::effect_plugin {
namespace {

// Gives every byte of the block a known value, so a test can tell the fields a call writes from
// those it leaves alone. The cast to void* keeps compilers from warning about memset on a class
// type.
template <class Block> std::unique_ptr<Block> filledBlock(uint8_t byte) {
    auto b = std::make_unique<Block>();
    std::memset(static_cast<void*>(b.get()), byte, sizeof(Block));
    return b;
}

TEST(LyrebindTData, InitSetsStartValuesAndKeepsTheType) {
    auto t = filledBlock<LyrebindTData>(0x5C);
    // Set before init, because init must carry it through; the 0x5C fill alone would not show a
    // real type surviving.
    t->header.type = kPhoneticTextBlock;
    t->init(0);
    EXPECT_EQ(t->header.type, kPhoneticTextBlock);
    EXPECT_EQ(t->header.size, 32768);
    EXPECT_EQ(t->header.version, 1738);
    EXPECT_EQ(t->header.kind, kTextKind);
    EXPECT_EQ(t->header.fresh, 0);
    // Read as a raw byte: it is the one right after the four bytes of the highlight counter, which
    // start at 32745.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t.get())[32749], 255);
    EXPECT_EQ(t->highlightLine, -1);
    EXPECT_EQ(t->highlightStart, -1);
    EXPECT_EQ(t->highlightEnd, -1);
    EXPECT_EQ(t->highlightCounter(), 0);
    EXPECT_EQ(t->currentLineCounter(), 0);
    EXPECT_EQ(t->currentLine, 0);
    EXPECT_EQ(t->requestedLine, 0);
    EXPECT_EQ(t->header.kept, 0x5C) << "init leaves the kept flag";
    EXPECT_EQ(t->request, 0x5C5C5C5C) << "init leaves the request word";

    // clear also resets what init left standing: the request word goes from 0x5C5C5C5C to 0.
    t->clear();
    EXPECT_EQ(t->reload, 0);
    EXPECT_EQ(t->request, 0);
    EXPECT_EQ(t->header.changeCounter, 0);
    EXPECT_EQ(t->textView(), "");
    // The last byte of the field is checked too, since an empty textView needs only the first byte
    // to be NUL.
    EXPECT_EQ(t->text[LyrebindTData::kTextSize - 1], 0);
}

TEST(LyrebindTData, SizeFollowsTheTextEvenWithoutItsNul) {
    auto t = filledBlock<LyrebindTData>(0);
    // The size is 32 bytes plus the text length without its NUL, so the five bytes of "la\nli"
    // give 37.
    struct Case {
        std::string text;
        int32_t size;
    } cases[] = {
        {"", 32}, {"la\nli", 37}, {std::string(LyrebindTData::kTextSize - 1, 'x'), 32255 + 32}};
    for (const Case& c : cases) {
        ASSERT_TRUE(t->setText(c.text));
        // A wrong kind is planted so that the check below proves updateSize writes the kind as
        // well as the size.
        t->header.kind = 9;
        t->updateSize();
        EXPECT_EQ(t->header.size, c.size);
        EXPECT_EQ(t->header.kind, kTextKind);
    }
    // The editor's text filled to the last byte, no NUL: reading stops at the text field's end.
    std::memset(t->text, 'y', LyrebindTData::kTextSize);
    t->updateSize();
    EXPECT_EQ(t->header.size, 32256 + 32);
    EXPECT_EQ(t->textView().size(), LyrebindTData::kTextSize);
    // A text of kTextSize bytes leaves no room for its NUL and is refused whole; one byte less was
    // the longest accepted above.
    EXPECT_FALSE(t->setText(std::string(LyrebindTData::kTextSize, 'z')));
    EXPECT_EQ(t->text[0], 'y') << "a refused text writes nothing";
}

TEST(LyrebindTData, UnalignedCountersAndRequestWords) {
    auto t = filledBlock<LyrebindTData>(0);
    t->setHighlightCounter(0x01020304);
    t->setCurrentLineCounter(-2);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(t.get());
    // The counter starts at the odd offset 32745 with its low byte first, so 0x01020304 puts 04
    // there and 01 three bytes later.
    EXPECT_EQ(raw[32745], 0x04);
    EXPECT_EQ(raw[32748], 0x01);
    int32_t v;
    // Offset 32754 is not a multiple of four, so the value is copied out instead of being read
    // through an int32_t pointer.
    std::memcpy(&v, raw + 32754, 4);
    EXPECT_EQ(v, -2);
    t->postRequest(kRequestTextEdited);
    t->postRequest(kRequestGotoLine);
    EXPECT_EQ(t->takeRequest(), kRequestTextEdited | kRequestGotoLine)
        << "bits posted together are all kept";
    // Taking the request also empties the word, so the same bits are not delivered twice.
    EXPECT_EQ(t->takeRequest(), 0);
    t->publishReload();
    EXPECT_EQ(t->reload, 1);
    EXPECT_TRUE(t->takeReload());
    // The first takeReload consumes the mark that publishReload set.
    EXPECT_FALSE(t->takeReload());
}

TEST(LyrebindPData, InitAndClear) {
    auto p = filledBlock<LyrebindPData>(0x77);
    p->init();
    EXPECT_EQ(p->header.type, kPhonemeTableBlock);
    EXPECT_EQ(p->header.size, 32768);
    EXPECT_EQ(p->header.kind, kTableKind);
    EXPECT_EQ(p->header.version, 1738);
    EXPECT_EQ(p->header.fresh, 0);
    p->clear();
    EXPECT_EQ(p->count, 0);
    // The last record and the last line start show that the clearing reaches the ends of both
    // arrays.
    EXPECT_EQ(p->records[3999].code, 0);
    EXPECT_EQ(p->lineStarts[127], 0);
    EXPECT_EQ(p->unused32032[0], 0x77) << "clear leaves the unused bytes";
}

// A table built line by line from (symbol, subtype, accent, syllable) rows.
struct Row {
    const char* symbol;
    uint8_t subtype;
    int8_t accent;
    uint8_t syllable;
};

std::unique_ptr<LyrebindPData> table(const std::vector<std::vector<Row>>& lines) {
    auto p = filledBlock<LyrebindPData>(0);
    p->init();
    p->clear();
    for (size_t l = 0; l < lines.size(); ++l) {
        // A line start is the index of the line's first record, so an empty line has the same
        // start as the line after it. Lines of two, zero and one records start at 0, 2 and 2.
        p->lineStarts[l] = p->count;
        for (const Row& r : lines[l])
            p->records[p->count++] = {makePhonemeCode(r.symbol), r.subtype, r.accent, r.syllable,
                                      0};
    }
    // Lines past the last one start at the record count, which makes them empty.
    for (size_t l = lines.size(); l < LyrebindPData::kMaxLines; ++l)
        p->lineStarts[l] = p->count;
    return p;
}

std::string print(const LyrebindPData& p, size_t size = 32256) {
    // The filler is not NUL, so a missing terminator would show up as a tail of 0x7F characters in
    // the returned string.
    std::string out(size, '\x7F');
    p.phonemesToString(out.data(), size);
    return std::string(out.c_str());
}

TEST(LyrebindPData, PrintsItsTableAsPhoneticText) {
    // An accent prints as the digit ((accent + 128) * 10 + 128) / 256, at most 9: 51 gives 1918 /
    // 256 = 7, and 127 gives 10, cut to 9. Accent 0 prints nothing. A space marks a change of
    // syllable, counted from 0 at each line start, so a line opening with syllable 2 gets one
    // space.
    struct Case {
        const char* name;
        std::vector<std::vector<Row>> lines;
        const char* text;
    } cases[] = {
        {"empty", {}, ""},
        {"syllables", {{{"h", 0, 0, 0}, {"@", 0, 0, 0}, {"l", 0, 0, 1}, {"o", 0, 0, 1}}}, "h@ lo"},
        {"empty second line", {{{"a", 0, 0, 0}}, {}, {{"b", 0, 0, 0}}}, "a\n\nb"},
        {"nasal, accent 0 omitted", {{{"o", 8, 0, 0}}}, "o~"},
        {"subtypes",
         {{{"r", 1, 0, 0}, {"t", 9, 0, 0}, {"k", 10, 0, 0}, {"p", 7, 0, 0}}},
         "r*1t*9kp*7"},
        {"accent extremes",
         {{{"a", 0, 127, 0}, {"e", 0, -128, 0}, {"i", 0, 51, 0}, {"u", 0, -26, 0}}},
         "a$9e$0i$7u$4"},
        {"two characters at most",
         {{{"r\\", 0, 0, 0}, {"|\\|\\", 0, 0, 0}, {"@`", 0, 0, 0}}},
         "r\\|\\@`"},
        {"no letters", {{{"", 0, 0, 0}, {"a", 0, 0, 0}}}, "a"},
        {"first syllable not 0", {{{"a", 0, 0, 2}, {"b", 0, 0, 2}}, {{"c", 0, 0, 0}}}, " ab\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(print(*table(c.lines)), c.text);
    }
}

TEST(LyrebindPData, CodeZeroWritesNoCharacter) {
    auto p = table({{{"a", 0, 0, 0}, {"b", 0, 0, 0}}});
    // The record still counts towards the table's two, but adds nothing to the text.
    p->records[0].code = 0;
    EXPECT_EQ(print(*p), "b");
}

// Reading the text back gives each record's code, subtype and accent digit.
TEST(LyrebindPData, PhoneticTextReadsBackIntoTheSameRecords) {
    auto p = table({{{"h", 0, 0, 0}, {"@", 8, 51, 0}, {"l", 0, 0, 1}, {"o", 2, 0, 1}},
                    {{"r\\", 0, -128, 0}, {"@`", 9, 127, 0}, {"s", 0, 0, 1}}});
    const std::string text = print(*p);
    size_t pos = 0;
    uint16_t record = 0;
    for (int line = 0; pos <= text.size(); ++line) {
        // The last line has no newline, so its end is the text's end; pos then moves one past the
        // size and stops the loop.
        const size_t nl = std::min(text.find('\n', pos), text.size());
        PhonemeSyllables syllables;
        AppendPhonemeString(text.substr(pos, nl - pos).c_str(), syllables);
        for (size_t s = 0; s < syllables.size(); ++s) {
            for (const phoneme_t& ph : syllables[s]) {
                // The index runs on across lines and syllables, because the table keeps all
                // records in one sequence.
                const Phoneme& r = p->records[record++];
                EXPECT_EQ(ph.code, r.code);
                EXPECT_EQ(ph.subtype, r.subtype);
                // Only the digit survives printing, so digits are compared, not accents. The
                // table's side is capped at 9 because accent 127 scales to 10.
                EXPECT_EQ(((ph.accent + 128) * 10 + 128) / 256,
                          std::min(((r.accent + 128) * 10 + 128) / 256, 9));
                EXPECT_EQ(ph.syllable, r.syllable);
            }
        }
        pos = nl + 1;
    }
    // Catches records lost at the end of the text, which the loop alone would not notice.
    EXPECT_EQ(record, p->count);
}

TEST(LyrebindPData, NeverWritesPastTheGivenSize) {
    auto p = table({{{"a", 0, 127, 0}, {"b", 0, 0, 1}}, {{"c", 3, 0, 0}}});
    const std::string full = print(*p); // "a$9 b\nc*3"
    // The full text has 9 characters, so size 9 gives the first 8 and false, while size 10 also
    // fits the NUL and gives true. A cut may fall inside a record: size 3 leaves "a$".
    for (size_t size = 1; size <= full.size() + 2; ++size) {
        // Eight guard bytes past the given size must keep their filler.
        std::string out(size + 8, '\x7F');
        const bool whole = p->phonemesToString(out.data(), size);
        EXPECT_EQ(whole, size > full.size()) << size;
        EXPECT_EQ(std::string(out.c_str()), full.substr(0, std::min(size - 1, full.size())))
            << size;
        for (size_t i = size; i < out.size(); ++i)
            ASSERT_EQ(out[i], '\x7F') << "size " << size << " byte " << i;
    }
    char untouched = '\x7F';
    // With size 0 there is no room even for the NUL, so nothing is written.
    EXPECT_FALSE(p->phonemesToString(&untouched, 0));
    EXPECT_EQ(untouched, '\x7F');
}

// Foreign words in the shared table: a count above 4,000 and line starts out of order.
TEST(LyrebindPData, ReadsForeignContentsWithinBounds) {
    auto p = filledBlock<LyrebindPData>(0);
    p->init();
    for (auto& r : p->records)
        r = {makePhonemeCode("a"), 0, 0, 0, 0};
    p->count = 60000;
    for (int i = 0; i < LyrebindPData::kMaxLines; ++i)
        p->lineStarts[i] = static_cast<uint16_t>((i * 7919) % 5000);
    EXPECT_EQ(p->recordCount(), 4000);
    std::string out(32256, '\0');
    p->phonemesToString(out.data(), out.size());
    // Each record is printed once, however the line starts are shuffled.
    EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), 4000);
    for (int line = 0; line < LyrebindPData::kMaxLines; ++line) {
        uint16_t first, end;
        p->lineRange(line, first, end);
        EXPECT_LE(first, end);
        EXPECT_LE(end, 4000);
    }
    uint16_t first, end;
    p->lineRange(128, first, end);
    EXPECT_EQ(first, end);
    // 4,000 records of the widest form fit a text block.
    for (auto& r : p->records)
        r = {makePhonemeCode("r\\"), 3, 127, 0, 0};
    for (auto& s : p->lineStarts)
        s = 0;
    // A record such as r\*3$9 takes six characters, so 4,000 of them need 24,000 bytes, well below
    // the 32,256 of the text field.
    EXPECT_TRUE(p->phonemesToString(out.data(), LyrebindTData::kTextSize));
}

TEST(LyrebindPData, LineRangesOfAWellFormedTable) {
    auto p = table({{{"a", 0, 0, 0}, {"b", 0, 0, 0}}, {}, {{"c", 0, 0, 0}}});
    struct Case {
        int line;
        // A line ends where the next one starts. Lines after the last, and the invalid -1, give an
        // empty range at the record count, here 3.
        uint16_t first, end;
    } cases[] = {{0, 0, 2}, {1, 2, 2}, {2, 2, 3}, {3, 3, 3}, {127, 3, 3}, {-1, 3, 3}};
    for (const Case& c : cases) {
        uint16_t first, end;
        p->lineRange(c.line, first, end);
        EXPECT_EQ(first, c.first) << c.line;
        EXPECT_EQ(end, c.end) << c.line;
    }
}

} // namespace
} // namespace zelvar::Vimo::effect_plugin
