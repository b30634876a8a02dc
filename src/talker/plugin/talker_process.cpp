// The performance: one block of events and audio, phrases, line selection and controllers.
#include <cmath>
#include <cstring>

#include "talker/plugin/talker_plugin.h"

namespace acme {

namespace sdk = zelvar::VIMOPluginSDK;

namespace {

// These are the numbers handleEvent treats specially; other controllers are only passed on, and
// only by the MIDI talker.
enum Controller : int32_t {
    kCcLineSelect = 2,
    kCcRate = 12,
    kCcHold = 64,
    kCcHoldLine = 79,
    kCcIntonation = 111,
    kCcRestore = 119,
    kCcAllSoundOff = 120,
    kCcAllNotesOff = 123,
};

// Flag byte 15, bit 1: a line selection the engine sends for the line already current.
constexpr uint8_t kLineSelectEcho = 2;

} // namespace

// Splits the block at the event offsets: the frames up to an event are rendered with the old
// state, then the event changes it. With 256 frames and events at 64, 64 and 300, it renders 0 to
// 64, handles two events, renders 64 to 256 and handles the third with nothing left to render.
void TalkerPlugin::process(float** outputs, int32_t frames, const HDMIDIEvents* in,
                           HDMIDIEvents* out, const sdk::SyncInfo* sync) {
    if (out)
        out->count = 0;
    if (frames < 0)
        frames = 0;
    float* samples = outputs ? outputs[0] : nullptr;
    // The MIDI talker leaves the audio alone; a Talker without a voice is silent.
    const bool audio = !midiTalkerMode_ || !engine_;
    if (frames > 0 && samples && audio)
        std::memset(samples, 0, sizeof(float) * static_cast<size_t>(frames));

    if (sync) {
        // Only the change from stopped to playing goes back to startLine_. This comes before the
        // editor's requests are read, so a jump waiting in the same block replaces this pending
        // line.
        if (sync->playing && !wasPlaying_) {
            currentLine_ = 0;
            phraseStartedInSegment_ = false;
            linePending_ = true;
            pendingLine_ = startLine_;
        }
        wasPlaying_ = sync->playing != 0;
    }
    if (!engine_ || !textBlock_)
        return;
    if (std::atomic_ref<int32_t>(textBlock_->request).load() != 0)
        updateSeqData(false);

    // The engine gets an event list even when the caller gives none; passed-on events go only to a
    // real out.
    HDMIDIEvents* sink = out ? out : &scratchEvents_;
    if (!out)
        scratchEvents_.count = 0;
    float* buffer = midiTalkerMode_ ? nullptr : samples;
    int p = 0;
    const uint64_t count = in ? in->size() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const HDMIDIEvent& e = in->events[i];
        // An offset past the block ends at the block's end: nothing is rendered outside it.
        const int offset = e.offset < frames ? e.offset : frames;
        if (offset > p) {
            renderSegment(buffer, offset - p, p, sink);
            p = offset;
        }
        handleEvent(e, out);
    }
    if (p < frames)
        renderSegment(buffer, frames - p, p, sink);
}

void TalkerPlugin::handleEvent(const HDMIDIEvent& e, HDMIDIEvents* out) {
    bool passed = false;
    switch (e.status) {
    case sdk::kNoteOn:
        // Keys below lowestNote_ are line switches: they select the line of their own number and
        // start no phrase.
        if (e.number >= lowestNote_) {
            processNoteEvent(&e);
        } else {
            selectLine(e.number);
        }
        break;
    case sdk::kNoteOff:
        processNoteEvent(&e);
        break;
    case sdk::kProgramChange:
        selectLine(e.number);
        break;
    case sdk::kPitchBend:
        if (midiTalkerMode_) {
            passed = true;
        } else if (std::isfinite(e.value)) {
            // A value that is not finite leaves the last bend in place, since it would spoil the
            // pitch sum in renderSegment.
            pitchBend_ = e.value;
        }
        break;
    case sdk::kController:
        switch (e.number) {
        case kCcAllSoundOff:
        case kCcAllNotesOff:
            processNoteEvent(&e);
            break;
        case kCcRestore:
            if (e.value >= 0.5f) {
                restorePreviousText();
            } else {
                passed = true;
            }
            break;
        case kCcLineSelect: {
            const double n = std::round(static_cast<double>(e.value) * 127.0);
            // An echo of the current line is dropped: as a pending line it would make the next
            // phrase repeat that line instead of moving on.
            if (!((e.flags[3] & kLineSelectEcho) && n == currentLine_))
                selectLine(n);
            break;
        }
        case kCcHoldLine:
            holdLine_ = e.value >= 0.5f;
            passed = true;
            break;
        case kCcRate:
            if (std::isfinite(e.value))
                cc12_ = e.value;
            passed = true;
            break;
        case kCcIntonation:
            if (std::isfinite(e.value))
                cc111_ = e.value;
            passed = true;
            break;
        // Caught here so that the default branch does not pass it on.
        case kCcHold:
            break;
        default:
            passed = true;
            break;
        }
        break;
    default:
        break;
    }
    if (passed && midiTalkerMode_ && out)
        out->push(e);
}

