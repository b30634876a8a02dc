// SamplerAU: rendering, the MIDI ring, Reset and the output channel configuration.
#include "audiounit/sampler_au.h"

#include "base/log_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

using zelvar::brassoon::conf;

// The count includes the status byte and stays between 1 and 3, so sendMidiOut can copy that many
// bytes from its three-byte array. 0x93 gives 3, 0xC2 gives 2 and 0xF8 gives 1; a value below
// 0x80, which is no status byte, counts as 3.
int zelvar::midiMessageLength(uint8_t status) {
    if (status < 0x80)
        return 3;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    if (status == 0xF2)
        return 3;
    return 1;
}

// Writer side of the ring. Both counters keep growing, so write - read is the number of waiting
// events and the modulo picks the slot. With kRingSize - 1 events waiting, a new one is logged and
// dropped, and the host still gets noErr.
OSStatus SamplerAU::HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                    uint32_t startFrame) {
    const uint64_t write = mRingWrite.load(std::memory_order_relaxed);
    // The acquire pairs with the release in collectEvents, so a slot is refilled after the reader
    // has copied it out.
    if (write - mRingRead.load(std::memory_order_acquire) >= kRingSize - 1) {
        zelvar::logError("MIDI QUEUE ERROR");
        return noErr;
    }
    zelvar::MIDIEvent& e = mMidiRing[write % kRingSize];
    e = zelvar::MIDIEvent{};
    // 0x90 on channel 3 is stored as 0x93; in compat mode the channel is left out.
    e.status = mCompatMode ? status : static_cast<uint8_t>(status | (channel & 0x0F));
    e.data1 = data1;
    e.data2 = data2;
    e.deltaFrames = static_cast<int32_t>(startFrame);
    // Published last: a reader that sees the new count also sees the filled slot.
    mRingWrite.store(write + 1, std::memory_order_release);
    return noErr;
}

OSStatus SamplerAU::Reset(AudioUnitScope, AudioUnitElement) {
    mRenderedSinceReset = false;
    // The render thread empties the ring and delivers the 64 controllers itself, so that it
    // stays the ring's only reader and the host's MIDI thread its only writer.
    flushRing();
    if (haveEngine()) {
        engine(zelvar::kVimoStop);
        engine(zelvar::kVimoSetOffline, nullptr, nullptr, nullptr, mOffline ? 1 : 0);
    }
    mResetControllersPending.store(true, std::memory_order_release);
    return noErr;
}

