#pragma once
// Compiling a folder of labelled recordings into the first-generation singer's voice: what its
// initialisation does for a path whose file part begins with "*" (and what "vimo compile
// --singer Cantovox" does). The recordings are the folder's ".zwav" files, opened through the
// engine; the settings come from "voice_cfg.txt", the log goes to "voice_log.txt" and the voice
// to "voice_db.qvrfmt", all beside them.

#include "sdk/plugin_struct.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace acme {

class SpectralAnalysis;

struct VeltraneCompileOptions {
    // Called after each recording is analysed: recordings done so far and their total.
    std::function<void(size_t done, size_t total)> progress;
    // What a user must see even without reading the compile log, beside the failure the report
    // carries: why the engine refused a recording, what it changed in one (may be null).
    std::ostream* messages = nullptr;
};

struct VeltraneCompileReport {
    size_t recordings = 0;
    bool saved = false;
    std::string databasePath;
    std::string logPath;
    std::string error; // the first failure, empty when none
};

// Compiles the recordings of folder into voice and saves "voice_db.qvrfmt" beside them.
// Returns 0 when every recording was analysed and the database written (or when the folder holds
// no recordings, or they gave fewer than two frames: nothing is written, and the caller finds a
// voice it cannot sing); 11 when a recording could not be opened, the recordings do not share one
// usable sample rate, the labels could not be read, the analysis stopped part way, or the
// database could not be written. Nothing is saved after a failure, so a good database from an
// earlier compile is never replaced by a partial one; the report and the log say what failed.
int compileVeltraneVoice(const std::string& folder, zelvar::VIMOPluginSDK::Host* host,
                         SpectralAnalysis& voice, const VeltraneCompileOptions& options = {},
                         VeltraneCompileReport* report = nullptr);

} // namespace acme
