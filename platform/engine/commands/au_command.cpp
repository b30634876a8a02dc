// vimo au [OPTIONS] [LINE...]: plays notes into the BrassoonAU bridge as an Audio Unit host
// would, with the engine bundle behind it hosting the Talker, and writes what comes out to a
// WAV file. The bridge finds the engine and its data folder through preferences in a private
// home made for the run, so nothing of the user's own is read or changed.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine_domain.h"
#include "platform/aukit/host_harness.h"
#include "platform/cf/preferences.h"
#include "platform/cf/property_list.h"
#include "platform/cf/user_folders.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/command_files.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/commands/speech_lines.h"
#include "platform/engine/commands/wav_writer.h"
#include "sdk/custom_data.h"

namespace zelvar::engine {

namespace {

// Settings of one run, starting at their defaults. Empty bundle and module paths mean "not given",
// and run fills them in relative to the program's own folder. An empty script means one note per
// line.
struct AuOptions {
    std::vector<std::string> lines;
    std::string bridge, engine, module, script;
    std::string voice = "Gravel";
    std::string out = "au.wav";
    int key = 48;
    long rate = 48000;
    int block = 512;
};

// One step of a note script.
struct Step {
    // The kind decides which fields count: On uses key and velocity, Off uses key, Wait uses
    // seconds, and UntilQuiet uses none.
    enum Kind { On, Off, Wait, UntilQuiet } kind;
    int key = 0, velocity = 100;
    double seconds = 0;
};

constexpr double kQuietAfterSound = 1.0; // "quiet": this long without sound after some
constexpr double kQuietLimit = 120.0;    // ...or at most this long
constexpr double kSilentLimit = 3.0;     // ...or this long when nothing sounded at all

// Accepts s only when the whole of it is a number within lo to hi, both included; v keeps its old
// value otherwise, which lets callers preset a default.
bool parseNumber(const std::string& s, double lo, double hi, double& v) {
    if (s.empty())
        return false;
    // strtod reports overflow through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    // Written as a negated "inside" test so that NaN, which fails every comparison, is rejected
    // too.
    if (errno != 0 || *end != '\0' || !(x >= lo && x <= hi))
        return false;
    v = x;
    return true;
}

// "on KEY [VELOCITY]", "off KEY", "wait SECONDS", "quiet", separated by ";" or new lines.
bool parseScript(const std::string& text, std::vector<Step>& steps, std::string& error) {
    std::string all = text;
    // Turning ";" into a newline leaves one separator to handle: "on 60 90; wait 0.5; off 60"
    // becomes three lines and then three steps.
    for (char& c : all) {
        if (c == ';')
            c = '\n';
    }
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb, a, b, extra;
        // Blank lines are skipped, so a trailing ";" or an empty line in a script does no harm.
        if (!(words >> verb))
            continue;
        // Words that are not there leave their strings empty. The branches below rely on that to
        // tell a missing argument from a surplus one.
        words >> a >> b >> extra;
        double x = 0, y = 100;
        Step s{};
        // y starts at 100, so "on 60" gets velocity 100. Velocity 0 is refused because MIDI reads
        // a note-on with velocity 0 as a note-off. Fractions are cut off by the cast: "on 60.7"
        // plays key 60.
        if (verb == "on" && parseNumber(a, 0, 127, x) && (b.empty() || parseNumber(b, 1, 127, y)) &&
            extra.empty()) {
            s = {Step::On, static_cast<int>(x), static_cast<int>(y), 0};
        } else if (verb == "off" && parseNumber(a, 0, 127, x) && b.empty()) {
            s = {Step::Off, static_cast<int>(x), 0, 0};
        } else if (verb == "wait" && parseNumber(a, 0, 600, x) && b.empty()) {
            s = {Step::Wait, 0, 0, x};
        } else if (verb == "quiet" && a.empty()) {
            // Ends only when the sound does, so the step carries no duration; the limits are
            // applied in run.
            s = {Step::UntilQuiet, 0, 0, 0};
        } else {
            error = "cannot read the script step \"" + line + "\"";
            return false;
        }
        steps.push_back(s);
    }
    if (steps.empty()) {
        error = "the script has no steps";
        return false;
    }
    return true;
}

// The ranges and defaults in these texts are repeated by hand from parseOptions and AuOptions, so
// a change to one needs the other. The row of nulls ends the table.
const OptionSpec kOptions[] = {
    {"--script", "S",
     "note script: steps \"on KEY [VELOCITY]\", \"off KEY\", \"wait SECONDS\" (0 to 600), "
     "\"quiet\" (render until the voice has been quiet for 1 s), separated by \";\" or new lines; "
     "without it each LINE gets one note held until quiet"},
    {"--voice", "V", "the Talker's voice (default Gravel)"},
    {"--key", "K", "the key of each line's note, 24 to 127 (default 48)"},
    {"--rate", "R", "sample rate in Hz, 8000 to 192000 (default 48000)"},
    {"--block", "N", "frames per render call, 16 to 4096 (default 512)"},
    {"--out", "W", "the stereo WAV file to write (default au.wav)"},
    {"--bridge", "DIR", "the bridge bundle (default: plugins/BrassoonAU.component beside bin/)"},
    {"--engine", "DIR", "the engine bundle (default: plugins/VimoEngine.bundle beside bin/)"},
    {"--module", "SO", "the instrument the engine hosts (default: plugins/ZelvarTalker.so)"},
    {nullptr, nullptr, nullptr},
};

// Copies the parsed arguments into o, passing the current value as the fallback for voice and out
// so that their defaults survive. Numeric options are checked only when given; a bad one stops the
// parse with error set.
bool parseOptions(const std::vector<std::string>& args, AuOptions& o, std::string& error) {
    ParsedArgs p;
    if (!parseArgs(args, kOptions, p, error))
        return false;
    o.lines = p.positional;
    o.bridge = p.text("--bridge");
    o.engine = p.text("--engine");
    o.module = p.text("--module");
    o.voice = p.text("--voice", o.voice);
    o.script = p.text("--script");
    o.out = p.text("--out", o.out);
    long n = 0;
    if (p.has("--key")) {
        if (!parseWholeOption("--key", p.text("--key"), 24, 127, n, error))
            return false;
        o.key = static_cast<int>(n);
    }
    if (p.has("--rate")) {
        if (!parseWholeOption("--rate", p.text("--rate"), 8000, 192000, n, error))
            return false;
        o.rate = n;
    }
    if (p.has("--block")) {
        if (!parseWholeOption("--block", p.text("--block"), 16, 4096, n, error))
            return false;
        o.block = static_cast<int>(n);
    }
    return true;
}

// A private home and data folder for one run, removed afterwards; $HOME is pointed at it
// while the bridge runs (the bridge reads it) and restored.
class RunFolder {
public:
    bool make(std::string& error) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimo-au-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. The
        // folder is new and open to its owner only.
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a folder under " + pattern.substr(0, pattern.rfind('/'));
            return false;
        }
        root = pattern;
        home = root + "/home";
        data = root + "/data";
        std::error_code ec;
        std::filesystem::create_directories(home, ec);
        std::filesystem::create_directories(data, ec);
        if (ec) {
            error = "cannot make " + data;
            return false;
        }
        const char* old = std::getenv("HOME");
        hadHome_ = old != nullptr;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        oldHome_ = old ? old : "";
        setenv("HOME", home.c_str(), 1);
        // Both are needed: homeDirectory() prefers the override, while code that reads the
        // environment sees only $HOME.
        zelvar::cf::setHomeDirectoryOverride(home);
        return true;
    }
    ~RunFolder() {
        if (root.empty())
            return;
        // The empty string removes the override, so homeDirectory() goes back to reading $HOME.
        zelvar::cf::setHomeDirectoryOverride("");
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        // Errors go into ec because a destructor must not throw; a failed removal is ignored.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root, home, data;

private:
    bool hadHome_ = false;
    std::string oldHome_;
};

