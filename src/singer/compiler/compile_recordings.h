#pragma once
// What both singers' folder compiles do alike before the analysis: the recordings' records and
// handles for the engine, the check that the engine opens every one at one usable sample rate, and
// how a failure is reported.

#include "singer/compiler/recording_handle.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

// The recordings of one compile. The path texts, records and handles stay in place until the
// compile ends (records and handles point into the texts), so the set is neither copied nor moved.
class CompileRecordings {
public:
    CompileRecordings(const std::vector<std::string>& paths, Host* host);
    CompileRecordings(const CompileRecordings&) = delete;
    CompileRecordings& operator=(const CompileRecordings&) = delete;

    // Opens and releases each recording once through the host, logging every one that cannot be
    // opened or whose rate is unusable or differs from the others. Returns the failure message
    // for the user, empty when every recording is usable. Frame times are counted in samples of
    // each recording's own rate: recordings at other rates would overlap on the voice's timeline.
    // What the engine says of a recording (why it refused it, what it changed in it) goes to the
    // log and to messages (either may be null).
    // threads: recordings opened at once (0: the machine's cores); the log is the same for any.
    std::string check(std::ostream* log, std::ostream* messages, const std::string& folder,
                      unsigned threads = 1);

    std::vector<PseudoHaf>& handles() { return handles_; }

private:
    Host* host_;
    std::vector<std::string> texts_;
    std::vector<std::unique_ptr<HostAudioFile>> records_;
    std::vector<PseudoHaf> handles_;
};

// True, with an error in the log, when a voice of this many frames is too small to sing (fewer
// than two): it is not saved, so it never replaces a good database from an earlier compile.
bool tooFewFramesToSave(size_t frames, const std::string& folder, std::ostream* log);

// Keeps the first failure in error and writes message to the log (which may be null).
void noteCompileFailure(std::string& error, std::ostream* log, const std::string& message);

} // namespace acme
