// The shared blocks: linking, the editor's requests, conversion of the text, snapshots and the
// phoneme table.
#include <atomic>
#include <cstring>

#include "phonetics/dict_reader.h"
#include "talker/plugin/talker_plugin.h"
#include "talker/plugin/text_lines.h"

namespace acme {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;

namespace {

constexpr size_t kTextSize = blocks::LyrebindTData::kTextSize;

// A requested line that names no line speaks line 0, as a pending line above 127 would.
int requestedLineNumber(uint8_t line) {
    return line < kTalkerLines ? line : 0;
}

} // namespace

void TalkerPlugin::setCustomDataLink(const sdk::CustomDataLink* link) {
    void* block = link ? link->block() : nullptr;
    if (block != nullptr) {
        int32_t type;
        std::memcpy(&type, block, sizeof type);
        if (type == blocks::kLyricTextBlock) {
            linkTextBlock(static_cast<TextBlock*>(block));
        } else if (type == blocks::kPhonemeTableBlock) {
            linkTableBlock(static_cast<TableBlock*>(block));
        }
    }
    updateSeqData(true);
}

void TalkerPlugin::linkTextBlock(TextBlock* block) {
    const bool fresh = block->header.fresh != 0;
    if (textBlock_ == nullptr) {
        textBlock_ = block;
    } else if (block != textBlock_) {
        // The first block stays the one in use; it takes the new block's contents.
        std::memcpy(static_cast<void*>(textBlock_), block, blocks::CUSTOM_DATA_SIZE);
    }
    if (textBlock_->header.kept) {
        textBlock_->header.kept = 0;
    } else if (fresh) {
        textBlock_->init(1);
        textBlock_->clear();
    }
}

void TalkerPlugin::linkTableBlock(TableBlock* block) {
    phonemeBlock_ = block;
    if (!block->header.kept && block->header.fresh) {
        block->init();
        block->clear();
    }
}

void TalkerPlugin::updateSeqData(bool force) {
    TextBlock* b = textBlock_;
    if (b == nullptr)
        return;

    // Each step clears only the bits it answers, in one atomic step: an edit that arrives together
    // with a jump, or while this runs, is converted rather than lost.
    std::atomic_ref<int32_t> word(b->request);
    int32_t request = word.load();
    auto answer = [&](int32_t bits) {
        word.fetch_and(~bits);
        request &= ~bits;
    };
    if (request & blocks::kRequestGotoStartLine) {
        answer(blocks::kRequestGotoStartLine | blocks::kRequestGotoLine);
        linePending_ = true;
        pendingLine_ = startLine_ = requestedLineNumber(b->requestedLine);
    }
    if (request & blocks::kRequestGotoLine) {
        answer(blocks::kRequestGotoLine);
        linePending_ = true;
        pendingLine_ = requestedLineNumber(b->requestedLine);
    }

    const std::string_view text = b->textView();
    if (!text.empty() && (force || (request & blocks::kRequestTextEdited))) {
        if (request != 0)
            answer(request);

        // Snapshot: the current one is the valid snapshot not marked older.
        const int cur = snapshots_[1].older ? 0 : (snapshots_[1].valid ? 1 : 0);
        if (!snapshots_[cur].valid || std::memcmp(snapshots_[cur].text, b->text, kTextSize) != 0) {
            TextSnapshot& next = snapshots_[1 - cur];
            std::memcpy(next.text, b->text, kTextSize);
            next.valid = true;
            next.older = false;
            if (snapshots_[cur].valid)
                snapshots_[cur].older = true;
        }
        // The editor may reload as soon as the snapshot is taken: the Talker writes no text.
        b->publishReload();

        if (engine_)
            convertLines(text);
    }

    b->updateSize();
    ++b->header.changeCounter;
}

void TalkerPlugin::convertLines(std::string_view text) {
    if (convertOnDemand_) {
        awaitLines(text);
        engine_->textHasChanged();
        return;
    }
    std::vector<std::string> lines;
    zelvar::UTF8ToStringVec(std::string(text).c_str(), lines);
    const size_t n = lines.size() < static_cast<size_t>(kTalkerLines) ? lines.size() : kTalkerLines;
    static const std::string kEmpty;

    if (!midiTalkerMode_) {
        for (int i = 0; i < kTalkerLines; ++i)
            lines_[i]->convert(static_cast<size_t>(i) < n ? lines[i] : kEmpty);
    } else {
        std::vector<zelvar::PhonemeSyllables> all;
        for (int i = 0; i < kTalkerLines; ++i) {
            zelvar::PhonemeSyllables syllables;
            if (static_cast<size_t>(i) < n) {
                if (dictReader_)
                    dictReader_->parseLine(lines[i].c_str(), syllables, nullptr, nullptr);
                lines_[i]->convertEx(lines[i], syllables, 0, static_cast<int>(syllables.size()));
                all.push_back(std::move(syllables));
            } else {
                lines_[i]->convertEx(kEmpty, syllables, 0, 0);
            }
        }
        regenPhonemeDB(all);
    }
    engine_->textHasChanged();
}

// Every line is handed its new text (lines past the text get an empty one) and waits; the
// engine falls silent before any line changes, and each line is converted when a phrase is about
// to speak it: a text change costs at most one line per phrase, never all 128 at once.
void TalkerPlugin::awaitLines(std::string_view text) {
    const size_t size = text.size() < kTextSize ? text.size() : kTextSize;
    std::memcpy(awaitedText_, text.data(), size);
    const int n = splitTextLines(std::string_view(awaitedText_, size), awaitedLine_, kTalkerLines);
    for (int i = 0; i < kTalkerLines; ++i) {
        if (i >= n)
            awaitedLine_[i] = {};
        awaitsConversion_[i] = true;
    }
}

int TalkerPlugin::lineChars(int line) {
    // The voices that convert on demand count a line's characters as the bytes of its text, so
    // the count is known before the conversion.
    if (awaitsConversion_[line])
        return static_cast<int>(awaitedLine_[line].size());
    return lines_[line]->getNbChars();
}

void TalkerPlugin::convertIfAwaited(int line) {
    if (!awaitsConversion_[line])
        return;
    awaitsConversion_[line] = false;
    conversionText_.assign(awaitedLine_[line]);
    lines_[line]->convert(conversionText_);
}

void TalkerPlugin::regenPhonemeDB(const std::vector<zelvar::PhonemeSyllables>& lines) {
    TableBlock* t = phonemeBlock_;
    if (t == nullptr)
        return;
    static const int32_t kPause = zelvar::makePhonemeCode("#");
    const size_t numLines =
        lines.size() < static_cast<size_t>(kTalkerLines) ? lines.size() : kTalkerLines;

    unsigned r = 0;
    bool full = false;
    for (size_t i = 0; i < numLines; ++i) {
        t->lineStarts[i] = static_cast<uint16_t>(r);
        const zelvar::PhonemeSyllables& line = lines[i];
        if (line.empty() || full)
            continue;
        size_t need = 1; // the closing pause
        for (const auto& syllable : line)
            need += syllable.size();
        // A line that does not fit whole is left out, and so are the lines after it: the table
        // never holds half a line.
        if (r + need > TableBlock::kMaxRecords) {
            full = true;
            continue;
        }
        for (size_t j = 0; j < line.size(); ++j) {
            for (const zelvar::phoneme_t& p : line[j]) {
                blocks::Phoneme& rec = t->records[r++];
                rec.code = p.code;
                rec.subtype = p.subtype;
                rec.accent = p.accent;
                rec.syllable = static_cast<uint8_t>(j);
            }
        }
        blocks::Phoneme& pause = t->records[r++];
        pause.code = kPause;
        pause.subtype = 0;
        pause.accent = 0;
        pause.syllable = static_cast<uint8_t>(line.size());
    }
    t->count = static_cast<uint16_t>(r);
    for (size_t i = numLines; i < static_cast<size_t>(kTalkerLines); ++i)
        t->lineStarts[i] = static_cast<uint16_t>(r);
}

void TalkerPlugin::restorePreviousText() {
    TextBlock* b = textBlock_;
    int chosen;
    if (snapshots_[1].older) {
        chosen = 1;
    } else if (snapshots_[0].older) {
        chosen = 0;
    } else {
        return; // nothing older to go back to
    }
    TextSnapshot& other = snapshots_[1 - chosen];
    if (other.valid)
        other.older = true;
    snapshots_[chosen].older = false;
    std::memcpy(b->text, snapshots_[chosen].text, kTextSize);
    b->publishReload();
    b->postRequest(blocks::kRequestTextEdited);
    updateSeqData(false);
}

} // namespace acme
