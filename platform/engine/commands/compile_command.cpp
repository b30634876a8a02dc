// vimo compile [OPTIONS] FOLDER: compiles a folder of labelled ".zwav" recordings into the
// singer's voice database "voice_db.qvrfmt" beside them, as the singer does when it is pointed
// at "FOLDER/*", with the engine opening the recordings. --singer picks whose compiler runs: the
// second generation's (Cantovox2, the default) or the first generation's (Cantovox).
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cantovox/compiler/compile_folder.h"
#include "cantovox/spectral_analysis.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/engine_host.h"
#include "singer/compiler/compile_run.h"

namespace zelvar::engine {

namespace {

const OptionSpec kOptions[] = {
    {"--threads", "N", "recordings analysed at once, 1 to 256 (default: every core; same voice)"},
    {"--quiet", nullptr, "no progress lines"},
    {"--singer", "NAME",
     "whose compiler runs: Cantovox2 (default) or Cantovox (the first generation; one "
     "thread); a module path such as plugins/Cantovox.so names its singer"},
    {nullptr, nullptr, nullptr},
};

// The singer a --singer text names: its file name without a ".so" ending.
std::string singerName(const std::string& text) {
    const size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    return name;
}

// Progress lines on the error stream, one per analysed recording; none when quiet.
std::function<void(size_t, size_t)> progressLines(bool quiet, CommandContext& ctx) {
    if (quiet)
        return {};
    return [&ctx](size_t done, size_t total) {
        ctx.err << "compile: " << done << " of " << total << " recordings analysed\n";
        ctx.err.flush();
    };
}

// Says how a compile went, alike for both generations' reports; forSinger names the singer in
// the closing line ("" for the default one). messages holds the compiler's lines for the user
// (why a recording was refused, what was changed in one), said first.
template <class Report>
int reportCompile(int result, const Report& report, size_t frames, const std::string& folder,
                  const std::string& messages, const char* forSinger, CommandContext& ctx) {
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);)
        ctx.err << "vimo: compile: " << line << "\n";
    if (result != 0)
        return ctx.fail("compile failed: " + report.error + " (see " + report.logPath + ")");
    if (report.recordings == 0)
        return ctx.fail("compile: no recordings (*.zwav) under " + folder);
    if (frames < 2)
        return ctx.fail("compile: the recordings gave " + std::to_string(frames) +
                        " frames; a voice needs labelled regions; no database was written (see " +
                        report.logPath + ")");
    // Settings of voice_cfg.txt the compiler refused (and replaced) are said here, not only in
    // the log: the voice is not the one asked for.
    std::ifstream log(report.logPath);
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("Refused ", 0) == 0)
            ctx.err << "vimo: compile: warning: " << line << "\n";
    }
    ctx.out << "compiled " << report.recordings << " recordings into " << frames << " frames"
            << forSinger << ": " << report.databasePath << "\n"
            << "log: " << report.logPath << "\n";
    return 0;
}

// The first generation's compile: one recording at a time, its own settings and database.
int runFirstGeneration(const std::string& folder, bool quiet, CommandContext& ctx) {
    EngineHost engine;
    acme::SpectralAnalysis voice;
    std::ostringstream messages;
    acme::VeltraneCompileOptions options;
    options.messages = &messages;
    options.progress = progressLines(quiet, ctx);
    acme::VeltraneCompileReport report;
    const int result = acme::compileVeltraneVoice(folder, engine.host(), voice, options, &report);
    return reportCompile(result, report, voice.frames.size(), folder, messages.str(),
                         " for Cantovox", ctx);
}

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
    const std::string singer = singerName(parsed.text("--singer", "Cantovox2"));
    if (singer == "Cantovox") {
        if (parsed.has("--threads"))
            return ctx.fail("compile: the first generation (Cantovox) compiles on one thread; "
                            "--threads is for Cantovox2");
        return runFirstGeneration(folder, parsed.has("--quiet"), ctx);
    }
    if (singer != "Cantovox2")
        return ctx.fail("compile: --singer takes Cantovox2 or Cantovox, not " +
                        parsed.text("--singer", ""));

    EngineHost engine;
    acme::SpectralAnalysisCv2 voice;
    std::ostringstream messages;
    acme::CompileRunOptions options;
    options.threads = static_cast<unsigned>(threads);
    options.messages = &messages;
    options.progress = progressLines(parsed.has("--quiet"), ctx);
    acme::CompileRunReport report;
    const int result = acme::compileVoiceFolder(folder, engine.host(), voice, options, &report);
    return reportCompile(result, report, voice.frames.size(), folder, messages.str(), "", ctx);
}

} // namespace

extern const Command compileCommand = {
    "compile", "[OPTIONS] FOLDER",
    "compile the recordings (*.zwav) under FOLDER into FOLDER/voice_db.qvrfmt (log: "
    "FOLDER/voice_log.txt)",
    &run, kOptions};

} // namespace zelvar::engine