void TalkerPlugin::renderSegment(float* samples, int frames, int offset, HDMIDIEvents* out) {
    phraseStartedInSegment_ = false;
    TextBlock* b = textBlock_;

    // The block shows the pending line if there is one, while the highlight below stays on
    // currentLine_. Each counter is raised after its values are stored.
    const int shown = linePending_ ? pendingLine_ : currentLine_;
    if (b->currentLine != shown) {
        b->currentLine = static_cast<uint8_t>(shown);
        b->setCurrentLineCounter(b->currentLineCounter() + 1);
    }
    const int chars = lineChars(currentLine_);
    if (b->highlightLine != currentLine_ || b->highlightStart != 0 ||
        b->highlightEnd != static_cast<int16_t>(chars)) {
        b->highlightLine = static_cast<int8_t>(currentLine_);
        b->highlightStart = 0;
        b->highlightEnd = static_cast<int16_t>(chars);
        b->setHighlightCounter(b->highlightCounter() + 1);
    }

    // An audio voice runs only with somewhere to render and a usable sample rate.
    if (!midiTalkerMode_ && (!samples || !rateUsable()))
        return;
    // The pitch is in cents from key 60: key 64 without a bend gives 400.
    const TalkerCCs ccs{pitchBend_ * bendRangeCents_ + keyPitchCents_, cc12_, cc111_};
    engine_->generate(samples ? samples + offset : nullptr, out, frames, offset, ccs);
}

void TalkerPlugin::selectLine(double line) {
    // Only lines 0 to 127 exist; any other number speaks line 0, as a pending line above 127 does
    // at the next phrase.
    const int n = (line >= 0 && line < kTalkerLines) ? static_cast<int>(line) : 0;
    // Right after a phrase start the number becomes current at once and the next phrase moves on
    // from it; otherwise it waits for the next phrase.
    if (phraseStartedInSegment_) {
        currentLine_ = n;
    } else {
        linePending_ = true;
        pendingLine_ = n;
    }
}

// Closes the gap in place and keeps the newest-first order, so place 0 is empty exactly when no
// key is held.
void TalkerPlugin::removeHeldKey(int key) {
    int w = 0;
    for (int r = 0; r < kHeldKeyPlaces; ++r) {
        if (heldKeys_[r] != key)
            heldKeys_[w++] = heldKeys_[r];
    }
    while (w < kHeldKeyPlaces)
        heldKeys_[w++] = kNoKey;
}

static float keyCents(int key) {
    return static_cast<float>((static_cast<double>(key) - 60.0) * 100.0);
}

// Keeps the held keys newest first. The first key starts a phrase, further keys only change the
// pitch, and the last release lets the engine's key go. Hold 60, add 64, release 64: the pitch
// goes from 0 to 400 cents and back within one phrase.
void TalkerPlugin::processNoteEvent(const HDMIDIEvent* e) {
    if (e == nullptr || !engine_)
        return;
    // A note-on with value 0 goes on to the release path below.
    if (e->status == sdk::kNoteOn && e->value != 0) {
        const int key = e->number;
        keyPitchCents_ = keyCents(key);
        const bool wasHeld = heldKeys_[0] != kNoKey;
        // Removing the key first keeps it from standing in two places when it is struck again.
        // With all places taken, the shift drops the oldest key.
        removeHeldKey(key);
        for (int i = kHeldKeyPlaces - 1; i > 0; --i)
            heldKeys_[i] = heldKeys_[i - 1];
        heldKeys_[0] = key;
        if (!wasHeld)
            startPhrase();
        return;
    }
    if (e->status == sdk::kController) {
        if (heldKeys_[0] != kNoKey)
            engine_->key(false);
        for (int& k : heldKeys_)
            k = kNoKey;
        return;
    }
    const int key = e->number;
    if (key == heldKeys_[0]) {
        if (heldKeys_[1] == kNoKey) {
            engine_->key(false);
        } else {
            keyPitchCents_ = keyCents(heldKeys_[1]);
        }
    }
    removeHeldKey(key);
}

void TalkerPlugin::startPhrase() {
    phraseStartedInSegment_ = true;
    // A pending line wins over both holding the line and moving on.
    if (linePending_) {
        currentLine_ = pendingLine_;
        linePending_ = false;
    } else if (!holdLine_) {
        ++currentLine_;
    }
    if (currentLine_ > kTalkerLines - 1 || currentLine_ < 0)
        currentLine_ = 0;
    while (lineChars(currentLine_) == 0) {
        if (++currentLine_ > kTalkerLines - 1) {
            currentLine_ = 0;
            break;
        }
    }
    // The engine is silent since the text changed, so the line it last spoke may be rewritten
    // here, before it is handed over again.
    convertIfAwaited(currentLine_);
    engine_->setLine(lines_[currentLine_].get());
    engine_->key(true);
}

} // namespace acme
