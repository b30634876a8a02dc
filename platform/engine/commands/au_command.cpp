// vimo au [OPTIONS] [LINE...]: plays notes into the BrassoonAU bridge as an Audio Unit host
// would, with the engine bundle behind it hosting the Talker, and writes what comes out to a
// WAV file. The bridge finds the engine and its data folder through preferences in a private
// home made for the run, so nothing of the user's own is read or changed.
#include <sndfile.h>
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

namespace zelvar::engine {

namespace {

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
    enum Kind { On, Off, Wait, UntilQuiet } kind;
    int key = 0, velocity = 100;
    double seconds = 0;
};

constexpr double kQuietAfterSound = 1.0; // "quiet": this long without sound after some
constexpr double kQuietLimit = 120.0;    // ...or at most this long
constexpr double kSilentLimit = 3.0;     // ...or this long when nothing sounded at all

bool parseNumber(const std::string& s, double lo, double hi, double& v) {
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(x >= lo && x <= hi))
        return false;
    v = x;
    return true;
}

// "on KEY [VELOCITY]", "off KEY", "wait SECONDS", "quiet", separated by ";" or new lines.
bool parseScript(const std::string& text, std::vector<Step>& steps, std::string& error) {
    std::string all = text;
    for (char& c : all) {
        if (c == ';')
            c = '\n';
    }
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb, a, b, extra;
        if (!(words >> verb))
            continue;
        words >> a >> b >> extra;
        double x = 0, y = 100;
        Step s{};
        if (verb == "on" && parseNumber(a, 0, 127, x) && (b.empty() || parseNumber(b, 1, 127, y)) &&
            extra.empty()) {
            s = {Step::On, static_cast<int>(x), static_cast<int>(y), 0};
        } else if (verb == "off" && parseNumber(a, 0, 127, x) && b.empty()) {
            s = {Step::Off, static_cast<int>(x), 0, 0};
        } else if (verb == "wait" && parseNumber(a, 0, 600, x) && b.empty()) {
            s = {Step::Wait, 0, 0, x};
        } else if (verb == "quiet" && a.empty()) {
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

bool parseOptions(const std::vector<std::string>& args, AuOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
            o.lines.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        double n = 0;
        if (a == "--bridge") {
            o.bridge = v;
        } else if (a == "--engine") {
            o.engine = v;
        } else if (a == "--module") {
            o.module = v;
        } else if (a == "--voice") {
            o.voice = v;
        } else if (a == "--script") {
            o.script = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--key") {
            if (!parseNumber(v, 24, 127, n) || n != std::floor(n)) {
                error = "--key takes a key from 24 to 127, not \"" + v + "\"";
                return false;
            }
            o.key = static_cast<int>(n);
        } else if (a == "--rate") {
            if (!parseNumber(v, 8000, 192000, n) || n != std::floor(n)) {
                error = "--rate takes 8000 to 192000 Hz, not \"" + v + "\"";
                return false;
            }
            o.rate = static_cast<long>(n);
        } else if (a == "--block") {
            if (!parseNumber(v, 16, 4096, n) || n != std::floor(n)) {
                error = "--block takes 16 to 4096 frames, not \"" + v + "\"";
                return false;
            }
            o.block = static_cast<int>(n);
        } else {
            error = "unknown option " + a;
            return false;
        }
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
        oldHome_ = old ? old : "";
        setenv("HOME", home.c_str(), 1);
        zelvar::cf::setHomeDirectoryOverride(home);
        return true;
    }
    ~RunFolder() {
        if (root.empty())
            return;
        zelvar::cf::setHomeDirectoryOverride("");
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root, home, data;

private:
    bool hadHome_ = false;
    std::string oldHome_;
};

bool writeWav(const std::string& path, const std::vector<float>& frames, long rate,
              std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t n = static_cast<sf_count_t>(frames.size() / 2);
    const sf_count_t written = n ? sf_writef_float(f, frames.data(), n) : 0;
    if (sf_close(f) != 0 || written != n) {
        error = "writing " + path + " failed";
        return false;
    }
    return true;
}

// The bridge's error lines, for a run that failed inside it.
std::string bridgeErrors(const std::string& home) {
    const std::string folder =
        home + "/Library/Application Support/Zelvar Sound Labs, Inc/Brassoon";
    std::string out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("E:", 0) == 0)
                out += "\n  " + line;
        }
    }
    return out;
}

