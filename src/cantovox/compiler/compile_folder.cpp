/*
 * Turns a folder of recordings into a saved voice database. The folder is listed, the recordings
 * are checked as a set, the settings file is read, calcVoiceWaves fills the voice, and only then
 * is the database written. Each failure is noted in the report and the log and ends the run with
 * 11, so the save is reached only after a complete analysis.
 */
#include "cantovox/compiler/compile_folder.h"

#include "base/string_map.h"
#include "cantovox/compiler/calc_waves.h"
#include "cantovox/spectral_analysis.h"
#include "singer/compiler/compile_recordings.h"
#include "singer/compiler/compile_run.h"

#include <fstream>

namespace acme {

int compileVeltraneVoice(const std::string& folder, Host* host, SpectralAnalysis& voice,
                         const VeltraneCompileOptions& options, VeltraneCompileReport* reportOut) {
    VeltraneCompileReport local;
    // Without a report from the caller a local one is filled, so the code below need not test for
    // null.
    VeltraneCompileReport& report = reportOut != nullptr ? *reportOut : local;
    // Clears what an earlier compile left in a reused report.
    report = VeltraneCompileReport{};
    // The same recordings as the second generation takes: ".zwav" files, not the pitch logs
    // a compile leaves beside them.
    const std::vector<std::string> paths = listRecordings(folder);
    report.recordings = paths.size();
    report.logPath = folder + "/voice_log.txt";
    std::ofstream logFile(report.logPath, std::ios::out | std::ios::trunc);
    // A log that cannot be opened does not stop the compile; the steps below then get null.
    std::ostream* log = logFile.is_open() ? &logFile : nullptr;

    CompileRecordings recordings(paths, host);
    if (const std::string problem = recordings.check(log, options.messages, folder);
        !problem.empty()) {
        noteCompileFailure(report.error, log, problem);
        return 11;
    }

    std::map<std::string, std::string> settings;
    zelvar::createStringMap(folder + "/voice_cfg.txt", settings, '=', true);

    if (!calcVoiceWaves(voice, recordings.handles(), log, settings, options.progress)) {
        // A voice missing the recordings after the failure must not replace a good database.
        noteCompileFailure(report.error, log,
                           "the compile of " + folder +
                               " stopped part way; no database was written");
        return 11;
    }
    // With no recordings or too few frames the result is still 0, but saved stays false and
    // databasePath empty.
    if (!paths.empty() && !tooFewFramesToSave(voice.frames.size(), folder, log)) {
        report.databasePath = folder + "/voice_db.qvrfmt";
        report.saved = voice.saveSpectrumFile(report.databasePath);
        if (!report.saved) {
            noteCompileFailure(report.error, log, "could not write " + report.databasePath);
            return 11;
        }
    }
    return 0;
}

} // namespace acme
