// vimo speak [OPTIONS] [LINE...]: loads the Talker, hands it text lines through the lyric block,
// plays one note per line and streams what it says to a WAV file with libsndfile. With the MIDI
// talker (any voice keyword but Gravel and Amber) the Talker's note and controller stream drives
// a singer module, whose voice is what the file holds.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/whole_file.h"
#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/command_files.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/commands/speech_lines.h"
#include "platform/engine/commands/wav_writer.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "platform/engine/voice_router.h"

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
    std::string singer;      // the MIDI talker's singer module
    std::string singerVoice; // and its voice database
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
// The most text read from --file: about a day of speech. More is said to be cut, not read.
constexpr size_t kMaxInputBytes = 1 << 20;
// The MIDI talker holds a line's last syllable once it has said it: a position that stands this
// long ends the line.
constexpr double kPositionStill = 0.5;

const OptionSpec kOptions[] = {
    {"--file", "F", "speak the lines of text file F (- for standard input) after the lines given"},
    {"--voice", "V",
     "the Talker's voice (default Gravel); any word but Gravel and Amber is the MIDI talker, "
     "which speaks through a singer"},
    {"--voice-path", "P",
     "where the voice finds its files; for the MIDI talker its pronouncing dictionary (by "
     "extension: .dictfr French, .da Japanese, any other English)"},
    {"--module", "M", "the Talker module (default: vimo's own plugins/ZelvarTalker.so)"},
    {"--singer", "M",
     "the MIDI talker's singer module (default: plugins/Cantovox2.so beside bin/)"},
    {"--singer-voice", "F",
     "the singer's voice database (default: data/voice/voice_db.qvrfmt beside bin/)"},
    {"--out", "W", "the WAV file to write (default speak.wav)"},
    {"--key", "K", "the note each line is played on, 24 to 127 (default 48)"},
    {"--rate", "R", "sample rate in Hz, 1000 to 768000 (default 48000)"},
    {"--block", "N", "frames per processing block, 1 to 4096 (default 256)"},
    {nullptr, nullptr, nullptr},
};

// The voices the Talker knows, for the message when one does not start.
constexpr const char* kVoices =
    "the voices built here are Gravel (the Atari ST voice) and the MIDI talker (any other word; "
    "status 11: its dictionary --voice-path does not open) and Amber (the MacinTalk voice)";

bool isMidiTalker(const std::string& voice) {
    return voice != "Gravel" && voice != "Amber";
}

