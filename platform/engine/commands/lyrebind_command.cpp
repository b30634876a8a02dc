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
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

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

bool parseScript(std::istream& in, double rate, std::vector<ScriptEntry>& entries,
                 std::string& error) {
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        double seconds;
        std::string what;
        if (!(words >> seconds)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            error = "note script line " + std::to_string(lineNo) + ": no time";
            return false;
        }
        if (!(words >> what) || !std::isfinite(seconds) || seconds < 0 || seconds > 3600) {
            error = "note script line " + std::to_string(lineNo) +
                    ": needs a time of 0 to 3600 s and an event";
            return false;
        }
        ScriptEntry e;
        e.frame = std::lround(seconds * rate);
        auto bad = [&](const char* why) {
            error = "note script line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (what == "on" || what == "off" || what == "cc" || what == "program") {
            int number;
            if (!(words >> number))
                return bad("needs a number");
            float value = what == "on" ? 1.0f : 0.0f;
            if ((what == "cc" || what == "on") && !(words >> value)) {
                if (what == "cc")
                    return bad("a controller needs a value");
                value = 1.0f;
            }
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
            if (!(words >> e.line))
                return bad("needs a line number");
            e.kind = ScriptEntry::kLine;
        } else if (what == "end") {
            e.kind = ScriptEntry::kEnd;
        } else {
            return bad(("unknown event \"" + what + "\"").c_str());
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

    std::ifstream lyricFile(paths[2], std::ios::binary);
    if (!lyricFile)
        return ctx.fail("cannot read lyrics " + paths[2]);
    const std::string lyrics((std::istreambuf_iterator<char>(lyricFile)),
                             std::istreambuf_iterator<char>());
    std::ifstream noteFile(paths[3]);
    if (!noteFile)
        return ctx.fail("cannot read note script " + paths[3]);
    std::vector<ScriptEntry> script;
    if (!parseScript(noteFile, rate, script, error))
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
