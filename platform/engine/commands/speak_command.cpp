// vimo speak [OPTIONS] [LINE...]: loads the Talker, hands it text lines through the lyric block,
// plays one note per line and writes what it says to a WAV file with libsndfile.
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"

namespace zelvar::engine {

namespace {

namespace sdk = VIMOPluginSDK;
namespace blocks = Vimo::effect_plugin;

struct SpeakOptions {
    std::vector<std::string> lines;
    std::string file;
    std::string voice = "Gravel";
    std::string voicePath;
    std::string module;
    std::string out = "speak.wav";
    int key = 48; // the Atari ST voice's own pitch
    long rate = 48000;
    int block = 256;
};

// The next line waits until the voice has been silent this long...
constexpr double kLineEndSilence = 1.0;
// ...and the file keeps at most this much of any silence.
constexpr double kKeptSilence = 0.3;
// A line that says nothing at all gives up after this long.
constexpr double kSilentLineLimit = 3.0;
// No line speaks longer than this.
constexpr double kLineLimit = 120.0;
// The rates the Talker's voices render at; below them a line would come out as a handful of frames
// (the Atari ST voice stays silent outside 1 kHz to 1 MHz).
constexpr long kMinRate = 1000;
constexpr long kMaxRate = 768000;

// Where vimo's own plugins are: <dir of vimo>/../plugins/ZelvarTalker.so.
std::string defaultModulePath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "plugins/ZelvarTalker.so";
    std::string exe(self, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    const std::string bin = slash == std::string::npos ? "." : exe.substr(0, slash);
    return bin + "/../plugins/ZelvarTalker.so";
}

const OptionSpec kOptions[] = {
    {"--file", "F", "speak the lines of text file F (after the lines given)"},
    {"--voice", "V", "the Talker's voice (default Gravel)"},
    {"--voice-path", "P", "where the voice finds its files"},
    {"--module", "M", "the Talker module (default: vimo's own plugins/ZelvarTalker.so)"},
    {"--out", "W", "the WAV file to write (default speak.wav)"},
    {"--key", "K", "the note each line is played on, 24 to 127 (default 48)"},
    {"--rate", "R", "sample rate in Hz, 1000 to 768000 (default 48000)"},
    {"--block", "N", "frames per processing block, 1 to 4096 (default 256)"},
    {nullptr, nullptr, nullptr},
};

bool parseOptions(const std::vector<std::string>& args, SpeakOptions& o, std::string& error) {
    ParsedArgs p;
    if (!parseArgs(args, kOptions, p, error))
        return false;
    o.lines = p.positional;
    o.file = p.text("--file");
    o.voice = p.text("--voice", o.voice);
    o.voicePath = p.text("--voice-path");
    o.module = p.text("--module");
    o.out = p.text("--out", o.out);
    long n = 0;
    if (p.has("--key")) {
        if (!parseWholeOption("--key", p.text("--key"), 24, 127, n, error))
            return false;
        o.key = static_cast<int>(n);
    }
    if (p.has("--rate")) {
        if (!parseWholeOption("--rate", p.text("--rate"), kMinRate, kMaxRate, n, error))
            return false;
        o.rate = n;
    }
    if (p.has("--block")) {
        if (!parseWholeOption("--block", p.text("--block"), 1, 4096, n, error))
            return false;
        o.block = static_cast<int>(n);
    }
    return true;
}

// Lines with something to say, ended as the Talker ends them: by LF, CR or CR LF. The Talker
// skips empty lines, so each of these takes one note.
size_t countSpokenLines(const std::string& text) {
    size_t spoken = 0, length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++length;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        spoken += length > 0;
        length = 0;
    }
    return spoken + (length > 0);
}

// Collects the output, holding back silence so that long pauses shrink to kKeptSilence.
class Recording {
public:
    explicit Recording(long rate)
        : keep_(static_cast<size_t>(kKeptSilence * static_cast<double>(rate))) {}
    void add(const float* s, int n) {
        for (int i = 0; i < n; ++i) {
            if (s[i] == 0.0f) {
                ++zeros_;
                continue;
            }
            flushZeros();
            samples_.push_back(s[i]);
        }
    }
    // The end of a line: its silence is kept up to the limit.
    void endLine() { flushZeros(); }
    const std::vector<float>& samples() const { return samples_; }

private:
    void flushZeros() {
        samples_.insert(samples_.end(), zeros_ < keep_ ? zeros_ : keep_, 0.0f);
        zeros_ = 0;
    }
    size_t keep_;
    size_t zeros_ = 0;
    std::vector<float> samples_;
};

bool writeWav(const std::string& path, const std::vector<float>& samples, long rate,
              std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Full scale is not clipped in the 16-bit file.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const sf_count_t written = n ? sf_writef_float(f, samples.data(), n) : 0;
    const int closed = sf_close(f);
    if (written != n || closed != 0) {
        error = "writing " + path + " failed";
        return false;
    }
    return true;
}

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    SpeakOptions o;
    std::string error;
    if (!parseOptions(args, o, error))
        return ctx.fail(error);
    if (!o.file.empty()) {
        std::ifstream in(o.file, std::ios::binary);
        if (!in)
            return ctx.fail("cannot read " + o.file);
        std::ostringstream all;
        all << in.rdbuf();
        o.lines.push_back(all.str());
    }
    std::string text;
    for (const std::string& l : o.lines)
        text += l + "\n";
    const size_t spoken = countSpokenLines(text); // one note each
    if (spoken == 0)
        return ctx.fail("nothing to speak: give text lines or --file");
    if (spoken > blocks::LyrebindPData::kMaxLines)
        return ctx.fail("at most 128 lines can be spoken");