const char* const kUsage =
    "usage: vimo au [OPTIONS] [LINE...]\n"
    "Plays notes into the BrassoonAU bridge as an Audio Unit host would; the bridge loads the\n"
    "engine bundle, which hosts the Talker speaking the LINEs. Writes the stereo output to a WAV.\n"
    "Without --script, each LINE gets one note held until the voice has been quiet for 1 s.\n\n"
    "  --script S    note script: steps \"on KEY [VELOCITY]\", \"off KEY\", \"wait SECONDS\",\n"
    "                \"quiet\" (render until quiet), separated by \";\"\n"
    "  --voice V     the Talker's voice (Gravel)\n"
    "  --key K       the key of each line's note (48)\n"
    "  --rate R      sample rate in Hz (48000)\n"
    "  --block N     frames per render call (512)\n"
    "  --out W       the WAV file (au.wav)\n"
    "  --bridge DIR  the bridge bundle (build/plugins/BrassoonAU.component)\n"
    "  --engine DIR  the engine bundle (build/plugins/VimoEngine.bundle)\n"
    "  --module SO   the instrument the engine hosts (build/plugins/ZelvarTalker.so)\n";

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        ctx.out << kUsage;
        return 0;
    }
    AuOptions o;
    std::string error;
    if (!parseOptions(args, o, error))
        return ctx.fail(error);
    std::vector<Step> steps;
    if (!o.script.empty()) {
        if (!parseScript(o.script, steps, error))
            return ctx.fail(error);
    } else {
        if (o.lines.empty())
            return ctx.fail("nothing to play: give text lines or --script");
        for (size_t i = 0; i < o.lines.size(); ++i) {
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
    const std::filesystem::path module = std::filesystem::absolute(o.module, ec);
    const std::filesystem::path engine = std::filesystem::absolute(o.engine, ec);
    if (!std::filesystem::exists(module))
        return ctx.fail("no instrument module at " + o.module);

    RunFolder folder;
    if (!folder.make(error))
        return ctx.fail(error);
    std::string text;
    for (const std::string& l : o.lines)
        text += l + "\n";
    zelvar::cf::PlistValue setup = zelvar::cf::PlistValue::dictionary();
    setup.set("instrument", zelvar::cf::PlistValue::string(module.string()));
    setup.set("init", zelvar::cf::PlistValue::string(o.voice + "|"));
    setup.set("text", zelvar::cf::PlistValue::string(text));
    const zelvar::cf::PlistValue baseDir = zelvar::cf::PlistValue::string(folder.data);
    const zelvar::cf::PlistValue enginePath = zelvar::cf::PlistValue::string(engine.string());
    using zelvar::cf::PreferenceScope;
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
    std::unique_ptr<aukit::HostedUnit> unit = aukit::HostedUnit::open(*bundle, status);
    if (!unit)
        return ctx.fail("the bridge did not open (status " + std::to_string(status) + ")");
    void* instance = nullptr;
    uint32_t size = sizeof instance;
    if (unit->setOutputFormat(0, static_cast<double>(o.rate), 2) != noErr ||
        unit->setMaxFramesPerSlice(static_cast<uint32_t>(o.block)) != noErr ||
        unit->initialize() != noErr ||
        unit->getProperty(64002, kAudioUnitScope_Global, 0, &instance, size) != noErr || !instance)
        return ctx.fail("the bridge found no engine" + bridgeErrors(folder.home));

    std::vector<float> frames;
    const double blockSeconds = static_cast<double>(o.block) / static_cast<double>(o.rate);
    bool heardAny = false;
    auto renderBlock = [&](bool& sound) {
        if (unit->render(static_cast<uint32_t>(o.block)) != noErr)
            return false;
        sound = false;
        const auto& out = unit->output();
        for (int i = 0; i < o.block; ++i) {
            frames.push_back(out[0][static_cast<size_t>(i)]);
            frames.push_back(out[1][static_cast<size_t>(i)]);
            sound = sound || out[0][static_cast<size_t>(i)] != 0.0f;
        }
        heardAny = heardAny || sound;
        return true;
    };
    int notes = 0;
    for (const Step& s : steps) {
        bool sound = false;
        switch (s.kind) {
        case Step::On:
            ++notes;
            ctx.err << "note " << notes << ": key " << s.key << '\n';
            unit->midi(0x90, static_cast<uint8_t>(s.key), static_cast<uint8_t>(s.velocity));
            break;
        case Step::Off:
            unit->midi(0x80, static_cast<uint8_t>(s.key), 0);
            if (!renderBlock(sound))
                return ctx.fail("the bridge did not render");
            break;
        case Step::Wait:
            for (double t = 0; t < s.seconds; t += blockSeconds) {
                if (!renderBlock(sound))
                    return ctx.fail("the bridge did not render");
            }
            break;
        case Step::UntilQuiet: {
            bool heard = false;
            double quiet = 0;
            for (double t = 0; t < kQuietLimit; t += blockSeconds) {
                if (!renderBlock(sound))
                    return ctx.fail("the bridge did not render");
                heard = heard || sound;
                quiet = sound ? 0 : quiet + blockSeconds;
                if ((heard && quiet >= kQuietAfterSound) || (!heard && t >= kSilentLimit))
                    break;
            }
            break;
        }
        }
    }
    unit.reset();
    if (!writeWav(o.out, frames, o.rate, error))
        return ctx.fail(error);
    const double seconds = static_cast<double>(frames.size() / 2) / static_cast<double>(o.rate);
    ctx.out << "wrote " << o.out << ": " << notes << (notes == 1 ? " note, " : " notes, ")
            << frames.size() / 2 << " frames (" << std::round(seconds * 100.0) / 100.0 << " s) at "
            << o.rate << " Hz through " << o.bridge << "\n";
    if (!heardAny)
        ctx.err << "vimo: warning: nothing but silence came out of the bridge\n";
    return 0;
}

} // namespace

extern const Command auCommand = {
    "au", "[OPTIONS] [LINE...]",
    "play notes through the BrassoonAU bridge into a WAV file (--script \"on 48; quiet; off 48\" "
    "--voice V --key K --rate R --block N --out W --bridge DIR --engine DIR --module SO)",
    &run};

} // namespace zelvar::engine