// The bridge's error lines, for a run that failed inside it.
std::string bridgeErrors(const std::string& home) {
    const std::string folder =
        home + "/Library/Application Support/Zelvar Sound Labs, Inc/Brassoon";
    std::string out;
    std::error_code ec;
    // With ec given, a folder that does not exist yields an empty loop instead of an exception, so
    // a run without logs reports no errors.
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            // The bridge's own errors, and the engine's as the bridge logs them.
            const size_t engine = line.find("VIMO ERROR: Title:");
            if (line.rfind("E:", 0) == 0)
                out += "\n  " + line;
            else if (engine != std::string::npos)
                out += "\n  " + line.substr(engine + 18);
        }
    }
    return out;
}

// Goes from options to text, steps, settings, bridge and WAV file, checking the cheap things
// before anything is created. The early returns depend on the order of the locals: unit is
// destroyed before bundle, and bundle before folder, so the bridge is gone by the time its private
// home is removed and $HOME restored.
int run(const std::vector<std::string>& args, CommandContext& ctx) {
    AuOptions o;
    std::string error;
    if (!parseOptions(args, o, error))
        return ctx.fail(error);
    // The lines as the Talker's voices speak them whole: a longer one is broken up, and said so.
    std::string given;
    for (const std::string& l : o.lines)
        given += l + "\n";
    // A NUL would end the text early inside the lyric block, so it is refused here with a clear
    // message.
    if (given.find('\0') != std::string::npos)
        return ctx.fail("a line to speak holds a NUL byte");
    std::vector<std::string> breaks;
    const std::vector<std::string> lines = speechLines(given, kSpeechLineBudget, breaks);
    for (const std::string& note : breaks)
        ctx.err << "vimo: warning: " << note << '\n';
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    // The engine hands the Talker all lines at once, in one lyric block.
    namespace blocks = Vimo::effect_plugin;
    // The size test uses >= because the block also has to hold the closing NUL: a text of exactly
    // kTextSize bytes is one too long. The newline after each line counts towards the size.
    if (lines.size() > static_cast<size_t>(blocks::LyrebindPData::kMaxLines) ||
        text.size() >= blocks::LyrebindTData::kTextSize)
        return ctx.fail("the text makes " + std::to_string(lines.size()) + " lines of " +
                        std::to_string(text.size()) + " bytes; one run takes at most " +
                        std::to_string(blocks::LyrebindPData::kMaxLines) + " lines and " +
                        std::to_string(blocks::LyrebindTData::kTextSize - 1) +
                        " bytes (vimo speak takes any length)");
    std::vector<Step> steps;
    // A script replaces the automatic notes entirely, and it may run without any text; only the
    // automatic form needs at least one line.
    if (!o.script.empty()) {
        if (!parseScript(o.script, steps, error))
            return ctx.fail(error);
    } else {
        if (lines.empty())
            return ctx.fail("nothing to play: give text lines or --script");
        // Each line becomes on, quiet, off, so two lines give six steps. Waiting for quiet before
        // the note-off lets a line finish before the next note begins.
        for (size_t i = 0; i < lines.size(); ++i) {
            steps.push_back({Step::On, o.key, 100, 0});
            steps.push_back({Step::UntilQuiet, 0, 0, 0});
            steps.push_back({Step::Off, o.key, 0, 0});
        }
    }
    const std::string bin = binFolder();
    if (o.bridge.empty())
        o.bridge = bin + "/../plugins/BrassoonAU.component";
    if (o.engine.empty())
        o.engine = bin + "/../plugins/VimoEngine.bundle";
    if (o.module.empty())
        o.module = bin + "/../plugins/ZelvarTalker.so";
    std::error_code ec;
    // Made absolute because these paths are written into settings read by other code, where a
    // relative path would depend on the current directory.
    const std::filesystem::path module = std::filesystem::absolute(o.module, ec);
    const std::filesystem::path engine = std::filesystem::absolute(o.engine, ec);
    if (!std::filesystem::exists(module))
        return ctx.fail("no instrument module at " + o.module);

    RunFolder folder;
    if (!folder.make(error))
        return ctx.fail(error);
    // The instrument, its voice and the text travel in this file, not through the bridge's
    // interface. It has to exist before the bridge is loaded and starts the engine.
    zelvar::cf::PlistValue setup = zelvar::cf::PlistValue::dictionary();
    setup.set("instrument", zelvar::cf::PlistValue::string(module.string()));
    setup.set("init", zelvar::cf::PlistValue::string(o.voice + "|"));
    setup.set("text", zelvar::cf::PlistValue::string(text));
    const zelvar::cf::PlistValue baseDir = zelvar::cf::PlistValue::string(folder.data);
    const zelvar::cf::PlistValue enginePath = zelvar::cf::PlistValue::string(engine.string());
    using zelvar::cf::PreferenceScope;
    // The || chain stops at the first write that fails. It runs after folder.make, so the current
    // user's preferences are those of the private home.
    if (!zelvar::cf::writePlistFileAtomically(folder.data + "/VimoSetup.xml", setup,
                                              zelvar::cf::PlistFormat::XML) ||
        !zelvar::cf::succeeded(zelvar::cf::setPreferenceValue("com.Zelvar Sound Labs, Inc.Brassoon",
                                                              "base_dir", &baseDir,
                                                              PreferenceScope::CurrentUser)) ||
        !zelvar::cf::succeeded(zelvar::cf::setPreferenceValue(
            zelvar::kEngineDomain, "path", &enginePath, PreferenceScope::CurrentUser)))
        return ctx.fail("cannot write the run's settings under " + folder.root);

    std::unique_ptr<aukit::PlugInBundle> bundle = aukit::PlugInBundle::load(o.bridge, error);
    if (!bundle)
        return ctx.fail(error);
    OSStatus status = noErr;
    // The unit uses code from the bundle, so bundle has to outlive it.
    std::unique_ptr<aukit::HostedUnit> unit = aukit::HostedUnit::open(*bundle, status);
    if (!unit)
        return ctx.fail("the bridge did not open (status " + std::to_string(status) + ")");
    void* instance = nullptr;
    uint32_t size = sizeof instance;
    // Format and slice size come before initialize because an Audio Unit allocates for them there.
    // A null instance counts as failure even when the property call itself succeeds.
    if (unit->setOutputFormat(0, static_cast<double>(o.rate), 2) != noErr ||
        unit->setMaxFramesPerSlice(static_cast<uint32_t>(o.block)) != noErr ||
        unit->initialize() != noErr ||
        unit->getProperty(64002, kAudioUnitScope_Global, 0, &instance, size) != noErr || !instance)
        return ctx.fail("the bridge found no engine" + bridgeErrors(folder.home));
    // The engine has started the instrument by now, or said why it could not.
    if (const std::string errors = bridgeErrors(folder.home); !errors.empty())
        return ctx.fail("the engine cannot play " + o.module + errors);

    // Blocks go to the file as they come: memory does not grow with the length of the run.
    WavWriter wav;
    if (!wav.open(o.out, o.rate, 2, error))
        return ctx.fail(error);
    std::vector<float> frames(2 * static_cast<size_t>(o.block));
    // The time one render call covers, used as the clock of the steps below: 512 frames at 48000
    // Hz is about 0.0107 s.
    const double blockSeconds = static_cast<double>(o.block) / static_cast<double>(o.rate);
    bool heardAny = false;
    // Renders one block, interleaves it left then right, and appends it to the WAV. False means
    // either the render or the write failed, and failure() tells them apart. Sound means a left
    // sample that is not exactly zero; heardAny remembers it for the whole run.
    auto renderBlock = [&](bool& sound) {
        if (unit->render(static_cast<uint32_t>(o.block)) != noErr)
            return false;
        sound = false;
        const auto& out = unit->output();
        for (size_t i = 0; i < static_cast<size_t>(o.block); ++i) {
            frames[2 * i] = out[0][i];
            frames[2 * i + 1] = out[1][i];
            sound = sound || out[0][i] != 0.0f;
        }
        heardAny = heardAny || sound;
        return wav.write(frames.data(), static_cast<size_t>(o.block));
    };
    auto failure = [&] {
        // A write that failed says why; otherwise the bridge did not render.
        if (!wav.ok() && !wav.finish(error))
            return ctx.fail(error);
        return ctx.fail("the bridge did not render");
    };
    int notes = 0;
    for (const Step& s : steps) {
        bool sound = false;
        switch (s.kind) {
        case Step::On:
            ++notes;
            ctx.err << "note " << notes << ": key " << s.key << '\n';
            // Nothing is rendered here, so "on 60; on 64" sends both notes before the next block
            // and they start together.
            unit->midi(0x90, static_cast<uint8_t>(s.key), static_cast<uint8_t>(s.velocity));
            break;
        case Step::Off:
            unit->midi(0x80, static_cast<uint8_t>(s.key), 0);
            // One block follows each note-off so that the unit gets to process it, even when it is
            // the last step.
            if (!renderBlock(sound))
                return failure();
            break;
        case Step::Wait:
            // Waits are rounded up to whole blocks: at 512 frames and 48000 Hz, 0.02 s takes two
            // blocks, about 0.0213 s. A wait of 0 renders none.
            for (double t = 0; t < s.seconds; t += blockSeconds) {
                if (!renderBlock(sound))
                    return failure();
            }
            break;
        case Step::UntilQuiet: {
            // Starts afresh in each quiet step, unlike heardAny, so sound from an earlier note
            // does not shorten the wait for this one to begin.
            bool heard = false;
            double quiet = 0;
            for (double t = 0; t < kQuietLimit; t += blockSeconds) {
                if (!renderBlock(sound))
                    return failure();
                heard = heard || sound;
                // Any sound resets the count, so pauses under a second inside a phrase do not end
                // the step. At 512 frames and 48000 Hz it takes 94 silent blocks in a row.
                // Reaching kQuietLimit is no error; the next step simply follows.
                quiet = sound ? 0 : quiet + blockSeconds;
                if ((heard && quiet >= kQuietAfterSound) || (!heard && t >= kSilentLimit))
                    break;
            }
            break;
        }
        }
    }
    // All audio has been collected, so the unit is closed here, while its bundle and the private
    // home still exist.
    unit.reset();
    // Success is reported only after the file is complete, since finishing it can fail as well.
    if (!wav.finish(error))
        return ctx.fail(error);
    const double seconds = static_cast<double>(wav.frames()) / static_cast<double>(o.rate);
    // Not into the WAV stream when the WAV goes to standard output.
    std::ostream& summary = wav.toStandardOutput() ? ctx.err : ctx.out;
    // Seconds are rounded to hundredths: 2.6789 becomes 267.89, then 268, and prints as 2.68.
    summary << "wrote " << o.out << ": " << notes << (notes == 1 ? " note, " : " notes, ")
            << wav.frames() << " frames (" << std::round(seconds * 100.0) / 100.0 << " s) at "
            << o.rate << " Hz through " << o.bridge << "\n";
    if (!wav.clipReport().empty())
        ctx.err << "vimo: warning: " << wav.clipReport() << '\n';
    // Silence is only a warning and the exit code stays 0, because a script may have been meant to
    // play nothing.
    if (!heardAny)
        ctx.err << "vimo: warning: nothing but silence came out of the bridge\n";
    return 0;
}

} // namespace

// A const at namespace scope is private to its source file by default; extern makes this one
// visible to the rest of the program.
extern const Command auCommand = {
    "au", "[OPTIONS] [LINE...]",
    "play notes through the BrassoonAU bridge into a stereo WAV file: the bridge loads the engine "
    "bundle, which hosts the Talker speaking the LINEs",
    &run, kOptions};

} // namespace zelvar::engine
