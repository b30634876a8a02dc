// vimo lyrebind MODULE DICTIONARY LYRICS NOTES [options]: runs a lyric sequencer module over a
// lyric text and a note script and prints the phoneme table, the phonetic text and the events it
// emits. The note script is read as platform/engine/note_script.h describes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "base/whole_file.h"
#include "phonetics/cmu_dict_reader.h"
#include "phonetics/dict_reader.h"
#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/command_files.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/note_script.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "platform/engine/script_feed.h"
#include "sdk/custom_data.h"
#include "sdk/events.h"

namespace zelvar::engine {

namespace {

using VIMOPluginSDK::DSPInfo;
using VIMOPluginSDK::HDMIDIEvent;
using VIMOPluginSDK::SyncInfo;
using namespace Vimo::effect_plugin;

// Prints one row per lyric line that has records; first and end bound a half-open range, so equal
// bounds mean an empty line. A bar marks each change of syllable: records with syllables 0, 0, 1
// come out as "a b | c". A nonzero subtype follows the code after '*', a nonzero accent after '$'.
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

// The numbers are MIDI status bytes with the channel bits zero, so 144 is 0x90. Other values get
// the plain word "status".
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

// Options, lyrics and note script are all read and checked before the module is loaded, so a
// mistake in them is reported without running any plugin code. After that come initialise, set up,
// start, put in the lyrics, and process block by block.
int run(const std::vector<std::string>& args, CommandContext& ctx) {
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, kOptions, parsed, error))
        return ctx.fail("lyrebind: " + error);
    const std::vector<std::string>& paths = parsed.positional;
    const bool keyMapped = parsed.has("--key-mapped"), all = parsed.has("--all");
    double rate = 44100.0;
    long block = 256;
    // The lower bound of 1 on both matters later: the rate divides frame numbers, and the block
    // size advances the processing loop, which would never end with 0.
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
    // Checked before the text is shortened, so the offset counts from the start of the file as
    // read.
    if (lyrics.find('\0') != std::string::npos) {
        return ctx.fail("lyrics " + paths[2] + " are not text: a NUL byte at offset " +
                        std::to_string(lyrics.find('\0')));
    }
    if (cut) {
        // Whole lines only: the block ends after the last line that fits.
        const size_t end = lyrics.find_last_of("\r\n");
        // The line ending itself is kept: "la la\nlo" becomes "la la\n". A first line too long for
        // the block leaves no text at all.
        lyrics.resize(end == std::string::npos ? 0 : end + 1);
        ctx.err << "vimo: warning: " << paths[2] << " goes on past the "
                << LyrebindTData::kTextSize - 1
                << " bytes the lyric block holds; only the lines before that are used\n";
    }
    if (!readInput(paths[3], kMaxNoteScriptBytes, notes, cut, error))
        return ctx.fail("cannot read note script " + error);
    // Unlike the lyrics, a note script that is too long is refused outright: its tail holds timed
    // entries, and dropping them would change what is played.
    if (cut) {
        return ctx.fail("note script " + paths[3] + " is larger than " +
                        std::to_string(kMaxNoteScriptBytes) + " bytes");
    }
    std::vector<TimedEntry> script;
    std::istringstream noteStream(notes);
    if (!parseNoteScript(noteStream, rate, script, error))
        return ctx.fail(error);

    std::unique_ptr<PluginModule> module = PluginModule::load(paths[0], error);
    if (!module)
        return ctx.fail(error);
    // The module, host and blocks are declared before the plugin, so they are destroyed after it.
    // Keep that order, as the instance is created from the first two and linked to the third.
    EngineHost host;
    BlockStore blocks;
    std::unique_ptr<PluginInstance> plugin = PluginInstance::create(*module, host, error);
    if (!plugin)
        return ctx.fail(error);
    // The mode travels in the initialisation string behind the dictionary path: "words.dict"
    // becomes "words.dict|1".
    const std::string init = paths[1] + (keyMapped ? "|1" : "");
    const int32_t status = plugin->initialize(init.c_str());
    // Only status 1 counts as success. The dictionary is examined afterwards just to explain the
    // failure, with a general reason when no problem is found in it.
    if (status != 1) {
        std::string why = dictionaryProblem(paths[1]);
        if (why.empty())
            why = "not a dictionary the module reads";
        return ctx.fail("module " + paths[0] + " did not initialise (status " +
                        std::to_string(status) + "): dictionary " + paths[1] + ": " + why);
    }
    ctx.out << "init: " << status << '\n';
    // The chain stops at the first step that fails, so error holds that step's message and later
    // steps are not tried.
    if (!plugin->setDSPInfo(DSPInfo::make(rate, blockFrames), error) ||
        !plugin->linkBlocks(blocks, error) || !plugin->start(error)) {
        return ctx.fail(error);
    }
    if (!blocks.editText(kLyricTextBlock, lyrics, error))
        return ctx.fail(error);

