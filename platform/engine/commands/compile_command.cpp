// vimo compile [OPTIONS] FOLDER: compiles a folder of labelled ".zwav" recordings into the
// singer's voice database "voice_db.qvrfmt" beside them, as the singer does when it is pointed
// at "FOLDER/*", with the engine opening the recordings.
#include <string>
#include <vector>

#include "platform/engine/commands/command.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"

namespace zelvar::engine {

namespace {

const OptionSpec kOptions[] = {
    {"--threads", "N", "recordings analysed at once, 1 to 256 (default: every core; same voice)"},
    {"--quiet", nullptr, "no progress lines"},
    {nullptr, nullptr, nullptr},
};

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, kOptions, parsed, error))
        return ctx.fail("compile: " + error);
    long threads = 0;
    if (parsed.has("--threads") &&
        !parseWholeOption("--threads", parsed.text("--threads"), 1, 256, threads, error))
        return ctx.fail("compile: " + error);
    if (parsed.positional.size() != 1)
        return ctx.fail("compile takes one FOLDER (vimo compile --help)");
    std::string folder = parsed.positional[0];
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    EngineHost engine;
    acme::SpectralAnalysisCv2 voice;
    acme::CompileRunOptions options;
    options.threads = static_cast<unsigned>(threads);
    options.messages = &ctx.err;
    if (!parsed.has("--quiet")) {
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
        return ctx.fail("compile: no recordings (*.zwav) under " + folder);
    if (voice.frames.size() < 2)
        return ctx.fail("compile: the recordings gave " + std::to_string(voice.frames.size()) +
                        " frames; a voice needs labelled regions (see " + report.logPath + ")");
    ctx.out << "compiled " << report.recordings << " recordings into " << voice.frames.size()
            << " frames: " << report.databasePath << "\n"
            << "log: " << report.logPath << "\n";
    return 0;
}

} // namespace

extern const Command compileCommand = {
    "compile", "[OPTIONS] FOLDER",
    "compile the recordings (*.zwav) under FOLDER into FOLDER/voice_db.qvrfmt (log: "
    "FOLDER/voice_log.txt)",
    &run, kOptions};

} // namespace zelvar::engine
