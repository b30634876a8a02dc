#pragma once

namespace acme {

// What the plugin holds a voice's shared machine as (the MacinTalk voice's emulator).
class TalkerEngine {
public:
    TalkerEngine() = default;
    TalkerEngine(const TalkerEngine&) = delete;
    TalkerEngine& operator=(const TalkerEngine&) = delete;
    virtual ~TalkerEngine() = default;
};

} // namespace acme
