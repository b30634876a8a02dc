#pragma once

namespace acme {

// What the plugin holds whatever a voice's lines share as (the MacinTalk voice's emulator, the
// Atari ST voice's room for its lines); it outlives the lines.
class TalkerEngine {
public:
    TalkerEngine() = default;
    TalkerEngine(const TalkerEngine&) = delete;
    TalkerEngine& operator=(const TalkerEngine&) = delete;
    virtual ~TalkerEngine() = default;
};

} // namespace acme
