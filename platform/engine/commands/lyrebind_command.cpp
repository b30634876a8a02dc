// vimo lyrebind MODULE DICTIONARY LYRICS NOTES [options]: runs a lyric sequencer module over a
// lyric text and a note script and prints the phoneme table, the phonetic text and the events it
// emits.
//
// Note script: one event per line, "#" starts a comment; times in seconds from the start:
//   0.0  on 60 [velocity]     note-on (velocity 0 to 1, default 1)
//   0.5  off 60               note-off
//   0.5  cc 64 1              controller (value 0 to 1; numbers above 127 allowed)
//   1.0  program 3            program change
//   2.0  phonetic h@ loU      the editor replaces the phonetic text (\n for a line break)
//   2.0  lyric hello world    the editor replaces the lyric text (\n for a line break)
//   3.0  line 2               the editor asks for line 2 (bit 1)
//   4.0  end                  run until here (default: one second after the last event)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "base/whole_file.h"
#include "phonetics/cmu_dict_reader.h"
#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "sdk/custom_data.h"
#include "sdk/events.h"

namespace zelvar::engine {

namespace {

using VIMOPluginSDK::DSPInfo;
using VIMOPluginSDK::HDMIDIEvent;
using VIMOPluginSDK::SyncInfo;
using namespace Vimo::effect_plugin;

struct ScriptEntry {
    long frame = 0;
    enum Kind { kEvent, kPhonetic, kLyric, kLine, kEnd } kind = kEvent;
    HDMIDIEvent event;
    std::string text;
    int line = 0;
};

std::string unescapeLines(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A whole token as a decimal number: "0x10", "1.5abc" and "" are not numbers.
bool decimal(const std::string& token, double& value) {
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    return !token.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool wholeNumber(const std::string& token, int& value) {
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return !token.empty() && ec == std::errc() && ptr == end;
}

std::string notWhole(double v) {
    std::ostringstream m;
    m << '"' << v << "\" is not a whole number";
    return m.str();
}

bool parseScript(const std::string& text, double rate, std::vector<ScriptEntry>& entries,
                 std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        auto bad = [&](const std::string& why) {
            error = "note script line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        std::string timeWord, what;
        if (!(words >> timeWord))
            continue; // blank or a comment
        double seconds = 0;
        if (!decimal(timeWord, seconds))
            return bad("no time (\"" + timeWord + "\" is not a number of seconds)");
        if (!(words >> what) || seconds < 0 || seconds > 3600)
            return bad("needs a time of 0 to 3600 s and an event");
        ScriptEntry e;
        e.frame = std::lround(seconds * rate);
        // The numbers an event takes; anything left over on the line is an error too.
        auto numbers = [&](size_t least, size_t most, std::vector<double>& values) {
            std::string token;
            while (words >> token) {
                double v = 0;
                if (values.size() == most)
                    return bad("unexpected \"" + token + "\" after the event");
                if (!decimal(token, v))
                    return bad("\"" + token + "\" is not a number");
                values.push_back(v);
            }
            if (values.size() < least)
                return bad(what == "cc" && values.size() == 1 ? "a controller needs a value"
                                                              : "needs a number");
            return true;
        };
        if (what == "on" || what == "off" || what == "cc" || what == "program") {
            std::vector<double> values;
            const size_t least = what == "cc" ? 2 : 1;
            const size_t most = what == "cc" || what == "on" ? 2 : 1;
            if (!numbers(least, most, values))
                return false;
            if (values[0] != std::floor(values[0]) || std::fabs(values[0]) > 1e9)
                return bad(notWhole(values[0]));
            const int number = static_cast<int>(values[0]);
            const float value = values.size() > 1 ? static_cast<float>(values[1])
                                : what == "on"    ? 1.0f
                                                  : 0.0f;
            const int32_t status = what == "on"    ? 144
                                   : what == "off" ? 128
                                   : what == "cc"  ? 176
                                                   : 192;
            e.event = HDMIDIEvent(status, number, value, 0);
        } else if (what == "phonetic" || what == "lyric") {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            e.kind = what == "phonetic" ? ScriptEntry::kPhonetic : ScriptEntry::kLyric;
            e.text = unescapeLines(rest);
        } else if (what == "line") {
            std::string token, extra;
            if (!(words >> token) || !wholeNumber(token, e.line))
                return bad("needs a line number");
            if (words >> extra)
                return bad("unexpected \"" + extra + "\" after the event");
            e.kind = ScriptEntry::kLine;
        } else if (what == "end") {
            std::string extra;
            if (words >> extra)
                return bad("unexpected \"" + extra + "\" after the event");
            e.kind = ScriptEntry::kEnd;
        } else {
            return bad("unknown event \"" + what + "\"");
        }
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScriptEntry& a, const ScriptEntry& b) { return a.frame < b.frame; });
    return true;
}

void printTable(std::ostream& out, const LyrebindPData& t) {
    const uint16_t n = t.recordCount();
    out << "phoneme table: " << n << " records\n";
    for (int line = 0; line < LyrebindPData::kMaxLines; ++line) {
        uint16_t first, end;
        t.lineRange(line, first, end);
        if (first == end)
            continue;
        out << "  line " << line << " [" << first << ", " << end << "):";
        int syllable = -1;
        for (uint16_t r = first; r < end; ++r) {
            const Phoneme& p = t.records[r];
            if (p.syllable != syllable) {
                out << (syllable < 0 ? " " : " | ");
                syllable = p.syllable;
            } else {
                out << ' ';
            }
            out << phonemeCodeToString(p.code);
            if (p.subtype)
                out << '*' << int(p.subtype);
            if (p.accent)
                out << '$' << int(p.accent);
        }
        out << '\n';
    }
}

const char* statusName(int32_t s) {
    switch (s) {
    case 144:
        return "note-on";
    case 128:
        return "note-off";
    case 176:
        return "cc";
    case 192:
        return "program";
    default:
        return "status";
    }
}

// A note script larger than this is no script a person wrote.
constexpr size_t kMaxScriptBytes = 16 << 20;

// Reads a file the user names (a device such as /dev/stdin too, never a FIFO that could wait for
// ever), at most limit bytes; cut tells whether there was more. error names the path.
bool readInput(const std::string& path, size_t limit, std::string& text, bool& cut,
               std::string& error) {
    std::string why;
    const int fd = openInputFile(path, why, true);
    if (fd < 0) {
        error = path + ": " + why;
        return false;
    }
    const bool read = readAtMost(fd, limit, text, cut);
    ::close(fd);
    if (!read)
        error = path + ": read error";
    return read;
}

const OptionSpec kOptions[] = {
    {"--rate", "R", "sample rate in Hz, 1 to 1000000 (default 44100)"},
    {"--block", "N", "frames per processing block, 1 to 65536 (default 256)"},
    {"--key-mapped", nullptr, "start the module in key-mapped mode"},
    {"--all", nullptr, "print every controller of the stream, not only changes"},
    {nullptr, nullptr, nullptr},
};

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, kOptions, parsed, error))
        return ctx.fail("lyrebind: " + error);
    const std::vector<std::string>& paths = parsed.positional;
    const bool keyMapped = parsed.has("--key-mapped"), all = parsed.has("--all");
    double rate = 44100.0;
    long block = 256;
    if ((parsed.has("--rate") &&
         !parseNumberOption("--rate", parsed.text("--rate"), 1, 1e6, rate, error)) ||
        (parsed.has("--block") &&
         !parseWholeOption("--block", parsed.text("--block"), 1, PluginInstance::kMaxBlockFrames,
                           block, error))) {
        return ctx.fail("lyrebind: " + error);
    }
    const int blockFrames = static_cast<int>(block);
    if (paths.size() != 4)
        return ctx.fail("lyrebind takes MODULE DICTIONARY LYRICS NOTES");

