#pragma once
// Compiling a folder of labelled recordings into "voice_db.qvrfmt" beside them, with the compile
// log "voice_log.txt" and the settings of "voice_cfg.txt".

#include "singer/compiler/analysis_driver.h"
#include "singer/spectral_analysis.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace acme {

struct CompileRunOptions {
    unsigned threads = 1; // 0: the machine's cores; the voice is the same either way
    std::function<void(size_t done, size_t total)> progress;
    // What a user must see even without reading the compile log, beside the failure the report
    // carries: why the engine refused a recording, what it changed in one (may be null).
    std::ostream* messages = nullptr;
};

struct CompileRunReport {
    size_t recordings = 0;
    bool saved = false;
    std::string databasePath;
    std::string logPath;
    std::string error; // the first failure, empty when none
};

// The recordings of a voice folder: every entry whose name ends in ".zwav", found breadth-first
// (a folder so named is one recording and is not entered), in byte order of the full paths. The
// compiler's own outputs beside them (".zwav.log.bmp", ".zwav.pitchlog") are never taken.
std::vector<std::string> listRecordings(const std::string& folder);

// True when an initialisation path asks for a compile (its file part begins with "*"); folder
// receives the part before the last "/".
bool isCompileRequest(const std::string& path, std::string& folder);

// Runs the compile. Returns 0 when the voice was analysed (the caller then checks that it has
// frames), 11 when a recording could not be opened, the recordings do not share one usable sample
// rate, the analysis stopped part way, or the database could not be saved; the report says which.
// The database is saved only from a voice of two frames or more, so no failure replaces a good
// one from an earlier compile.
int compileVoiceFolder(const std::string& folder, Host* host, SpectralAnalysisCv2& voice,
                       const CompileRunOptions& options = {}, CompileRunReport* report = nullptr);

} // namespace acme
