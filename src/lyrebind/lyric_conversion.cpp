// Lyric text -> phoneme table and phonetic text, the request words of the editor, the two
// snapshots and undo.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lyrebind/lyrebind_plugin.h"

namespace acme {

namespace {

constexpr int kMaxLineSyllables = 127;

std::string blockText(const LyrebindTData& block) {
    return std::string(block.textView());
}

std::string_view snapshotText(const std::array<char, LyrebindUndoState::kTextSize>& text) {
    return {text.data(), strnlen(text.data(), text.size())};
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    zelvar::UTF8ToStringVec(text.c_str(), lines);
    return lines;
}

} // namespace

void LyrebindPlugin::updateSeqData(bool force) {
    if (!blocksLinked())
        return;

    // Each word is taken whole, so that a bit the editor sets meanwhile waits for the next call.
    LyrebindTData* const blocks[2] = {lyricBlock, phoneticBlock};
    int32_t requests[2];
    for (int b = 0; b < 2; ++b)
        requests[b] = blocks[b]->takeRequest();
    for (int b = 0; b < 2; ++b) {
        if (requests[b] & zelvar::Vimo::effect_plugin::kRequestGotoStartLine) {
            pending = true;
            pendingLine = blocks[b]->requestedLine;
            pendingPosition = 0;
            startLine = blocks[b]->requestedLine;
        }
    }
    for (int b = 0; b < 2; ++b) {
        if ((requests[b] & zelvar::Vimo::effect_plugin::kRequestGotoStartLine) == 0 &&
            (requests[b] & zelvar::Vimo::effect_plugin::kRequestGotoLine)) {
            pending = true;
            pendingLine = blocks[b]->requestedLine;
            pendingPosition = 0;
        }
    }
    // A text edit that arrives together with a jump is still converted.
    const bool lyricEdited = requests[0] & zelvar::Vimo::effect_plugin::kRequestTextEdited;
    const bool phoneticEdited = requests[1] & zelvar::Vimo::effect_plugin::kRequestTextEdited;

    const int32_t edited = zelvar::Vimo::effect_plugin::kRequestTextEdited;
    if (!lyricBlock->textView().empty() && (force || lyricEdited)) {
        if (reader)
            convertLyrics();
        // One conversion per call: a phonetic edit waits for the next one.
        if (phoneticEdited)
            phoneticBlock->postRequest(edited);
    } else {
        // An edit that leaves a text empty converts nothing and stays asked for, so it is
        // answered as soon as there is text again.
        if (lyricEdited)
            lyricBlock->postRequest(edited);
        if (phoneticEdited && !phoneticBlock->textView().empty()) {
            if (reader)
                convertPhoneticEdit();
        } else if (phoneticEdited) {
            phoneticBlock->postRequest(edited);
        }
    }

    lyricBlock->updateSize();
    phoneticBlock->updateSize();
    lyricBlock->header.changeCounter += 1;
}

void LyrebindPlugin::convertLyrics() {
    std::vector<std::string> lines = splitLines(blockText(*lyricBlock));
    if (lines.size() > kLines)
        lines.resize(kLines);

    std::vector<PhonemeSyllables> perLine(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line is read into a list of its own, so that no reader rule can reach back into the
        // syllables of the line before.
        PhonemeSyllables read;
        LineSyllableInfo& pos = lyricPositions[i];
        reader->parseLine(lines[i].c_str(), read, nullptr, &pos);
        if (read.size() > kMaxLineSyllables)
            read.resize(kMaxLineSyllables);
        // Empty syllables make no records; their ranges go too, so that syllable numbers, ranges
        // and the phonetic text count the same syllables.
        PhonemeSyllables& kept = perLine[i];
        for (size_t k = 0; k < read.size(); ++k) {
            if (read[k].empty())
                continue;
            const size_t to = kept.size();
            if (to != k && k < LineSyllableInfo::kMaxSyllables) {
                pos.start[to] = pos.start[k];
                pos.end[to] = pos.end[k];
            }
            kept.push_back(std::move(read[k]));
        }
    }
    writeTable(perLine);

    tableBlock->phonemesToString(phoneticBlock->text, LyrebindTData::kTextSize);

    // Ranges of each phonetic line; lines past the end of the phonetic text keep theirs.
    const char* p = phoneticBlock->text;
    const char* const end = p + strnlen(p, LyrebindTData::kTextSize);
    for (size_t i = 0; i < lines.size() && p < end; ++i) {
        zelvar::getXsampaSyllableSeparations(p, &phoneticPositions[i]);
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lf == nullptr)
            break;
        p = lf + 1;
    }