    std::string lyrics, notes;
    bool cut = false;
    if (!readInput(paths[2], LyrebindTData::kTextSize - 1, lyrics, cut, error))
        return ctx.fail("cannot read lyrics " + error);
    if (lyrics.find('\0') != std::string::npos) {
        return ctx.fail("lyrics " + paths[2] + " are not text: a NUL byte at offset " +
                        std::to_string(lyrics.find('\0')));
    }
    if (cut) {
        // Whole lines only: the block ends after the last line that fits.
        const size_t end = lyrics.find_last_of("\r\n");
        lyrics.resize(end == std::string::npos ? 0 : end + 1);
        ctx.err << "vimo: warning: " << paths[2] << " goes on past the "
                << LyrebindTData::kTextSize - 1
                << " bytes the lyric block holds; only the lines before that are used\n";
    }
    if (!readInput(paths[3], kMaxScriptBytes, notes, cut, error))
        return ctx.fail("cannot read note script " + error);
    if (cut) {
        return ctx.fail("note script " + paths[3] + " is larger than " +
                        std::to_string(kMaxScriptBytes) + " bytes");
    }
    std::vector<ScriptEntry> script;
    if (!parseScript(notes, rate, script, error))
        return ctx.fail(error);

    std::unique_ptr<PluginModule> module = PluginModule::load(paths[0], error);
    if (!module)
        return ctx.fail(error);
    EngineHost host;
    BlockStore blocks;
    std::unique_ptr<PluginInstance> plugin = PluginInstance::create(*module, host, error);
    if (!plugin)
        return ctx.fail(error);
    const std::string init = paths[1] + (keyMapped ? "|1" : "");
    const int32_t status = plugin->initialize(init.c_str());
    if (status != 1) {
        std::string why = dictionaryFileProblem(paths[1]);
        if (why.empty())
            why = "not a dictionary the module reads";
        return ctx.fail("module " + paths[0] + " did not initialise (status " +
                        std::to_string(status) + "): dictionary " + paths[1] + ": " + why);
    }
    ctx.out << "init: " << status << '\n';
    if (!plugin->setDSPInfo(DSPInfo::make(rate, blockFrames), error) ||
        !plugin->linkBlocks(blocks, error) || !plugin->start(error)) {
        return ctx.fail(error);
    }
    if (!blocks.editText(kLyricTextBlock, lyrics, error))
        return ctx.fail(error);

