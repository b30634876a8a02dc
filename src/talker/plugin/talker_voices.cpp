#include "talker/plugin/talker_voices.h"

#include "talker/plugin/talker_plugin.h"

namespace acme {

TalkerVoiceKind talkerVoiceKind(const std::string& keyword) {
  if (keyword == "Amber") return TalkerVoiceKind::kMacinTalk;
  if (keyword == "Gravel") return TalkerVoiceKind::kAtariST;
  return TalkerVoiceKind::kMidiTalker;
}

int buildTalkerVoice(TalkerVoiceKind kind, const std::string& /*path*/, TalkerVoiceParts& /*out*/) {
  switch (kind) {
    case TalkerVoiceKind::kAtariST:
    case TalkerVoiceKind::kMacinTalk:
    case TalkerVoiceKind::kMidiTalker:
      break;
  }
  return kTalkerBadInit;
}

}  // namespace acme
