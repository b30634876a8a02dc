#include "talker/plugin/talker_voices.h"

#include <new>

#include "talker/mac/macintalk_emulator.h"
#include "talker/mac/macintalk_talker.h"
#include "talker/midi/midi_talker.h"
#include "talker/plugin/talker_plugin.h"
#include "talker/st/tos_talker.h"

namespace acme {

TalkerVoiceKind talkerVoiceKind(const std::string& keyword) {
    if (keyword == "Amber")
        return TalkerVoiceKind::kMacinTalk;
    if (keyword == "Gravel")
        return TalkerVoiceKind::kAtariST;
    return TalkerVoiceKind::kMidiTalker;
}

namespace {

// The 128 lines share one mapping, which the voice keeps until the lines are gone.
int buildAtariST(TalkerVoiceParts& out) {
    auto* room = new (std::nothrow) TosLineRoom(kTalkerLines);
    out.emulator.reset(room);
    if (room == nullptr || !room->ready())
        return kTalkerNoMemory;
    for (int i = 0; i < kTalkerLines; ++i) {
        auto* tosLine = new (std::nothrow) TosTalkerData(*room, static_cast<std::size_t>(i));
        out.lines[i].reset(tosLine);
        if (tosLine == nullptr || !tosLine->ready())
            return kTalkerNoMemory;
    }
    out.engine.reset(new (std::nothrow) TosTalker());
    return out.engine ? kTalkerOk : kTalkerNoMemory;
}

// One emulator for the 128 lines. Without a reader image it still builds: every line then
// converts to the silent neutral frame without running the processor.
int buildMacinTalk(TalkerVoiceParts& out) {
    auto* emulator = new (std::nothrow) MacintalkEmulator();
    out.emulator.reset(emulator);
    if (emulator == nullptr)
        return kTalkerNoMemory;
    emulator->initialize();
    for (auto& line : out.lines) {
        auto* mac = new (std::nothrow) MacintalkTalkerData();
        line.reset(mac);
        if (mac == nullptr)
            return kTalkerNoMemory;
        mac->readerEntry = MacintalkEmulator::readerCallback;
        mac->readerContext = emulator;
        // A line is converted on the audio thread when a phrase first speaks it: it holds room
        // for the longest line a text block can hold and the longest list the reader makes.
        if (!mac->reserveRoom(zelvar::Vimo::effect_plugin::LyrebindTData::kTextSize,
                              MacintalkEmulator::kReaderMostFrames))
            return kTalkerNoMemory;
    }
    auto* engine = new (std::nothrow) MacintalkTalker();
    out.engine.reset(engine);
    if (engine == nullptr || !engine->initEx())
        return kTalkerNoMemory;
    // Two emulated reader passes per line: the whole text at once would hold the audio thread
    // for over a second.
    out.convertOnDemand = true;
    return kTalkerOk;
}

// Line i holds its number i: the position controller names it.
int buildMidiTalker(TalkerVoiceParts& out) {
    for (int i = 0; i < kTalkerLines; ++i) {
        out.lines[i].reset(new (std::nothrow) MidiTalkerData(i));
        if (!out.lines[i])
            return kTalkerNoMemory;
    }
    out.engine.reset(new (std::nothrow) MidiTalker());
    return out.engine ? kTalkerOk : kTalkerNoMemory;
}

} // namespace

int buildTalkerVoice(TalkerVoiceKind kind, const std::string& /*path*/, TalkerVoiceParts& out) {
    switch (kind) {
    case TalkerVoiceKind::kAtariST:
        return buildAtariST(out);
    case TalkerVoiceKind::kMacinTalk:
        return buildMacinTalk(out);
    case TalkerVoiceKind::kMidiTalker:
        return buildMidiTalker(out);
    }
    return kTalkerBadInit;
}

} // namespace acme
