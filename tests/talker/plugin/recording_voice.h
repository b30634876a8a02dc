// A voice that does not speak but writes down every call the Talker makes of it, so that tests
// can see phrases, lines, segments and controls exactly.
#pragma once

#include <string>
#include <vector>

#include "sdk/events.h"
#include "talker/plugin/talker_voices.h"

namespace talker_test {

// Calls in order, one word each: "line3", "on", "off", "text", "gen@OFFSET+FRAMES:PITCH";
// conversions are counted separately and, for a voice that converts on demand, also listed as
// "conv3".
struct VoiceLog {
    std::vector<std::string> calls;
    std::vector<int> conversions;   // per line
    std::vector<std::string> texts; // per line, last text converted
    std::vector<int> counts;        // per line, the syllable count of the last convertEx
    double sampleRate = 0;
    int rateCalls = 0;
    float lastCc12 = 0, lastCc111 = 0;
    bool emitOnGenerate = false; // MIDI-talker stand-in: each generate appends one event

    void clear() { *this = VoiceLog(); }
    std::string joined(bool withGenerate, bool withConversions = false) const;
};

VoiceLog& voiceLog();

// Builds recording lines and engine; the MacinTalk kind's lines are converted on demand, as the
// real voice's are.
int buildRecordingVoice(acme::TalkerVoiceKind kind, const std::string& path,
                        acme::TalkerVoiceParts& out);

} // namespace talker_test