    if (o.module.empty())
        o.module = defaultModulePath();
    std::unique_ptr<PluginModule> module = PluginModule::load(o.module, error);
    if (!module)
        return ctx.fail(error);
    EngineHost host;
    BlockStore store; // the engine's blocks outlive the instance, which marks its text kept
    std::unique_ptr<PluginInstance> talker = PluginInstance::create(*module, host, error);
    if (!talker)
        return ctx.fail(error);
    const std::string init = o.voice + "|" + o.voicePath;
    const int32_t status = talker->initialize(init.c_str());
    if (status != 1) {
        return ctx.fail("voice \"" + o.voice + "\" did not initialise (status " +
                        std::to_string(status) + ")");
    }
    if (!talker->setDSPInfo(sdk::DSPInfo::make(static_cast<double>(o.rate), o.block), error) ||
        !talker->linkBlocks(store, error) ||
        !store.editText(blocks::kLyricTextBlock, text, error) || !talker->start(error)) {
        return ctx.fail(error);
    }

    Recording rec(o.rate);
    const double rate = static_cast<double>(o.rate);
    const sdk::SyncInfo sync;
    const sdk::HDMIDIEvent noteOn(sdk::kNoteOn, o.key, 0.8f, 0),
        noteOff(sdk::kNoteOff, o.key, 0.0f, 0);
    auto play = [&](const sdk::HDMIDIEvent* e) {
        if (!talker->process(o.block, e, e ? 1 : 0, sync))
            return false;
        rec.add(talker->audioChannel(0), o.block);
        return true;
    };
    for (size_t line = 0; line < spoken; ++line) {
        if (!play(&noteOn))
            return ctx.fail("the Talker did not take a block");
        bool heard = false;
        double zeros = 0, elapsed = 0;
        const double blockSeconds = o.block / rate;
        while (elapsed < kLineLimit) {
            const float* s = talker->audioChannel(0);
            bool sound = false;
            for (int i = 0; i < o.block && !sound; ++i)
                sound = s[i] != 0.0f;
            heard = heard || sound;
            zeros = sound ? 0 : zeros + blockSeconds;
            if ((heard && zeros >= kLineEndSilence) || (!heard && elapsed >= kSilentLineLimit))
                break;
            if (!play(nullptr))
                return ctx.fail("the Talker did not take a block");
            elapsed += blockSeconds;
        }
        if (!play(&noteOff))
            return ctx.fail("the Talker did not take a block");
        rec.endLine();
    }
    talker->stop();

    if (!writeWav(o.out, rec.samples(), o.rate, error))
        return ctx.fail(error);
    const double seconds = static_cast<double>(rec.samples().size()) / rate;
    ctx.out << "wrote " << o.out << ": " << spoken << (spoken == 1 ? " line, " : " lines, ")
            << rec.samples().size() << " frames (" << std::round(seconds * 100.0) / 100.0
            << " s) at " << o.rate << " Hz\n";
    return 0;
}

} // namespace

extern const Command speakCommand = {"speak", "[OPTIONS] [LINE...]",
                                     "speak text lines with the Talker into a WAV file", &run,
                                     kOptions};

} // namespace zelvar::engine
