/*
 * Walks one voice through the phoneme records of a lyric: sequencer positions become a place in
 * the table, and each phoneme reached gets a duration in seconds. A position passes through the
 * timer's setSequenceIndex into the streamer, which jumps, steps on or merely notes that the
 * phonemes lag behind. As time uses up the running duration, incrementTime asks the streamer for
 * further steps. A step that has to wait sets pending, and a later position carries it out. Both
 * paths end in getPhonemeLength and, when the key differs from the current one, in shiftIn, which
 * keeps the last three keys for the segment lookup.
 */
#include "singer/phoneme_timer.h"

#include "phonetics/phoneme.h"

#include <algorithm>
#include <cmath>

namespace acme {

namespace {

using zelvar::makePhonemeCode;

constexpr int kLines = LyrebindPData::kMaxLines;
// A voice never walks more phonemes than this in one step of time, whatever the table holds
// (a table of zero-length phonemes would otherwise keep the audio thread busy).
constexpr int kMaxAdvancesPerStep = 4096;

bool isVowel(const TablePhoneme& p) {
    return zelvar::isAVowel(zelvar::phoneme_t(p.code));
}

} // namespace

// --- streamer ---

uint16_t PhonemeStreamer::count() const {
    return table == nullptr ? 0 : table->recordCount();
}

// The line helpers read table without a null test, so every caller has to rule out a null table
// first.
uint16_t PhonemeStreamer::lineStart(int l) const {
    uint16_t first, end;
    table->lineRange(l, first, end);
    return first;
}

uint16_t PhonemeStreamer::lineEnd(int l) const {
    uint16_t first, end;
    table->lineRange(l, first, end);
    return end;
}

int PhonemeStreamer::syllablesOfLine(int l) const {
    const uint16_t end = lineEnd(l);
    if (end == 0)
        return 0;
    return table->records[end - 1].syllable + 1;
}

int PhonemeStreamer::nextNonEmptyLine(int l) const {
    int candidate = l + 1;
    for (int tries = 0; tries <= kLines; ++tries) {
        if (candidate >= kLines || lineStart(candidate) >= count())
            candidate = 0;
        if (lineEnd(candidate) > lineStart(candidate))
            return candidate;
        ++candidate;
    }
    return 0;
}

bool PhonemeStreamer::fullReposition(uint32_t syl, int32_t ln, bool release) {
    restart = 0;
    syllable = syl;
    line = ln;
    released = release ? 1 : 0;
    ahead = 0;
    pending = 0;
    stopped = 0;
    recordLine = ln;
    const uint16_t n = count();
    if (ln < 0 || ln >= kLines) {
        // An index equal to the record count parks the streamer: getPhoneme gives an empty record
        // and incrementPhoneme refuses until another reposition.
        index = n;
        return true;
    }
    int i = lineStart(ln);
    while (i < n && table->records[i].syllable < syl)
        ++i;
    index = i;
    return true;
}

bool PhonemeStreamer::setSequenceIndex(double position, bool b) {
    // A position the sequencer can never send (NaN, infinite, beyond the 32-bit range) changes
    // nothing.
    if (!std::isfinite(position) || position < -2147483648.0 || position >= 2147483648.0)
        return false;
    const double whole = std::floor(position);
    const int32_t i = static_cast<int32_t>(whole);
    const int32_t ln = i >> 8;
    const uint32_t syl = static_cast<uint32_t>(i) & 0xFF;
    const double fraction = position - whole;
    bool release;
    if (fraction >= 0.25 && fraction < 0.5) {
        quarter = 1;
        quarterSeen = 1;
        release = !b;
    } else {
        quarter = 0;
        release = fraction >= 0.5;
    }

    if (position < 0) {
        baseMode = 1;
        // Negative positions name a phoneme directly: -32000 is line -125 and syllable 0, hence
        // identifier 3 with subtype 0. Identifiers outside 0 to 35 give code 0.
        const int id = ln + 128;
        const int32_t code = id >= 0 && id < 36 ? zelvar::ID2xsampa(static_cast<unsigned>(id)) : 0;
        const uint8_t subtype = static_cast<uint8_t>(syl);
        const bool changed = code != baseRecord.code || subtype != baseRecord.subtype;
        baseRecord = TablePhoneme{code, subtype, 0, 0, 0};
        return changed;
    }
    baseMode = 0;

    if (table == nullptr || count() == 0)
        return false;

    // Where the sequencer goes next when it simply moves on by one syllable.
    uint32_t expectedSyllable;
    int32_t expectedLine;
    if (static_cast<int>(syllable) + 1 < syllablesOfLine(ln)) {
        expectedSyllable = syllable + 1;
        expectedLine = line;
    } else {
        expectedSyllable = 0;
        expectedLine = nextNonEmptyLine(line);
    }

    if (restart)
        return fullReposition(syl, ln, release);

    if ((syl == syllable && ln == line) || quarterSeen) {
        if (release) {
            // A release takes effect only once an advance is waiting. Before that it is ignored
            // without setting released, so the phonemes still due play out and a later release
            // position is tried afresh.
            if (pending && !released) {
                pending = 0;
                released = 1;
                return incrementPhoneme();
            }
            return false;
        }
        // The same syllable is still held, so nothing changes. If it had been released, this is a
        // new start, and the code below steps on or repositions.
        if (!released)
            return false;
    }

    if (syl == expectedSyllable && ln == expectedLine) {
        syllable = syl;
        line = ln;
        released = release ? 1 : 0;
        // Only the position moves here; the phonemes left in the old syllable are still played.
        // With ahead at 1, incrementPhoneme runs freely until it crosses into the new syllable and
        // counts ahead back to 0.
        ahead += 1;
        if (pending) {
            pending = 0;
            return incrementPhoneme();
        }
        return false;
    }
    return fullReposition(syl, ln, release);
}

bool PhonemeStreamer::incrementPhoneme() {
    if (baseMode)
        return true;
    const uint16_t n = count();
    if (table == nullptr || n == 0 || stopped)
        return false;
    if (index < 0 || index >= n)
        return false;

    // The next record: in this line if there is one, else the first of the next non-empty line.
    int next = index + 1;
    int nextLine = recordLine;
    if (recordLine < 0 || recordLine >= kLines || next >= lineEnd(recordLine)) {
        nextLine = nextNonEmptyLine(recordLine);
        next = lineStart(nextLine);
        if (next >= n) {
            next = 0;
            nextLine = 0;
        }
    }
    const TablePhoneme& cur = table->records[index];
    const TablePhoneme& nxt = table->records[next];
    // A wrap back to the start begins a new syllable even when it lands on the same syllable of
    // the same line (a lyric of one syllable); otherwise a released word says itself again and
    // again for as long as its release sounds.
    const bool newSyllable =
        nxt.syllable != cur.syllable || nextLine != recordLine || next <= index;

    bool advance;
    // The phoneme pointer already stands in the next syllable, so it waits for the position to
    // catch up.
    if (ahead < 0) {
        advance = false;
    } else if (ahead == 0 && !released) {
        // While the syllable is held, the walk stops on a vowel, before a new syllable and before
        // a pause in the same line, so the vowel is what sustains.
        const bool pauseNext =
            nextLine == recordLine && nxt.code == makePhonemeCode("#") && next != index;
        advance = !(isVowel(cur) || newSyllable || pauseNext);
    } else if (ahead == 0 && newSyllable) {
        advance = false;
        if (!quarter) {
            // A released open syllable moves early onto the consonant that starts the next one.
            // The -1 records that lead, and the next expected position brings ahead back to 0.
            if (isVowel(cur) && !isVowel(nxt)) {
                ahead = -1;
                advance = true;
            }
        } else if (cur.code == makePhonemeCode("k") || cur.code == makePhonemeCode("p") ||
                   cur.code == makePhonemeCode("t")) {
            // Only fullReposition clears stopped, and pending is left alone, so no waiting advance
            // resumes from here.
            stopped = 1;
            return false;
        }
    } else if (ahead == 0) {
        advance = true;
    } else {
        if (newSyllable)
            ahead -= 1;
        advance = true;
    }
    if (!advance) {
        pending = 1;
        return false;
    }
    index = next;
    recordLine = nextLine;
    return true;
}

TablePhoneme PhonemeStreamer::getPhoneme() const {
    if (baseMode)
        return baseRecord;
    if (table != nullptr && index >= 0 && index < count() && !stopped)
        return table->records[index];
    return TablePhoneme{};
}

TablePhoneme PhonemeStreamer::snoopNextPhoneme(int n) const {
    if (baseMode)
        return baseRecord;
    if (table == nullptr || stopped || index < 0 || recordLine < 0 || recordLine >= kLines)
        return TablePhoneme{};
    const long at = static_cast<long>(index) + n;
    // Looking ahead ends at the line's last record, although incrementPhoneme itself goes on into
    // the next line.
    if (at < 0 || at >= count() || at >= lineEnd(recordLine))
        return TablePhoneme{};
    return table->records[at];
}

// --- timer ---

PhonemeKey PhonemeTimer::keyOf(const TablePhoneme& p) const {
    if (rawCodes)
        return PhonemeKey{p.code, p.subtype};
    int subtype = 0;
    const unsigned id = zelvar::xsampa2IDVAR(p.code, subtype);
    // The variant number found in the code is added to the record's own subtype, so both sources
    // of variation end up in one key.
    return PhonemeKey{static_cast<int32_t>(id), p.subtype + subtype};
}

void PhonemeTimer::shiftIn(const PhonemeKey& key) {
    beforePrevious = previous;
    previous = current;
    current = key;
}

bool PhonemeTimer::setSequenceIndex(double position, bool b) {
    if (!streamer.setSequenceIndex(position, b))
        return false;
    const TablePhoneme p = streamer.getPhoneme();
    // The duration is assigned, not added, which drops any time overrun while an advance was
    // refused. It restarts even when the key stays the same and false is returned.
    remaining = getPhonemeLength(p);
    const PhonemeKey key = keyOf(p);
    if (key == current)
        return false;
    shiftIn(key);
    return true;
}

bool PhonemeTimer::incrementTime(double seconds) {
    if (!std::isfinite(seconds))
        return false;
    remaining -= seconds;
    bool changed = false;
    for (int step = 0; remaining <= 0.0 && step < kMaxAdvancesPerStep; ++step) {
        if (!streamer.incrementPhoneme())
            break;
        const TablePhoneme p = streamer.getPhoneme();
        // Adding keeps the overrun: with 0.01 s left and a step of 0.03 s, a following phoneme of
        // 0.05 s has 0.03 s to go.
        remaining += getPhonemeLength(p);
        const PhonemeKey key = keyOf(p);
        if (!(key == current)) {
            shiftIn(key);
            changed = true;
        }
    }
    return changed;
}

void PhonemeTimer::getContext(ContextKey& out) const {
    out.keys[ContextKey::kBeforePrevious] = beforePrevious;
    out.keys[ContextKey::kNext] = keyOf(streamer.snoopNextPhoneme(1));
    out.keys[ContextKey::kAfterNext] = keyOf(streamer.snoopNextPhoneme(2));
    out.keys[ContextKey::kPrevious] = previous;
    out.keys[ContextKey::kCurrent] = current;
}

// Call this once per phoneme started, since it changes cap or lastTimed and so affects the next
// result. An accent of 64 gives a factor of 1.5.
double PhonemeTimer::getPhonemeLength(const TablePhoneme& p) {
    const double accentFactor = 1.0 + p.accent / 128.0;
    if (capMode && capKey == PhonemeKey{p.code, p.subtype}) {
        // The cap is returned as it stands and the accent only shapes the following one: from 0.1
        // with accent 0, the results are 0.1, then 0.08 each time. This path leaves lastTimed
        // untouched.
        const double result = cap;
        cap = std::min(0.08, cap) * accentFactor;
        return result;
    }
    const auto code = [](const char* s) { return makePhonemeCode(s); };
    // Going through the identifier reduces a code to its base phoneme, so variants share one
    // duration. The tests on lastTimed compare the unreduced code, which is why "t`" and "d`" are
    // listed there.
    const int32_t base = zelvar::ID2xsampa(zelvar::xsampa2ID(p.code));
    const bool afterSilence = lastTimed.code == 0 || lastTimed.code == code("#");
    const bool afterAlveolarStop = lastTimed.code == code("t") || lastTimed.code == code("d") ||
                                   lastTimed.code == code("t`") || lastTimed.code == code("d`");
    double d = 0.08;
    if (base == code("p"))
        d = afterSilence ? 0.0 : 0.05;
    else if (base == code("t") || base == code("b") || base == code("g"))
        d = afterSilence ? 0.0 : 0.035;
    else if (base == code("k"))
        d = afterSilence ? 0.0 : 0.04;
    else if (base == code("d"))
        d = afterSilence ? 0.0 : 0.028;
    else if (base == code("f") || base == code("l") || base == code("m"))
        d = 0.05;
    else if (base == code("s") || base == code("r\\"))
        d = 0.045;
    else if (base == code("S"))
        d = afterAlveolarStop ? 0.035 : 0.06;
    else if (base == code("Z"))
        d = afterAlveolarStop ? 0.025 : 0.045;
    else if (base == code("T") || base == code("z") || base == code("h") || base == code("v"))
        d = 0.035;
    else if (base == code("D") || base == code("j") || base == code("n") || base == code("w"))
        d = 0.04;
    else if (base == code("N") || base == code("e") || base == code("o"))
        d = 0.06;
    // Stored only after the context tests above, which need the preceding phoneme. A "t" after "#"
    // lasts 0 s, but after a vowel 0.035 s.
    lastTimed = p;
    return d * accentFactor;
}

} // namespace acme
