// vimo compile [OPTIONS] FOLDER: compiles a folder of labelled ".zwav" recordings into the
// singer's voice database "voice_db.qvrfmt" beside them, as the singer does when it is pointed
// at "FOLDER/*", with the engine opening the recordings.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/commands/command.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"

namespace zelvar::engine {

namespace {

constexpr char kUsage[] =
    "usage: vimo compile [--threads N] [--quiet] FOLDER\n"
    "Compiles the labelled recordings (*.zwav) under FOLDER into FOLDER/voice_db.qvrfmt, with\n"
    "the settings of FOLDER/voice_cfg.txt, the compile log FOLDER/voice_log.txt and a picture\n"
    "of the analysis beside each recording (RECORDING.log.bmp).\n\n"
    "  --threads N   recordings analysed at once (default: every core; the voice is the same)\n"
    "  --quiet       no progress lines\n"
    "  --help        this text\n";

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    std::string folder;
    unsigned threads = 0;
    bool quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            ctx.out << kUsage;
            return 0;
        }
        if (a == "--quiet") {
            quiet = true;
        } else if (a == "--threads") {
            if (i + 1 >= args.size())
                return ctx.fail("--threads needs a value");
            const std::string& v = args[++i];
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > 256)
                return ctx.fail("--threads takes 1 to 256, not \"" + v + "\"");
            threads = static_cast<unsigned>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return ctx.fail("unknown option " + a + " (vimo compile --help)");
        } else if (folder.empty()) {
            folder = a;
        } else {
            return ctx.fail("one folder at a time (vimo compile --help)");
        }
    }
    if (folder.empty()) {
        ctx.err << kUsage;
        return 2;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    EngineHost engine;
    acme::SpectralAnalysisCv2 voice;
    acme::CompileRunOptions options;
    options.threads = threads;
    options.messages = &ctx.err;
    if (!quiet) {
        options.progress = [&ctx](size_t done, size_t total) {
            ctx.err << "compile: " << done << " of " << total << " recordings analysed\n";
            ctx.err.flush();
        };
    }
    acme::CompileRunReport report;
    const int result = acme::compileVoiceFolder(folder, engine.host(), voice, options, &report);
    if (result != 0)
        return ctx.fail("compile failed: " + report.error + " (see " + report.logPath + ")");
    if (report.recordings == 0)
        return ctx.fail("no recordings (*.zwav) under " + folder);
    if (voice.frames.size() < 2)
        return ctx.fail("the recordings gave " + std::to_string(voice.frames.size()) +
                        " frames; a voice needs labelled regions (see " + report.logPath + ")");
    ctx.out << "compiled " << report.recordings << " recordings into " << voice.frames.size()
            << " frames: " << report.databasePath << "\n"
            << "log: " << report.logPath << "\n";
    return 0;
}

} // namespace

extern const Command compileCommand = {"compile", "[OPTIONS] FOLDER",
                                       "compile a folder of .zwav recordings into a singer voice",
                                       &run};

} // namespace zelvar::engine
