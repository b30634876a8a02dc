/*
 * Runs a whole voice compile: it lists the recordings of a folder, opens and checks them, reads
 * the settings, analyses the sound into the voice and saves the database. The log is opened before
 * the recordings are checked, so later steps can report to it; if it cannot be opened, they get a
 * null stream and the compile goes on. The save comes last, after the exits for bad recordings and
 * a stopped analysis.
 */
#include "singer/compiler/compile_run.h"

#include "base/file_lister.h"
#include "base/path_utils.h"
#include "base/string_map.h"
#include "singer/compiler/compile_recordings.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace acme {

namespace {

constexpr char kSuffix[] = ".zwav";

bool endsWithSuffix(const std::string& name) {
    // sizeof counts the closing zero, so n is 5. The length test runs first, since name.size() - n
    // would wrap for a shorter name.
    const size_t n = sizeof kSuffix - 1;
    return name.size() >= n && name.compare(name.size() - n, n, kSuffix) == 0;
}

} // namespace

std::vector<std::string> listRecordings(const std::string& folder) {
    // The set drops duplicates and yields the paths in byte order, whatever order the walker finds
    // them in.
    std::set<std::string> found;
    zelvar::FileLister(folder, "*.zwav", found, true);
    // The walker takes every name containing ".zwav"; the compiler's own pictures and pitch logs
    // beside the recordings contain it too.
    std::vector<std::string> recordings;
    for (const std::string& path : found) {
        if (endsWithSuffix(zelvar::getFileFromPath(path)))
            recordings.push_back(path);
    }
    return recordings;
}

bool isCompileRequest(const std::string& path, std::string& folder) {
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty() || file[0] != '*')
        return false;
    if (slash == std::string::npos)
        folder.assign(1, '.');
    else if (slash == 0)
        folder.assign(1, '/');
    else
        folder.assign(path, 0, slash);
    return true;
}

int compileVoiceFolder(const std::string& folder, Host* host, SpectralAnalysisCv2& voice,
                       const CompileRunOptions& options, CompileRunReport* reportOut) {
    CompileRunReport local;
    CompileRunReport& report = reportOut != nullptr ? *reportOut : local;
    // A report reused from an earlier compile must not carry its error or saved flag over.
    report = CompileRunReport{};
    const std::vector<std::string> paths = listRecordings(folder);
    report.recordings = paths.size();
    report.logPath = folder + "/voice_log.txt";
    std::ofstream logFile(report.logPath, std::ios::out | std::ios::trunc);
    std::ostream* log = logFile.is_open() ? &logFile : nullptr;

    CompileRecordings recordings(paths, host);
    if (const std::string problem =
            recordings.check(log, options.messages, folder, options.threads);
        !problem.empty()) {
        noteCompileFailure(report.error, log, problem);
        return 11;
    }

    SettingsMap settings;
    zelvar::createStringMap(folder + "/voice_cfg.txt", settings, '=', true);

    CalcWavesOptions calc;
    calc.threads = options.threads;
    calc.progress = options.progress;
    const CalcWavesResult result = calcWaves(voice, recordings.handles(), log, settings, calc);
    if (result != CalcWavesResult::kDone) {
        // A voice missing the recordings after the failure would replace a good database.
        noteCompileFailure(report.error, log,
                           "the compile of " + folder +
                               " stopped part way; no database was written");
        return 11;
    }
    // An empty folder or too few frames still ends in 0 with saved left false, so a caller learns
    // from the report whether a database was written.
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
