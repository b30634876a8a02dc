// vimo sing [OPTIONS] LYRICS NOTES: a lyric sequencer sings lyrics to notes through a singer: the
// sequencer turns the notes into its performance stream, the engine turns that into singer voices
// and mixes them, and the result is written to a WAV file with libsndfile.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/whole_file.h"
#include "cantovox/module_info.h"
#include "cantovox/spectral_analysis.h"
#include "cantovox2/module_info.h"
#include "phonetics/dict_reader.h"
#include "platform/engine/block_store.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/commands/command_files.h"
#include "platform/engine/commands/options.h"
#include "platform/engine/commands/unread_lyrics.h"
#include "platform/engine/commands/wav_writer.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/note_script.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"
#include "platform/engine/script_feed.h"
#include "platform/engine/voice_router.h"
#include "sdk/custom_data.h"
#include "singer/spectral_analysis.h"

namespace zelvar::engine {

namespace {

namespace sdk = VIMOPluginSDK;
namespace blocks = Vimo::effect_plugin;

const OptionSpec kOptions[] = {
    {"--voice", "F", "singer voice database (default: data/voice/voice_db.qvrfmt beside bin/)"},
    {"--text", "T", "sing this lyric text; LYRICS is then left out"},
    {"--dict", "F", "pronouncing dictionary (default: data/cmudict.dict beside bin/)"},
    {"--out", "F", "WAV file to write (default: sing.wav)"},
    {"--rate", "R", "sample rate in Hz, 8000 to 192000 (default: 48000)"},
    {"--block", "N", "frames per block, 1 to 4096 (default: 256)"},
    {"--tail", "S", "seconds rendered after the last note event, 0 to 30 (default: 1.5)"},
    {"--sequencer", "F", "lyric sequencer module (default: plugins/Lyrebind.so beside bin/)"},
    {"--singer", "F", "singer module (default: plugins/Cantovox2.so beside bin/)"},
    {"--key-mapped", nullptr, "keys 37 to 72 sing the 36 base phonemes, not the lyrics"},
    {"--quiet", nullptr, "no progress or summary lines"},
    {nullptr, nullptr, nullptr},
};

// Voices still sounding when the notes and the tail are over get at most this long to end.
constexpr double kMaxRingOut = 10.0;
// A singer only says that it refused its voice. When a value that is not a finite number was
// why, the same generation's reader, run here once more, names where it is; "" otherwise.
std::string nonFiniteVoiceValue(const std::string& singerId, const std::string& voice) {
    if (singerId == acme::kCantovoxPluginId) {
        acme::SpectralAnalysis database;
        database.loadSpectrumFile(voice);
        return database.refusedValue;
    }
    if (singerId == acme::kCantovox2PluginId) {
        acme::SpectralAnalysisCv2 database;
        database.loadSpectrumFile(voice);
        return database.refusedValue;
    }
    return {};
}

std::string singerStatusText(int32_t status, const std::string& voice,
                             const std::string& singerId) {
    if (status == 6 || status == 7) {
        const std::string where = nonFiniteVoiceValue(singerId, voice);
        if (!where.empty())
            return voice + ": the voice database is damaged: " + where + " is not a finite number";
    }
    switch (status) {
    case 6:
        return voice + " is not a singer voice database (or holds fewer than two frames)";
    case 7:
        return voice + ": the voice database holds a record the singer refuses";
    case 8:
        return "cannot read " + voice;
    case 9:
        return "the singer needs a newer engine";
    case 11:
        return "no voice database at " + voice + " (vimo compile FOLDER makes one from recordings)";
    default:
        return "the singer refused " + voice + " (status " + std::to_string(status) + ")";
    }
}

bool scriptEditsTexts(const std::vector<TimedEntry>& script) {
    for (const TimedEntry& e : script)
        if (e.kind == TimedEntry::kLyric || e.kind == TimedEntry::kPhonetic)
            return true;
    return false;
}

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, kOptions, parsed, error))
        return ctx.fail("sing: " + error);
    double rateValue = 48000, tail = 1.5;
    long block = 256;
    if ((parsed.has("--rate") &&
         !parseNumberOption("--rate", parsed.text("--rate"), 8000, 192000, rateValue, error)) ||
        (parsed.has("--block") &&
         !parseWholeOption("--block", parsed.text("--block"), 1, 4096, block, error)) ||
        (parsed.has("--tail") &&
         !parseNumberOption("--tail", parsed.text("--tail"), 0, 30, tail, error))) {
        return ctx.fail("sing: " + error);
    }
    const long rate = std::lround(rateValue);
    const int blockFrames = static_cast<int>(block);
    const bool quiet = parsed.has("--quiet");
    const std::vector<std::string>& positional = parsed.positional;
    const bool inlineText = parsed.has("--text");
    if (positional.size() != (inlineText ? 1u : 2u))
        return ctx.fail(inlineText ? "sing takes NOTES when the lyrics come with --text"
                                   : "sing takes LYRICS NOTES (vimo sing --help)");
    std::string lyrics = parsed.text("--text");
    bool cut = false;
    if (!inlineText &&
        !readInput(positional[0], blocks::LyrebindTData::kTextSize - 1, lyrics, cut, error))
        return ctx.fail("sing: cannot read lyrics " + error);
    if (lyrics.find('\0') != std::string::npos)
        return ctx.fail("sing: the lyrics are not text: a NUL byte at offset " +
                        std::to_string(lyrics.find('\0')));
    if (cut || lyrics.size() >= blocks::LyrebindTData::kTextSize)
        return ctx.fail("sing: the lyrics are longer than the " +
                        std::to_string(blocks::LyrebindTData::kTextSize - 1) +
                        " bytes the lyric block holds");

    // Notes: a Standard MIDI file or a note script.
    const std::string& notesPath = positional.back();
    std::vector<TimedEntry> script;
    if (looksLikeMidiFile(notesPath)) {
        if (!readMidiFile(notesPath, static_cast<double>(rate), script, error))
            return ctx.fail("sing: " + error);
    } else {
        std::string notes;
        if (!readInput(notesPath, kMaxNoteScriptBytes, notes, cut, error))
            return ctx.fail("sing: cannot read notes " + error);
        if (cut)
            return ctx.fail("sing: the note script " + notesPath + " is larger than " +
                            std::to_string(kMaxNoteScriptBytes) + " bytes");
        std::istringstream noteStream(notes);
        if (!parseNoteScript(noteStream, static_cast<double>(rate), script, error))
            return ctx.fail("sing: " + error);
    }
    long endFrame = -1;
    long lastEvent = 0;
    for (const TimedEntry& e : script) {
        if (e.kind == TimedEntry::kEnd) {
            endFrame = e.frame;
            break;
        }
        lastEvent = std::max(lastEvent, e.frame);
    }
    if (endFrame < 0)
        endFrame = lastEvent + std::lround(tail * static_cast<double>(rate));
    while (!script.empty() && script.back().frame >= endFrame)
        script.pop_back();

    // The sequencer.
    const std::string seqPath = parsed.text("--sequencer", besideBin("plugins/Lyrebind.so"));
    const std::string singerPath = parsed.text("--singer", besideBin("plugins/Cantovox2.so"));
    const std::string dict = parsed.text("--dict", besideBin("data/cmudict.dict"));
    const std::string voicePath = parsed.text("--voice", besideBin("data/voice/voice_db.qvrfmt"));
    std::unique_ptr<PluginModule> seqModule = PluginModule::load(seqPath, error);
    if (!seqModule)
        return ctx.fail("sing: " + error);
    std::unique_ptr<PluginModule> singerModule = PluginModule::load(singerPath, error);
    if (!singerModule)
        return ctx.fail("sing: " + error);
    if (singerModule->info().kind != sdk::kSourcePlugin)
        return ctx.fail("sing: " + singerPath + " is not a source plugin");
    EngineHost host;
    BlockStore store;
    std::unique_ptr<PluginInstance> sequencer = PluginInstance::create(*seqModule, host, error);
    if (!sequencer)
        return ctx.fail("sing: " + error);
    const std::string init = dict + (parsed.has("--key-mapped") ? "|1" : "");
    const int32_t seqStatus = sequencer->initialize(init.c_str());
    // Said whatever the flags: words of the lyrics will not sing.
    if (seqStatus == 11) {
        const std::string why = dictionaryProblem(dict);
        ctx.err << "vimo: sing: cannot read the dictionary " << dict
                << (why.empty() ? "" : " (" + why + ")")
                // English and French words still have their letter-to-sound rules.
                << (dictReaderKindForPath(dict) == DictReaderKind::Japanese
                        ? "; only bracketed phonetic lyrics will sing\n"
                        : "; words are read by the letter-to-sound rules alone\n");
    } else if (seqStatus != 1)
        return ctx.fail("sing: the sequencer refused its start (status " +
                        std::to_string(seqStatus) + ")");
    if (!sequencer->setDSPInfo(sdk::DSPInfo::make(static_cast<double>(rate), blockFrames), error) ||
        !sequencer->linkBlocks(store, error) || !sequencer->start(error))
        return ctx.fail("sing: " + error);
    if (!store.editText(blocks::kLyricTextBlock, lyrics, error))
        return ctx.fail("sing: " + error);

    // The singer.
    std::unique_ptr<PluginInstance> singer = PluginInstance::create(*singerModule, host, error);
    if (!singer)
        return ctx.fail("sing: " + error);
    const int32_t singerStatus = singer->initialize(voicePath.c_str());
    if (singerStatus != 1)
        return ctx.fail("sing: " +
                        singerStatusText(singerStatus, voicePath, singerModule->info().id));
    VoiceRouter router(*singer, static_cast<double>(rate), blockFrames, store.table());

    // Like any MIDI engine, each channel first gets its reset values: full expression, no
    // modulation, bend centred.
    std::vector<sdk::HDMIDIEvent> events = {
        sdk::HDMIDIEvent(sdk::kController, 11, 1.0f, 0),
        sdk::HDMIDIEvent(sdk::kController, 1, 0.0f, 0),
        sdk::HDMIDIEvent(sdk::kPitchBend, 0, 0.5f, 0),
    };
    // The song goes to the file block by block: memory does not grow with its length.
    const std::string outPath = parsed.text("--out", "sing.wav");
    WavWriter wav;
    if (!wav.open(outPath, rate, 1, error))
        return ctx.fail("sing: " + error);
    std::vector<float> out(static_cast<size_t>(blockFrames));
    sdk::SyncInfo sync;
    const long ringOutEnd = endFrame + std::lround(kMaxRingOut * static_cast<double>(rate));
    ScriptFeed feed(script, store);
    auto lastReport = std::chrono::steady_clock::now();
    // Events a full block could not take are played in the blocks after it, past the end if
    // need be.
    for (long start = 0;
         start < endFrame || !feed.done() || (router.voiceActive() && start < ringOutEnd);
         start += blockFrames) {
        if (!feed.take(start, blockFrames, events, error))
            return ctx.fail("sing: " + error);
        sequencer->process(blockFrames, events.data(), events.size(), sync);
        events.clear();
        // The first block has read the lyrics. If not one syllable came of them the song would be
        // silence: said and refused before the WAV replaces anything. Keys that name phonemes and
        // scripts that edit the texts later may sing without them.
        if (start == 0 && !parsed.has("--key-mapped") && !scriptEditsTexts(script)) {
            if (const std::string unread = unreadLyricsReport(lyrics, *store.table());
                !unread.empty())
                return ctx.fail("sing: " + unread);
        }
        if (!router.renderBlock(sequencer->output(), blockFrames, out.data(), error))
            return ctx.fail("sing: " + error);
        if (!wav.write(out.data(), out.size()))
            break; // finish says why

        const auto now = std::chrono::steady_clock::now();
        if (!quiet && now - lastReport > std::chrono::seconds(1)) {
            lastReport = now;
            ctx.err << "sing: " << (start + blockFrames) * 100 / std::max(endFrame, 1L)
                    << "% rendered\n";
        }
    }
    if (!wav.finish(error))
        return ctx.fail("sing: " + error);
    // Not into the WAV stream when the WAV goes to standard output.
    std::ostream& summary = wav.toStandardOutput() ? ctx.err : ctx.out;
    if (!quiet)
        summary << "sang " << static_cast<double>(wav.frames()) / static_cast<double>(rate)
                << " s with up to " << router.peakVoices() << " voice"
                << (router.peakVoices() == 1 ? "" : "s") << " into " << outPath << '\n';
    // What the file holds differs from what was asked for: said whatever the flags.
    if (!wav.clipReport().empty())
        ctx.err << "sing: the mix passed full scale: " << wav.clipReport() << '\n';
    if (const std::string carried = carriedEventsReport(feed, static_cast<double>(rate));
        !carried.empty())
        ctx.err << "sing: " << carried << '\n';
    if (router.droppedNotes() > 0)
        ctx.err << "sing: " << router.droppedNotes() << " notes found every voice busy\n";
    return 0;
}

} // namespace

extern const Command singCommand = {
    "sing", "[OPTIONS] LYRICS NOTES",
    "sing lyrics to notes (a note script or a MIDI file) into a WAV", &run, kOptions};

} // namespace zelvar::engine
