// Which voice an initialisation keyword selects, and how its lines and engine are built.
#pragma once

#include <memory>
#include <string>

#include "talker/common/talker_base.h"
#include "talker/common/talker_data.h"
#include "talker/mac/talker_engine.h"

namespace acme {

inline constexpr int kTalkerLines = 128;

enum class TalkerVoiceKind {
    kMacinTalk,  // "Amber"
    kAtariST,    // "Gravel"
    kMidiTalker, // any other keyword
};

// Case-sensitive, byte for byte.
TalkerVoiceKind talkerVoiceKind(const std::string& keyword);

// What a voice is made of: 128 converted lines (created in line order) and one engine.
struct TalkerVoiceParts {
    // What the lines share, if the voice has anything: the MacinTalk emulator, the Atari ST
    // voice's one mapping of their room.
    std::unique_ptr<TalkerEngine> emulator;
    std::unique_ptr<TalkerData> lines[kTalkerLines];
    std::unique_ptr<TalkerBase> engine;
    // A line costs this voice too much to convert all 128 at once on the audio thread: a text
    // change only hands the lines their new texts, and a line is converted when a phrase is about
    // to speak it.
    bool convertOnDemand = false;
};

// Builds the parts of a voice. Returns 1 on success, otherwise the initialisation status to
// report, with nothing built.
using TalkerVoiceBuilder = int (*)(TalkerVoiceKind kind, const std::string& path,
                                   TalkerVoiceParts& out);

// The voices of this module: the Atari ST and MacinTalk voices speak and the MIDI talker drives
// a singer.
int buildTalkerVoice(TalkerVoiceKind kind, const std::string& path, TalkerVoiceParts& out);

} // namespace acme