    takeSnapshot(false);
    publish();
}

void LyrebindPlugin::writeTable(const std::vector<PhonemeSyllables>& lines) {
    using zelvar::Vimo::effect_plugin::Phoneme;
    int records = 0;
    bool full = false;
    for (int i = 0; i < kLines; ++i) {
        tableBlock->lineStarts[i] = static_cast<uint16_t>(records);
        if (full || i >= static_cast<int>(lines.size()))
            continue;
        const PhonemeSyllables& syllables = lines[i];
        const int numSyllables =
            std::min<int>(static_cast<int>(syllables.size()), kMaxLineSyllables);
        int needed = 0;
        for (int k = 0; k < numSyllables; ++k)
            needed += static_cast<int>(syllables[k].size());
        // Whole lines only: the line that does not fit and every line after it stay empty.
        if (records + needed > LyrebindPData::kMaxRecords) {
            full = true;
            continue;
        }
        uint8_t number = 0;
        for (int k = 0; k < numSyllables; ++k) {
            if (syllables[k].empty())
                continue;
            for (const zelvar::phoneme_t& ph : syllables[k]) {
                Phoneme& r = tableBlock->records[records++];
                r.code = ph.code;
                r.subtype = ph.subtype;
                r.accent = ph.accent;
                r.syllable = number;
            }
            ++number;
        }
    }
    tableBlock->count = static_cast<uint16_t>(records);
}

void LyrebindPlugin::regenPhonemeDB(const std::vector<PhonemeSyllables>& lines) {
    if (tableBlock)
        writeTable(lines);
}

int LyrebindPlugin::tableLineCount() const {
    for (int i = kLines - 1; i >= 0; --i) {
        uint16_t first, end;
        tableBlock->lineRange(i, first, end);
        if (end > first)
            return i + 1;
    }
    return 0;
}

LyrebindUndoState& LyrebindPlugin::currentSnapshot() {
    LyrebindUndoState& second = *snapshots[1];
    return second.valid && !second.undoTarget ? second : *snapshots[0];
}

LyrebindUndoState& LyrebindPlugin::otherSnapshot() {
    return &currentSnapshot() == snapshots[0].get() ? *snapshots[1] : *snapshots[0];
}

void LyrebindPlugin::takeSnapshot(bool phoneticChanged) {
    LyrebindUndoState& current = currentSnapshot();
    LyrebindUndoState& other = otherSnapshot();
    const bool differs = phoneticChanged
                             ? snapshotText(current.phoneticText) != phoneticBlock->textView()
                             : snapshotText(current.lyricText) != lyricBlock->textView();
    if (!differs && current.valid)
        return;
    std::memcpy(other.lyricText.data(), lyricBlock->text, LyrebindTData::kTextSize);
    std::memcpy(other.phoneticText.data(), phoneticBlock->text, LyrebindTData::kTextSize);
    other.lyricPositions = lyricPositions;
    other.phoneticPositions = phoneticPositions;
    other.valid = true;
    other.undoTarget = false;
    if (current.valid)
        current.undoTarget = true;
}

void LyrebindPlugin::publish() {
    lyricBlock->publishReload();
    phoneticBlock->publishReload();
}

void LyrebindPlugin::undo() {
    if (!blocksLinked())
        return;
    const int t = snapshots[1]->undoTarget ? 1 : 0;
    LyrebindUndoState& target = *snapshots[t];
    LyrebindUndoState& other = *snapshots[1 - t];
    if (!target.undoTarget)
        return;
    if (other.valid)
        other.undoTarget = true;
    target.undoTarget = false;

    std::memcpy(lyricBlock->text, target.lyricText.data(), LyrebindTData::kTextSize);
    std::memcpy(phoneticBlock->text, target.phoneticText.data(), LyrebindTData::kTextSize);
    lyricPositions = target.lyricPositions;
    phoneticPositions = target.phoneticPositions;

    std::vector<std::string> lines = splitLines(blockText(*phoneticBlock));
    if (lines.size() > kLines)
        lines.resize(kLines);
    std::vector<PhonemeSyllables> table(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        zelvar::AppendPhonemeString(lines[i].c_str(), table[i]);
    regenPhonemeDB(table);
    publish();
}

} // namespace acme