void SamplerAU::flushRing() {
    // One step: a later flush point replaces an earlier one, never the other way round.
    const uint64_t to = mRingWrite.load(std::memory_order_acquire);
    // 0 means no request, as collectEvents swaps it back to 0. A failed exchange reloads pending:
    // if to is 12 and another thread has stored 15, the loop ends and 15 stays.
    uint64_t pending = mRingFlushTo.load(std::memory_order_relaxed);
    while (pending < to &&
           !mRingFlushTo.compare_exchange_weak(pending, to, std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
}

// Called from collectEvents on the render thread. In MIDI, controllers 64 to 67 are sustain,
// portamento, sostenuto and soft pedal. The events go straight to mPendingEvents and take no ring
// slots.
void SamplerAU::queueResetControllers() {
    for (uint8_t channel = 0; channel < 16; ++channel) {
        for (uint8_t controller = 64; controller <= 67; ++controller) {
            zelvar::MIDIEvent e{};
            e.status = mCompatMode ? 0xB0 : static_cast<uint8_t>(0xB0 | channel);
            e.data1 = controller;
            mPendingEvents.push_back(e);
        }
    }
}

// With 6 engine channels and two stereo buses, slots 0 to 3 are host buffers and slots 4 and 5
// both point at the one scratch slice. An unknown engine count (0) raises the limit to kMaxOutputs
// and gets at most one scratch entry, when mUseScratch is set.
void SamplerAU::buildChannelTable(uint32_t frames) {
    // The engine gets exactly the count it was made with: host buffers first, then the
    // scratch slice for any channel the host does not have.
    const int32_t limit =
        std::min<int32_t>(kMaxOutputs, mEngineChannels > 0 ? mEngineChannels : kMaxOutputs);
    int32_t n = 0;
    for (uint32_t b = 0; b < OutputCount() && n < limit; ++b) {
        std::vector<float*>& list =
            b == 0 ? Output(0)->GetBufferList() : Output(b)->PrepareBuffer(frames);
        for (float* p : list) {
            if (n >= limit)
                break;
            mOutputs[n++] = p;
        }
    }
    // A block longer than the scratch slice must not use it, since the engine would write past its
    // end; those slots become null below.
    if (mScratch && frames <= mScratchFrames) {
        if (mUseScratch && n < limit)
            mOutputs[n++] = mScratch;
        while (n < limit && mEngineChannels > 0)
            mOutputs[n++] = mScratch;
    }
    // Clears pointers left from an earlier block, which may no longer be valid.
    for (int32_t i = n; i < kMaxOutputs; ++i)
        mOutputs[i] = nullptr;
}

// Each host call that fails leaves its fields of mSync as the previous block had them, except the
// bar start, which is then worked out from the position.
void SamplerAU::fillTransport() {
    double beat = 0, tempo = 0;
    if (CallHostBeatAndTempo(&beat, &tempo) == noErr) {
        mSync.tempo = tempo;
        mSync.ppqPos = beat;
    }
    uint32_t delta = 0, denominator = 0;
    float numerator = 0;
    double downBeat = 0;
    if (CallHostMusicalTimeLocation(&delta, &numerator, &denominator, &downBeat) == noErr) {
        mSync.barStartPos = downBeat;
        // Converting a non-finite or oversized float to an integer is undefined, so such a
        // numerator becomes 0, which yields no usable bar length below.
        const double rounded = std::round(numerator);
        mSync.numerator =
            std::isfinite(rounded) && std::fabs(rounded) < 1e9 ? static_cast<int32_t>(rounded) : 0;
        mSync.denominator = static_cast<int32_t>(std::min<uint32_t>(denominator, INT32_MAX));
        // Bar length in quarters: 4/4 gives 4, 6/8 gives 3. A zero denominator gives infinity or
        // NaN here, which the check below rejects.
        const double l = static_cast<double>(mSync.numerator) * 4.0 / mSync.denominator;
        const double ppq = mSync.ppqPos;
        const double before = mSync.barStartPos;
        // A time signature of 0 (some hosts send it when they do not know) gives no bar
        // length: the host's bar start is then kept as it is.
        auto whole = [l](double x) {
            const double q = std::trunc(x / l);
            return q >= INT32_MIN && q <= INT32_MAX ? q : 0.0;
        };
        if (l > 0 && std::isfinite(l)) {
            const char* prefix = nullptr;
            // The host's bar start is more than a bar behind. Bars are then counted from 0 in the
            // current signature: in 4/4 at 9.5, trunc(2.375) * 4 puts the start at 8.
            if (ppq > 0 && ppq > before + l) {
                mSync.barStartPos = whole(ppq) * l;
                prefix = "";
            } else if (ppq < 0 && before > ppq) {
                // Truncation goes toward zero, so one more bar is taken off to land before the
                // position: in 4/4 at -1.5 the start is (0 - 1) * 4 = -4.
                mSync.barStartPos = (whole(ppq) - 1) * l;
                prefix = "negative ";
            }
            // The flag keeps a host that sends such values on every block from filling the log.
            if (prefix && !mBarStartWarned) {
                mBarStartWarned = true;
                zelvar::logError(std::string(prefix) +
                                 "barStartPos is set but is NOT RIGHT! Compensating, but NO time "
                                 "signatures changes can occur");
                std::ostringstream s;
                s << "in more details, sync.ppqPos:" << ppq << " and sync.barStartPos:" << before;
                zelvar::logError(s.str());
            }
        }
    } else {
        // Without a musical location, bars of four quarters counted from 0 are assumed: position
        // 9.5 gives a bar start of 8.
        const double q = std::trunc(mSync.ppqPos * 0.25);
        mSync.barStartPos = (q >= INT32_MIN && q <= INT32_MAX ? q : 0.0) * 4.0;
    }
    bool playing = false, changed = false, cycling = false;
    double sample = 0, start = 0, end = 0;
    if (CallHostTransportState(&playing, &changed, &sample, &cycling, &start, &end) == noErr) {
        mSync.samplePos = sample;
        mSync.playing = playing;
        mSync.cycling = cycling;
        mSync.transportChanged = changed;
        mSync.loopStart = start;
        mSync.loopEnd = end;
    }
}

// Reader side of the ring, filling mMidiIn for one block. With read at 10, a flush point of 14 and
// write at 16, events 10 to 13 are skipped and 14 and 15 are delivered.
void SamplerAU::collectEvents() {
    uint64_t read = mRingRead.load(std::memory_order_relaxed);
    const uint64_t flushTo = mRingFlushTo.exchange(0, std::memory_order_acq_rel);
    // A flush point at or behind read concerns events already taken; moving back to it would
    // deliver them twice.
    if (flushTo > read)
        read = flushTo;
    // Queued ahead of the ring's events: the stable sort below keeps that order among events
    // midiSort ranks equal.
    if (mResetControllersPending.exchange(false, std::memory_order_acq_rel))
        queueResetControllers();
    const uint64_t write = mRingWrite.load(std::memory_order_acquire);
    for (; read != write; ++read)
        mPendingEvents.push_back(mMidiRing[read % kRingSize]);
    // Hands the slots back to HandleMidiEvent, so it must follow the copying.
    mRingRead.store(read, std::memory_order_release);
    std::stable_sort(mPendingEvents.begin(), mPendingEvents.end(), zelvar::midiSort);
    size_t count = mPendingEvents.size();
    // What exceeds the block is the tail of the sorted list; it is dropped by the clear below, not
    // carried to the next block.
    if (count > zelvar::MIDIEventBlock::kCapacity) {
        zelvar::logInfo("Large number of MIDI Events : " + std::to_string(count));
        count = zelvar::MIDIEventBlock::kCapacity;
    }
    std::copy(mPendingEvents.begin(), mPendingEvents.begin() + static_cast<ptrdiff_t>(count),
              mMidiIn.events);
    mMidiIn.count = count;
    mPendingEvents.clear();
}

// Sends one packet list per event, reusing the same storage. The packet's time stamp carries the
// event's frame offset in the block; the block's own time goes along as timeStamp.
void SamplerAU::sendMidiOut(const AudioTimeStamp& timeStamp) {
    const uint64_t count = std::min<uint64_t>(mMidiOut.count, zelvar::MIDIEventBlock::kCapacity);
    if (count > 0 && mMidiOutCallback.midiOutputCallback) {
        alignas(MIDIPacketList) unsigned char storage[1024];
        auto* list = reinterpret_cast<MIDIPacketList*>(storage);
        for (uint64_t i = 0; i < count; ++i) {
            const zelvar::MIDIEvent& e = mMidiOut.events[i];
            std::memset(storage, 0, sizeof storage);
            list->numPackets = 1;
            list->packet[0].timeStamp = static_cast<uint64_t>(e.deltaFrames);
            const int length = zelvar::midiMessageLength(e.status);
            list->packet[0].length = static_cast<uint16_t>(length);
            const uint8_t bytes[3] = {e.status, e.data1, e.data2};
            std::memcpy(list->packet[0].data, bytes, static_cast<size_t>(length));
            mMidiOutCallback.midiOutputCallback(mMidiOutCallback.userData, &timeStamp, 0, list);
        }
    }
    // Emptied even when no callback is set, so old events are not sent again after the next block.
    mMidiOut.count = 0;
}

// The tables, transport and events must be ready before the engine call, which reads them through
// pointers. Events are collected without an engine too, so the ring keeps draining while the
// outputs are filled with silence.
OSStatus SamplerAU::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp& timeStamp,
                           uint32_t frames) {
    mRenderedSinceReset = true;
    buildChannelTable(frames);
    fillTransport();
    // The record holds a 16-bit length, so longer blocks are recorded as 32767 frames; the engine
    // call still gets the full count.
    const int16_t blockFrames = static_cast<int16_t>(std::min<uint32_t>(frames, INT16_MAX));
    mSync.prepare(blockFrames, mSampleRate, nullptr, true);
    collectEvents();
    if (haveEngine()) {
        if (mEngineVersion > 1055) {
            zelvar::EngineRenderInfo info{};
            info.one = 1;
            info.midiIn = &mMidiIn;
            info.midiOut = &mMidiOut;
            info.outputs = mOutputs;
            info.sync = &mSync;
            info.frames = static_cast<int32_t>(frames);
            engine(zelvar::kVimoRenderEx, &info);
            sendMidiOut(timeStamp);
        } else {
            // This call has no place for outgoing MIDI, so sendMidiOut is not needed.
            engine(zelvar::kVimoRender, &mMidiIn, mOutputs, &mSync, static_cast<int32_t>(frames));
        }
        return noErr;
    }
    for (uint32_t b = 0; b < OutputCount(); ++b) {
        std::vector<float*>& list =
            b == 0 ? Output(0)->GetBufferList() : Output(b)->PrepareBuffer(frames);
        for (float* p : list)
            std::fill(p, p + frames, 0.0f);
    }
    return noErr;
}

// A null info asks for the count alone; otherwise the caller receives a pointer, not a copy.
uint32_t SamplerAU::SupportedNumChannels(const AUChannelInfo** info) {
    if (info)
        *info = mChannelInfo;
    return static_cast<uint32_t>(mChannelInfoCount);
}

// With null tags the result tells the caller how many entries to provide.
uint32_t SamplerAU::GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement,
                                         AudioChannelLayoutTag* tags) {
    if (scope != kAudioUnitScope_Output || !conf.multiOutput)
        return 0;
    if (tags) {
        tags[0] = kAudioChannelLayoutTag_Stereo;
        tags[1] = kAudioChannelLayoutTag_Mono;
        // The low 16 bits of a layout tag hold its channel count, hence the OR.
        tags[2] = kAudioChannelLayoutTag_DiscreteInOrder | conf.multiMaxOutputs;
    }
    return 3;
}

// Returns the byte size to allocate, and fills layout when it is given. The buffer must have that
// full size, as the descriptions run on past the fixed header.
uint32_t SamplerAU::GetAudioChannelLayout(AudioUnitScope scope, AudioUnitElement element,
                                          AudioChannelLayout* layout, bool& writable) {
    writable = false;
    if (scope != kAudioUnitScope_Output || !conf.multiOutput || !Output(element))
        return 0;
    const uint32_t n = Output(element)->GetStreamFormat().mChannelsPerFrame;
    if (layout) {
        layout->mChannelBitmap = 0;
        if (n == 1 || n == 2) {
            layout->mChannelLayoutTag =
                n == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo;
            layout->mNumberChannelDescriptions = 0;
        } else {
            layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
            layout->mNumberChannelDescriptions = n;
            for (uint32_t i = 0; i < n; ++i)
                layout->mChannelDescriptions[i] = {kAudioChannelLabel_Mono, 0, {0, 0, 0}};
        }
    }
    // 12 bytes of header and 20 for each description: 52 for stereo, though its tag needs no
    // descriptions, and 92 for four channels.
    return 12 + 20 * n;
}