bool parseOptions(const std::vector<std::string>& args, SpeakOptions& o, std::string& error) {
    ParsedArgs p;
    if (!parseArgs(args, kOptions, p, error))
        return false;
    o.lines = p.positional;
    o.file = p.text("--file");
    o.voice = p.text("--voice", o.voice);
    o.voicePath = p.text("--voice-path");
    o.module = p.text("--module");
    o.singer = p.text("--singer");
    o.singerVoice = p.text("--singer-voice");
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

// Reads --file: a regular file or a device such as /dev/stdin, never a FIFO that could wait for
// ever; no more than kMaxInputBytes, and a warning when there was more.
bool readTextFile(const std::string& path, std::string& text, CommandContext& ctx,
                  std::string& error) {
    std::string why;
    // "-" is standard input, whatever it is: the user has connected it.
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : openInputFile(path, why, true);
    if (fd < 0) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    bool cut = false;
    const bool read = readAtMost(fd, kMaxInputBytes, text, cut);
    if (!standardInput)
        ::close(fd);
    if (!read) {
        error = "cannot read " + path;
        return false;
    }
    if (cut) {
        ctx.err << "vimo: warning: " << path << " goes on past " << kMaxInputBytes
                << " bytes; only those are spoken\n";
    }
    return true;
}

// Groups of lines that each fit the lyric block at once: at most 128 lines and the block's bytes.
std::vector<std::string> lineBatches(const std::vector<std::string>& lines) {
    std::vector<std::string> batches;
    std::string text;
    int count = 0;
    for (const std::string& line : lines) {
        if (count == blocks::LyrebindPData::kMaxLines ||
            text.size() + line.size() + 1 > blocks::LyrebindTData::kTextSize - 1) {
            batches.push_back(text);
            text.clear();
            count = 0;
        }
        text += line;
        text += '\n';
        ++count;
    }
    if (count > 0)
        batches.push_back(text);
    return batches;
}

// Streams the output to a WAV file block by block, holding back silence so that long pauses
// shrink to kKeptSilence. The writer works on a file of its own beside the target and renames it
// at the end, so a failed or interrupted run leaves any earlier file at the target as it was.
class WavStream {
public:
    explicit WavStream(long rate)
        : keep_(static_cast<size_t>(kKeptSilence * static_cast<double>(rate))),
          zeros_(keep_ > 4096 ? 4096 : (keep_ > 0 ? keep_ : 1), 0.0f) {}

    bool open(const std::string& path, long rate, std::string& error) {
        return writer_.open(path, rate, 1, error);
    }

    // Adds a block; true when it held sound. Runs of sound go to the writer straight from the
    // block.
    bool add(const float* s, int n) {
        bool sound = false;
        int i = 0;
        while (i < n) {
            const int start = i;
            while (i < n && s[i] == 0.0f)
                ++i;
            zeroRun_ += static_cast<size_t>(i - start);
            if (i == n)
                break;
            sound = true;
            flushZeros();
            const int from = i;
            while (i < n && s[i] != 0.0f)
                ++i;
            put(s + from, static_cast<size_t>(i - from));
        }
        return sound;
    }
    // The end of a line: its silence is kept up to the limit.
    void endLine() { flushZeros(); }

    bool finish(std::string& error) { return writer_.finish(error); }
    bool ok() const { return writer_.ok(); }
    std::string clipReport() const { return writer_.clipReport(); }
    size_t frames() const { return frames_; }
    bool toStandardOutput() const { return writer_.toStandardOutput(); }

private:
    void put(const float* s, size_t n) {
        writer_.write(s, n);
        frames_ += n;
    }
    void flushZeros() {
        size_t n = zeroRun_ < keep_ ? zeroRun_ : keep_;
        zeroRun_ = 0;
        while (n > 0) {
            const size_t part = n < zeros_.size() ? n : zeros_.size();
            put(zeros_.data(), part);
            n -= part;
        }
    }

    size_t keep_;
    std::vector<float> zeros_;
    size_t zeroRun_ = 0;
    size_t frames_ = 0;
    WavWriter writer_;
};

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    SpeakOptions o;
    std::string error;
    if (!parseOptions(args, o, error))
        return ctx.fail(error);
    std::string text;
    for (const std::string& l : o.lines)
        text += l + "\n";
    if (!o.file.empty()) {
        std::string fileText;
        if (!readTextFile(o.file, fileText, ctx, error))
            return ctx.fail(error);
        const size_t nul = fileText.find('\0');
        if (nul != std::string::npos) {
            return ctx.fail(o.file + " is not text: it holds a NUL byte at offset " +
                            std::to_string(nul));
        }
        text += fileText;
    }
    if (text.find('\0') != std::string::npos)
        return ctx.fail("a line to speak holds a NUL byte");
    std::vector<std::string> notes;
    const std::vector<std::string> lines = speechLines(text, kSpeechLineBudget, notes);
    for (const std::string& note : notes)
        ctx.err << "vimo: warning: " << note << '\n';
    if (lines.empty())
        return ctx.fail("nothing to speak: give text lines or --file");

    if (o.module.empty())
        o.module = besideBin("plugins/ZelvarTalker.so");
    const bool midi = isMidiTalker(o.voice);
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
                        std::to_string(status) + "): " + kVoices);
    }
    const std::vector<std::string> batches = lineBatches(lines);
    if (!talker->setDSPInfo(sdk::DSPInfo::make(static_cast<double>(o.rate), o.block), error) ||
        !talker->linkBlocks(store, error) ||
        !store.editText(blocks::kLyricTextBlock, batches[0], error) || !talker->start(error)) {
        return ctx.fail(error);
    }
    // The MIDI talker's singer: the engine turns the Talker's note 60 and controllers into its
    // voice, as it does for the lyric sequencer.
    std::unique_ptr<PluginModule> singerModule;
    std::unique_ptr<PluginInstance> singer;
    std::unique_ptr<VoiceRouter> router;
    std::vector<float> sung;
    if (midi) {
        const std::string singerPath =
            o.singer.empty() ? besideBin("plugins/Cantovox2.so") : o.singer;
        const std::string voicePath =
            o.singerVoice.empty() ? besideBin("data/voice/voice_db.qvrfmt") : o.singerVoice;
        singerModule = PluginModule::load(singerPath, error);
        if (!singerModule)
            return ctx.fail(error);
        if (singerModule->info().kind != sdk::kSourcePlugin)
            return ctx.fail(singerPath + " is not a singer (a source plugin)");
        singer = PluginInstance::create(*singerModule, host, error);
        if (!singer)
            return ctx.fail(error);
        const int32_t singerStatus = singer->initialize(voicePath.c_str());
        if (singerStatus != 1) {
            return ctx.fail("the singer did not take the voice " + voicePath + " (status " +
                            std::to_string(singerStatus) +
                            "; vimo compile FOLDER or generated_voice FILE makes one)");
        }
        router = std::make_unique<VoiceRouter>(*singer, static_cast<double>(o.rate), o.block,
                                               store.table());
        sung.assign(static_cast<size_t>(o.block), 0.0f);
    }
    WavStream wav(o.rate);
    if (!wav.open(o.out, o.rate, error))
        return ctx.fail(error);

    const double rate = static_cast<double>(o.rate);
    const sdk::SyncInfo sync;
    // A new batch of lines starts again at line 0: a program change selects it for the next note.
    const sdk::HDMIDIEvent firstLine(sdk::kProgramChange, 0, 0.0f, 0);
    const sdk::HDMIDIEvent noteOn(sdk::kNoteOn, o.key, 0.8f, 0),
        noteOff(sdk::kNoteOff, o.key, 0.0f, 0);
    bool sound = false;
    // The MIDI talker's lyric position in the last block, and whether the block moved it.
    float position = -1.0f;
    bool moved = false;
    // A write that failed ends the run; finish says why.
    auto wavStillFits = [&] { return wav.ok() || (wav.finish(error), false); };
    auto play = [&](const sdk::HDMIDIEvent* e, size_t n) {
        if (!talker->process(o.block, e, n, sync))
            return false;
        if (!router) {
            sound = wav.add(talker->audioChannel(0), o.block);
            return wavStillFits();
        }
        const sdk::HDMIDIEvents& stream = talker->output();
        moved = false;
        for (uint64_t i = 0; i < stream.size(); ++i) {
            const sdk::HDMIDIEvent& ev = stream.events[i];
            if (ev.status == sdk::kController && ev.number == VoiceRouter::kLyricController &&
                ev.value != position) {
                position = ev.value;
                moved = true;
            }
        }
        if (!router->renderBlock(stream, o.block, sung.data(), error))
            return false;
        sound = wav.add(sung.data(), o.block);
        return wavStillFits();
    };
    // Progress for a person watching: one line on the terminal, rewritten.
    const bool showProgress = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO) != 0;
    size_t done = 0;
    for (size_t b = 0; b < batches.size(); ++b) {
        if (b > 0 && !store.editText(blocks::kLyricTextBlock, batches[b], error))
            return ctx.fail(error);
        const size_t count = b + 1 < batches.size()
                                 ? static_cast<size_t>(blocks::LyrebindPData::kMaxLines)
                                 : lines.size() - done;
        for (size_t line = 0; line < count; ++line) {
            const sdk::HDMIDIEvent start[2] = {firstLine, noteOn};
            const bool first = b > 0 && line == 0;
            if (!play(first ? start : start + 1, first ? 2 : 1))
                return ctx.fail(error.empty() ? "the Talker did not take a block" : error);
            bool heard = false;
            double zeros = 0, elapsed = 0, still = 0;
            const double blockSeconds = o.block / rate;
            while (elapsed < kLineLimit) {
                heard = heard || sound;
                zeros = sound ? 0 : zeros + blockSeconds;
                still = moved ? 0 : still + blockSeconds;
                if (router ? still >= kPositionStill
                           : ((heard && zeros >= kLineEndSilence) ||
                              (!heard && elapsed >= kSilentLineLimit)))
                    break;
                if (!play(nullptr, 0))
                    return ctx.fail(error.empty() ? "the Talker did not take a block" : error);
                elapsed += blockSeconds;
            }
            if (!play(&noteOff, 1))
                return ctx.fail(error.empty() ? "the Talker did not take a block" : error);
            // The singer's voice ends with the Talker's note-off, a few milliseconds on.
            for (int b = 0; router && router->voiceActive() && b * o.block < o.rate; ++b) {
                if (!play(nullptr, 0))
                    return ctx.fail(error.empty() ? "the Talker did not take a block" : error);
            }
            wav.endLine();
            ++done;
            if (showProgress)
                ctx.err << "\rvimo: spoken " << done << " of " << lines.size() << " lines"
                        << std::flush;
        }
    }
    if (showProgress)
        ctx.err << '\n';
    talker->stop();

    if (!wav.finish(error))
        return ctx.fail(error);
    if (!wav.clipReport().empty())
        ctx.err << "vimo: warning: " << wav.clipReport() << '\n';
    const size_t spoken = lines.size();
    const double seconds = static_cast<double>(wav.frames()) / rate;
    // Not into the WAV stream when the WAV goes to standard output.
    std::ostream& summary = wav.toStandardOutput() ? ctx.err : ctx.out;
    summary << "wrote " << o.out << ": " << spoken << (spoken == 1 ? " line, " : " lines, ")
            << wav.frames() << " frames (" << std::round(seconds * 100.0) / 100.0 << " s) at "
            << o.rate << " Hz\n";
    return 0;
}

} // namespace

extern const Command speakCommand = {"speak", "[OPTIONS] [LINE...]",
                                     "speak text lines with the Talker into a WAV file", &run,
                                     kOptions};

} // namespace zelvar::engine
