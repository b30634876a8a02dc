#include "singer/compiler/compile_run.h"

#include "base/string_map.h"
#include "base/text_conversion.h"
#include "sdk/plugin_info.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace acme {

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".zwav";

bool endsWithSuffix(const std::string& name) {
    const size_t n = sizeof kSuffix - 1;
    return name.size() >= n && name.compare(name.size() - n, n, kSuffix) == 0;
}

void fail(CompileRunReport& report, const CompileRunOptions& options, std::ostream* log,
          const std::string& message) {
    if (report.error.empty())
        report.error = message;
    if (log != nullptr) {
        *log << "ERROR: " << message << "\n";
        log->flush();
    }
    if (options.messages != nullptr)
        *options.messages << message << "\n";
}

} // namespace

std::vector<std::string> listRecordings(const std::string& folder) {
    std::set<std::string> found;
    std::deque<fs::path> queue{fs::path(folder)};
    while (!queue.empty()) {
        const fs::path dir = queue.front();
        queue.pop_front();
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            std::error_code sec;
            const bool isDir = entry.is_directory(sec);
            if (endsWithSuffix(name)) {
                found.insert(entry.path().string());
            } else if (isDir && !entry.is_symlink(sec)) {
                // Linked folders are not entered: a link back up would never end.
                queue.push_back(entry.path());
            }
        }
    }
    return {found.begin(), found.end()};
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
    report = CompileRunReport{};
    const std::vector<std::string> paths = listRecordings(folder);
    report.recordings = paths.size();

    // The records and path texts stay in place until the compile ends.
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::string& p : paths)
        texts.push_back(zelvar::QVRSConv(p, 0));
    std::vector<std::unique_ptr<HostAudioFile>> records;
    for (const std::string& t : texts) {
        auto r = std::make_unique<HostAudioFile>();
        r->sdkVersion = zelvar::VIMOPluginSDK::kSDKVersion;
        r->path = t.c_str();
        records.push_back(std::move(r));
    }

    report.logPath = folder + "/voice_log.txt";
    std::ofstream logFile(report.logPath, std::ios::out | std::ios::trunc);
    std::ostream* log = logFile.is_open() ? &logFile : nullptr;

    bool openFailed = false;
    double reference = 0.0;
    bool rateConflict = false, badRate = false;
    for (size_t i = 0; i < records.size(); ++i) {
        HostAudioFile* r = records[i].get();
        if (host != nullptr && host->callback != nullptr)
            host->callback(host, kHostOpenAudioFile, 0, r);
        if (r->ok == 0) {
            openFailed = true;
            if (log != nullptr)
                *log << "Cannot find file: " << texts[i] << "\n";
        } else if (!(r->sampleRate > 0.0) || !std::isfinite(r->sampleRate)) {
            badRate = true;
            if (log != nullptr)
                *log << "File " << texts[i] << " has no usable sample rate (" << r->sampleRate
                     << ")\n";
        } else if (reference == 0.0) {
            reference = r->sampleRate;
        } else if (r->sampleRate != reference) {
            rateConflict = true;
            if (log != nullptr)
                *log << "File " << texts[i] << " has sample rate " << r->sampleRate
                     << " conflicting with rate " << reference << " in other files\n";
        }
        if (host != nullptr && host->callback != nullptr)
            host->callback(host, kHostReleaseAudioFile, 0, r);
    }
    if (openFailed) {
        fail(report, options, log, "the engine could not open every recording of " + folder);
        return 11;
    }
    if (rateConflict || badRate) {
        // Frame times are counted in samples of each recording's own rate: recordings at other
        // rates would overlap on the voice's timeline.
        fail(report, options, log,
             "the recordings of " + folder + " must all have one sample rate above 0");
        return 11;
    }

    SettingsMap settings;
    zelvar::createStringMap(folder + "/voice_cfg.txt", settings, '=', true);

    std::vector<PseudoHaf> handles(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        PseudoHaf& h = handles[i];
        h.path = texts[i].c_str();
        h.open = hafOpen;
        h.close = hafClose;
        h.host = host;
        h.record = records[i].get();
    }
    CalcWavesOptions calc;
    calc.threads = options.threads;
    calc.progress = options.progress;
    const CalcWavesResult result = calcWaves(voice, handles, log, settings, calc);
    if (result != CalcWavesResult::kDone) {
        // A voice missing the recordings after the failure would replace a good database.
        fail(report, options, log,
             "the compile of " + folder + " stopped part way; no database was written");
        return 11;
    }
    if (!paths.empty()) {
        report.databasePath = folder + "/voice_db.qvrfmt";
        report.saved = voice.saveSpectrumFile(report.databasePath);
        if (!report.saved) {
            fail(report, options, log, "could not write " + report.databasePath);
            return 11;
        }
    }
    return 0;
}

} // namespace acme