    long endFrame = static_cast<long>(rate); // an empty script still converts and runs a second
    for (const ScriptEntry& e : script) {
        endFrame = std::max(endFrame,
                            e.frame + (e.kind == ScriptEntry::kEnd ? 0 : static_cast<long>(rate)));
        if (e.kind == ScriptEntry::kEnd) {
            endFrame = e.frame;
            break;
        }
    }

    // Entries at or after the end are not played.
    while (!script.empty() && script.back().frame >= endFrame)
        script.pop_back();

    // Lyric position, level and pitch are printed when they change; everything else as it comes.
    std::map<int, float> lastValue;
    size_t next = 0;
    SyncInfo sync;
    std::vector<HDMIDIEvent> events;
    bool printedText = false;
    for (long start = 0; start < endFrame; start += blockFrames) {
        events.clear();
        while (next < script.size() && script[next].frame < start + blockFrames) {
            const ScriptEntry& e = script[next++];
            if (e.kind == ScriptEntry::kEvent) {
                HDMIDIEvent ev = e.event;
                ev.offset = static_cast<int32_t>(e.frame - start);
                events.push_back(ev);
            } else if (e.kind == ScriptEntry::kPhonetic || e.kind == ScriptEntry::kLyric) {
                const int32_t type =
                    e.kind == ScriptEntry::kLyric ? kLyricTextBlock : kPhoneticTextBlock;
                if (!blocks.editText(type, e.text, error))
                    return ctx.fail(error);
            } else if (e.kind == ScriptEntry::kLine) {
                if (!blocks.requestLine(kLyricTextBlock, e.line, false, error))
                    return ctx.fail(error);
            }
        }
        plugin->process(blockFrames, events.data(), events.size(), sync);
        if (blocks.takeReload(kLyricTextBlock) || !printedText) {
            printedText = true;
            ctx.out << "lyric text:\n" << blocks.text(kLyricTextBlock)->textView() << "\n";
            printTable(ctx.out, *blocks.table());
            ctx.out << "phonetic text:\n"
                    << blocks.text(kPhoneticTextBlock)->textView() << "\nevents:\n";
        }
        const VIMOPluginSDK::HDMIDIEvents& out = plugin->output();
        for (uint64_t i = 0; i < out.size(); ++i) {
            const HDMIDIEvent& e = out.events[i];
            const bool stream =
                e.status == 176 && (e.number == 64 || (e.number >= 1200 && e.number <= 1217));
            if (stream && !all) {
                const bool shown = e.number == 1203 || e.number == 1200 || e.number == 1201;
                auto it = lastValue.find(e.number);
                // Level and pitch glide in small steps: only steps of 0.05 and more are shown.
                const float step = e.number == 1203 ? 0.0f : 0.05f;
                if (!shown || (it != lastValue.end() && std::fabs(it->second - e.value) <= step))
                    continue;
                lastValue[e.number] = e.value;
            }
            const long frame = start + e.offset;
            ctx.out << std::fixed << std::setprecision(4) << frame / rate << " s  "
                    << statusName(e.status) << ' ' << e.number << ' ' << std::defaultfloat
                    << e.value << '\n';
        }
    }
    return 0;
}

} // namespace

extern const Command lyrebindCommand = {"lyrebind", "MODULE DICT LYRICS NOTES",
                                        "run a lyric sequencer over lyrics and a note script", &run,
                                        kOptions};

} // namespace zelvar::engine
