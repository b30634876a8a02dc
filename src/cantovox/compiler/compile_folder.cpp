#include "cantovox/compiler/compile_folder.h"

#include "base/string_map.h"
#include "base/text_conversion.h"
#include "cantovox/compiler/calc_waves.h"
#include "cantovox/spectral_analysis.h"
#include "sdk/plugin_info.h"
#include "singer/compiler/compile_run.h"

#include <cmath>
#include <fstream>
#include <memory>

namespace acme {

namespace {

void fail(VeltraneCompileReport& report, const VeltraneCompileOptions& options, std::ostream* log,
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

int compileVeltraneVoice(const std::string& folder, Host* host, SpectralAnalysis& voice,
                         const VeltraneCompileOptions& options, VeltraneCompileReport* reportOut) {
    VeltraneCompileReport local;
    VeltraneCompileReport& report = reportOut != nullptr ? *reportOut : local;
    report = VeltraneCompileReport{};
    // The same recordings as the second generation takes: ".zwav" files, not the pitch logs
    // a compile leaves beside them.
    const std::vector<std::string> paths = listRecordings(folder);
    report.recordings = paths.size();

    // The path texts and records stay in place until the compile ends.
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

    bool missing = false, rateConflict = false;
    double reference = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        HostAudioFile* r = records[i].get();
        if (host != nullptr && host->callback != nullptr)
            host->callback(host, kHostOpenAudioFile, 0, r);
        if (r->ok == 0) {
            missing = true;
            if (log != nullptr)
                *log << "Cannot find file: " << texts[i] << "\n";
        } else if (!(r->sampleRate > 0.0) || !std::isfinite(r->sampleRate)) {
            rateConflict = true;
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
    if (missing) {
        fail(report, options, log, "the engine could not open every recording of " + folder);
        return 11;
    }
    if (rateConflict) {
        // Every frame's time counts the samples of all earlier recordings at this recording's
        // rate: recordings at other rates would put frames out of order on the voice's timeline.
        fail(report, options, log,
             "the recordings of " + folder + " must all have one sample rate above 0");
        return 11;
    }

    std::map<std::string, std::string> settings;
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
    if (!calcVoiceWaves(voice, handles, log, settings, options.progress)) {
        // A voice missing the recordings after the failure must not replace a good database.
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
