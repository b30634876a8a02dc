// Incoming events: transport, notes stepping through the syllables, line jumps, the controllers
// that shape the outgoing stream, and undo.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "lyrebind/lyrebind_plugin.h"

namespace acme {

using zelvar::VIMOPluginSDK::kController;
using zelvar::VIMOPluginSDK::kNoteOff;
using zelvar::VIMOPluginSDK::kNoteOn;
using zelvar::VIMOPluginSDK::kProgramChange;

namespace {

constexpr int kUndoController = 1250;

// Event values are 0 to 1; anything else the engine might hand over is brought into that range.
float normalised(float v) {
    // Written as a negated test because every comparison with NaN is false; v < 0 would let NaN
    // through.
    if (!(v >= 0.0f))
        return 0.0f; // negative or NaN
    return v > 1.0f ? 1.0f : v;
}

// Rounds rather than truncates, so a value sent as 64/127 comes back as 64 even if the float
// product falls just short.
int nearest(float x) {
    return static_cast<int>(std::lround(x));
}

constexpr int32_t kHighestKey = 127;

} // namespace

// writeTable numbers a line's syllables from 0 without gaps, so the last record's number plus one
// is the count: a last number of 4 means 5 syllables.
int LyrebindPlugin::getLineNbSyllables(int i) const {
    if (tableBlock == nullptr || i < 0 || i >= kLines)
        return 0;
    if (tableBlock->recordCount() == 0)
        return 0;
    uint16_t first, end;
    tableBlock->lineRange(i, first, end);
    // Without this test, end - 1 would index before the first record.
    if (end == 0)
        return 0;
    return tableBlock->records[end - 1].syllable + 1;
}

// While advanced is set, the jump applies to the syllable just started; otherwise it waits in the
// pending fields for the next startSyllable, whose wrapSequence call brings it into range.
void LyrebindPlugin::trigLine(int newLine, int newPosition) {
    if (advanced) {
        // Taken at once there is no syllable start to bring a line past the table back to line 0.
        line = newLine >= 0 && newLine < kLines ? newLine : 0;
        position = newPosition;
    } else {
        pending = true;
        pendingLine = newLine;
        pendingPosition = newPosition;
    }
}

// Moves line and position onto a syllable the table holds. Syllable k has two positions, 2k from
// its start and 2k + 1 once released, so a line of 3 syllables uses 0 to 5, and 6 leads to
// position 0 of the next line, or of the same line under repeatLine.
void LyrebindPlugin::wrapSequence() {
    const int count = tableBlock ? tableBlock->recordCount() : 0;
    if (count == 0) {
        // Nothing to step through: keep line and position where the stream still names a syllable.
        if (line < 0 || line >= kLines)
            line = 0;
        if (position < 0 || position >= 2 * 128)
            position = 0;
        return;
    }
    if (line < 0 || line >= kLines)
        line = 0;
    if (position < 0 || position >= 2 * getLineNbSyllables(line)) {
        position = 0;
        if (!repeatLine)
            line = line + 1;
    }
    if (line > kLines - 1)
        line = 0;
    uint16_t first, end;
    tableBlock->lineRange(line, first, end);
    if (count <= first)
        line = 0;
    while (line < kLines - 1 && tableBlock->lineStarts[line] == tableBlock->lineStarts[line + 1])
        ++line;
}

// A pending jump wins over stepping on, and is used up here.
void LyrebindPlugin::startSyllable() {
    advanced = true;
    if (pending) {
        position = pendingPosition;
        line = pendingLine;
        pending = false;
    } else {
        // Goes to the next even position whether or not the last syllable was released: 4 and 5
        // both give 6.
        position = (position | 1) + 1;
    }
    wrapSequence();
}

// Runs when the transport goes from stopped to playing. advanced must be cleared before the
// closing trigLine, so that the start line is queued for the first note instead of being taken at
// once.
void LyrebindPlugin::transportStart() {
    position = 0;
    line = 0;
    pending = true;
    pendingPosition = 0;
    pendingLine = startLine;
    advanced = false;
    // The envelope is cut to a small remainder, not to 0; while it stays above 0, processNoteEvent
    // sends no new note 60.
    const double tail = static_cast<double>(0.0001f);
    if (envelope > tail)
        envelope = tail;
    glideDistance = 100;
    firstNote = true;
    pitch = pitchTarget = 0;
    legatoGlide = false;
    level = levelStage1 = levelStage2 = 0;
    timbreStage1 = timbreStage2 = 0;
    timbreReset = true;
    noteTime = 0;
    trigLine(startLine, 0);
}

// Cuts the block at the event offsets: incrementTime covers the frames up to an event before that
// event changes any state. With 64 frames and events at 16 and 40, the spans are 16, 24 and 24
// frames. An event whose offset lies behind the running time is handled without a time step.
void LyrebindPlugin::process(float** /*audio*/, int32_t frames, const HDMIDIEvents* in,
                             HDMIDIEvents* out, const SyncInfo* sync) {
    if (out == nullptr)
        return;
    out->count = 0;

    if (sync != nullptr) {
        if (sync->playing && !playing)
            transportStart();
        playing = sync->playing != 0;
    }

    // The editor writes the request words from its own thread.
    auto requested = [](LyrebindTData* b) {
        return std::atomic_ref<int32_t>(b->request).load() != 0;
    };
    // Follows the transport check, so a line jump requested in the same block replaces the pending
    // line set by transportStart.
    if (blocksLinked() && (requested(lyricBlock) || requested(phoneticBlock))) {
        updateSeqData(false);
    }

    const uint64_t numIn = in ? in->size() : 0;
    if (!blocksLinked()) {
        for (uint64_t i = 0; i < numIn; ++i)
            out->push(in->events[i]);
        return;
    }

    // std::clamp below needs an upper bound that is not under its lower bound of 0.
    frames = std::max(frames, 0);
    const double rate = dspInfo.sampleRate;
    int running = 0;
    for (uint64_t i = 0; i < numIn; ++i) {
        const HDMIDIEvent& e = in->events[i];
        // An offset past the block is taken as its end, so time never runs beyond the block.
        const int offset = std::clamp(e.offset, 0, frames);
        if (offset > running) {
            incrementTime(offset - running, rate, running, out);
            running = offset;
        }
        const float v = normalised(e.value);

        if (e.status == kNoteOn && e.number > kHighestKey) {
            // No key has such a number and no line lies above the low notes: the event is
            // neither played nor passed on with a key the engine cannot have.
        } else if ((e.status == kNoteOn && e.number >= lowestNote) || e.status == kNoteOff ||
                   (e.status == kController && (e.number == 120 || e.number == 123))) {
            processNoteEvent(&e, out);
        } else if (e.status == kController && e.number == kUndoController) {
            if (v >= 0.5f) {
                undo();
            } else {
                out->push(e);
            }
        } else if (e.status == kNoteOn) {
            trigLine(e.number, 0);
        } else if (e.status == kProgramChange) {
            trigLine(e.number, 0);
            out->push(e);
        } else if (e.status == kController) {
            handleController(e, v);
            if (e.number != 64)
                out->push(e);
        } else {
            out->push(e);
        }
    }
    if (running < frames)
        incrementTime(frames - running, rate, running, out);
}

void LyrebindPlugin::handleController(const HDMIDIEvent& e, float v) {
    const uint8_t flag = e.flags[3];
    switch (e.number) {
    case 1:
        modulation = v;
        break;
    case 2: {
        const int target = nearest(127.0f * v);
        // With this flag bit set, naming the current line again does not send it back to its first
        // syllable.
        if ((flag & 2) && target == line)
            break;
        trigLine(target, 0);
        break;
    }
    case 3: {
        const int s = nearest(127.0f * v);
        // Positions 6 and 7 both belong to syllable 3, so asking for 3 there changes nothing
        // unless a flag is set or a jump is pending.
        if (flag == 0 && s == position / 2 && !pending)
            break;
        trigLine(pending ? pendingLine : line, 2 * s);
        break;
    }
    case 11:
        expression = v;
        break;
    case 16:
        timbreABase = v;
        break;
    case 23:
        idleModeEnabled = v >= 0.5f;
        break;
    case 24:
        legato = v >= 0.5f;
        break;
    case 25:
        // Exponential scale that halves with each tenth of the range: 0 gives 256, 0.5 gives 8 and
        // 1 gives 0.25.
        releaseRate = 256.0 * std::pow(0.5, 10.0 * static_cast<double>(v));
        break;
    case 64:
        hold = v >= 0.5f;
        break;
    case 79:
        repeatLine = v >= 0.5f;
        break;
    case 80:
        base1204 = 10.0f * v;
        break;
    case 81:
        depth1204 = 10.0f * v;
        break;
    case 82:
        delay = 5.0f * v;
        break;
    case 83:
        wheelWeight = v;
        break;
    case 84:
        depth1205 = 200.0f * v;
        break;
    case 85:
        depth1206 = 12.0f * v;
        break;
    case 86:
        depth1207 = v;
        break;
    case 87:
        depth1210 = v;
        break;
    case 88:
        wheelToTimbre = v;
        break;
    case 89:
        levelSwell = v;
        break;
    case 90:
        timbreDepth = v;
        break;
    case 94:
        // Same curve from a higher start: 0 gives 2048, 0.5 gives 64 and 1 gives 2.
        glideRate = static_cast<float>(2048.0 * std::pow(0.5, 10.0 * v));
        break;
    case 95:
        legatoGlideRate = static_cast<float>(2048.0 * std::pow(0.5, 10.0 * v));
        break;
    case 103:
        timbreBBase = v;
        break;
    case 104:
        velocityToLevel = v;
        break;
    case 105:
        velocityTo1217 = v;
        break;
    case 106:
        velocityToGlide = v;
        break;
    case 107:
        velocityToTimbre = v;
        break;
    case 108:
        timbreSplit = v;
        break;
    case 109:
        glideSoftness = v;
        break;
    case 110:
        levelSmoothing = v;
        break;
    case 121:
        modulation = 0;
        expression = 0;
        hold = false;
        break;
    default:
        break;
    }
}

// Updates the held keys first, then derives syllable, envelope and pitch from the change. The
// envelope is set to 2.0 when a syllable starts, is capped at 1.0 once no key is held, and is 0
// when cut. A note-on with value 0 counts as a release.
void LyrebindPlugin::processNoteEvent(const HDMIDIEvent* event, HDMIDIEvents* out) {
    const int32_t s = event->status;
    const int32_t n = event->number;
    const float v = normalised(event->value);
    const bool noteOn = s == kNoteOn && v != 0.0f;
    const bool allOff = s == kController && n == 120;
    const bool resetAll = s == kController && n == 123;

    // Passed on once here; in idle mode the other events are passed on at the end.
    if (allOff) {
        out->push(*event);
        envelope = 0.0; // the release is cut whether or not the list had room
    } else if (resetAll && idleMode) {
        out->push(*event);
    }

    // Read before the key list changes, because the branches below compare the state before and
    // after the event.
    const bool wasSilent = heldKeys.empty();
    const bool hadKey = !heldKeys.empty();
    const int32_t lastBefore = hadKey ? heldKeys.back() : 0;

    if (noteOn) {
        if (firstNote) {
            firstNote = false;
            // Pitch counts from key 60. Starting on the key itself leaves the first note nothing
            // to glide from.
            pitch = static_cast<float>(n - 60);
            pitchStage1 = pitchStage2 = pitch;
            // velocityToLevel blends between a constant 1 and the squared value: for v 0.5, a
            // setting of 1 gives 0.25 and a setting of 0 gives 1.
            level = (v * v - 1.0f) * velocityToLevel + 1.0f;
            levelStage1 = levelStage2 = level;
            timbreReset = true;
        }
        velocity = v;
        noteTime = 0;
        heldKeys.push(n);
    } else if (allOff || resetAll) {
        heldKeys.clear();
    } else {
        heldKeys.remove(n);
    }

    if (!idleMode) {
        bool retrigger = false;
        if (noteOn) {
            // In legato, a key pressed while another is held keeps the syllable and only moves the
            // pitch.
            if (!legato || wasSilent) {
                legatoGlide = false;
                startSyllable();
                // Note 60 starts again only after the envelope has run out; before that, the new
                // syllable continues on the note already sent.
                if (envelope <= 0.0) {
                    emit(out, kNoteOn, 60, 1.0f, event->offset);
                    level = levelStage1 = levelStage2 = (v * v - 1.0f) * velocityToLevel + 1.0f;
                }
                envelope = 2.0;
            } else {
                legatoGlide = true;
            }
            retrigger = true;
        } else if (heldKeys.empty()) {
            // The odd position marks the syllable as released; setting the bit again on a further
            // release does no harm.
            position |= 1;
            if (allOff) {
                envelope = 0.0;
            } else if (envelope > 1.0) {
                // Only lowers the envelope, so a repeated note-off cannot restart a release
                // already under way.
                envelope = 1.0;
            }
        } else if (hadKey && heldKeys.back() != lastBefore) {
            // The most recent key went up and uncovers another one still held.
            noteTime = 0;
            // With 60 and then 64 held, releasing 64 uncovers 60 and leads here, while releasing
            // 60 leaves 64 on top and does not.
            if (!legato) {
                startSyllable();
                // The uncovered key restarts note 60 at the value 127, unlike a first key (1.0).
                if (envelope <= 0.0)
                    emit(out, kNoteOn, 60, 127.0f, event->offset);
                envelope = 2.0;
            } else {
                legatoGlide = true;
            }
            retrigger = true;
        }
        if (!heldKeys.empty()) {
            pitchTarget = static_cast<float>(heldKeys.back() - 60);
            if (keyMappedMode) {
                keyMappedOffset = 0;
                keyMappedPhoneme = heldKeys.back() - 37;
            }
        }
        // Must follow the update of pitchTarget: from pitch 0, key 67 gives a distance of 7.
        if (retrigger)
            glideDistance = std::fabs(pitchTarget - pitch);
    } else {
        // Idle mode only follows the syllables and sends no note 60 of its own. A pending jump is
        // taken even if other keys are still held.
        if ((wasSilent && !heldKeys.empty()) || (pending && noteOn)) {
            startSyllable();
        } else if (hadKey && heldKeys.empty()) {
            position |= 1;
        }
        if (!allOff && !resetAll)
            out->push(*event);
    }
}

} // namespace acme