    // Each entry is given one second after it. At rate 44100 an entry at frame 88200 moves the end
    // to 88200 + 44100 = 132300. An explicit end entry at frame 100000 sets the end to exactly
    // 100000, even below the first second, and whatever follows it is ignored.
    long endFrame = static_cast<long>(rate); // an empty script still converts and runs a second
    for (const TimedEntry& e : script) {
        endFrame = std::max(endFrame,
                            e.frame + (e.kind == TimedEntry::kEnd ? 0 : static_cast<long>(rate)));
        if (e.kind == TimedEntry::kEnd) {
            endFrame = e.frame;
            break;
        }
    }

    // Entries at or after the end are not played.
    while (!script.empty() && script.back().frame >= endFrame)
        script.pop_back();

    // Lyric position, level and pitch are printed when they change; everything else as it comes.
    std::map<int, float> lastValue;
    // Created only after the trimming above, so it is handed just the entries that are to be
    // played.
    ScriptFeed feed(script, blocks);
    SyncInfo sync;
    std::vector<HDMIDIEvent> events;
    bool printedText = false;
    // Events a full block could not take are played in the blocks after it, past the end if
    // need be.
    for (long start = 0; start < endFrame || !feed.done(); start += blockFrames) {
        events.clear();
        if (!feed.take(start, blockFrames, events, error))
            return ctx.fail(error);
        plugin->process(blockFrames, events.data(), events.size(), sync);
        // Looked at after process, so the table printed is the one the module left in this block.
        // The texts are printed once on the first block in any case, then again at each reload.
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
            // Controllers 64 and 1200 to 1217 count as the continuous stream. Without --all, just
            // 1200, 1201 and 1203 of them are printed, and those only on a change; --all skips
            // this filter.
            const bool stream =
                e.status == 176 && (e.number == 64 || (e.number >= 1200 && e.number <= 1217));
            if (stream && !all) {
                const bool shown = e.number == 1203 || e.number == 1200 || e.number == 1201;
                auto it = lastValue.find(e.number);
                // Level and pitch glide in small steps: only steps of 0.05 and more are shown.
                const float step = e.number == 1203 ? 0.0f : 0.05f;
                if (!shown || (it != lastValue.end() && std::fabs(it->second - e.value) <= step))
                    continue;
                // Stored only for printed values, so a slow glide adds up: after 0.50, a 0.54 is
                // dropped, and 0.56 is shown because it is compared with 0.50.
                lastValue[e.number] = e.value;
            }
            // Offsets count from the block's start: offset 10 in the block at 512 is frame 522,
            // printed as 0.0118 s at 44100. The precision of 4 stays in force after defaultfloat,
            // so values show four significant digits.
            const long frame = start + e.offset;
            ctx.out << std::fixed << std::setprecision(4) << frame / rate << " s  "
                    << statusName(e.status) << ' ' << e.number << ' ' << std::defaultfloat
                    << e.value << '\n';
        }
    }
    // Events delivered late are reported on the error stream and leave the exit status at 0.
    if (const std::string carried = carriedEventsReport(feed, rate); !carried.empty())
        ctx.err << "vimo: " << carried << '\n';
    return 0;
}

} // namespace

extern const Command lyrebindCommand = {"lyrebind", "MODULE DICT LYRICS NOTES",
                                        "run a lyric sequencer over lyrics and a note script", &run,
                                        kOptions};

} // namespace zelvar::engine
