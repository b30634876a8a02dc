// What the singers' voices-per-core benchmarks share: this thread's processor time, the default
// voice the build records (compiled once if the build has not compiled it yet), a singer on the
// engine stand-in, and one second of one voice sung at 48 kHz for a 220 Hz note.
#pragma once

#include "phonetics/phoneme.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/session_buffer.h"
#include "sdk/custom_data.h"
#include "singer/compiler/compile_run.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace voice_bench {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
inline constexpr double kRate = 48000.0, kNote = 220.0;
inline constexpr int kBlock = 256;

// This thread's processor time: other programs on the machine do not count against the singer.
inline double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The default voice: the build's compiled voice_db.qvrfmt when it is newer than the recordings,
// else the recordings compiled once into a scratch folder that is removed when the program ends.
// Empty when the build has no recordings (no Festival) or the compile failed.
inline const std::string& voicePath() {
    namespace fs = std::filesystem;
    struct Voice {
        std::string path;
        fs::path scratch;
        Voice() {
            const fs::path folder = fs::path(ZV_BUILD_DIR) / "data" / "voice";
            const fs::path compiled = folder / "voice_db.qvrfmt";
            const std::vector<std::string> recordings = acme::listRecordings(folder.string());
            std::error_code ec;
            if (recordings.empty())
                return;
            bool fresh = fs::exists(compiled, ec);
            for (const std::string& r : recordings)
                fresh = fresh && fs::last_write_time(r, ec) <= fs::last_write_time(compiled, ec);
            if (fresh) {
                path = compiled.string();
                return;
            }
            scratch = fs::temp_directory_path() /
                      ("zv-singer-bench-" + std::to_string(::getpid()));
            fs::create_directories(scratch, ec);
            for (const std::string& r : recordings)
                fs::create_symlink(fs::absolute(r), scratch / fs::path(r).filename(), ec);
            if (fs::exists(folder / "voice_cfg.txt", ec))
                fs::copy_file(folder / "voice_cfg.txt", scratch / "voice_cfg.txt", ec);
            std::fprintf(stderr, "compiling the default voice into %s\n", scratch.c_str());
            zelvar::engine::EngineHost engine;
            acme::SpectralAnalysisCv2 voice;
            acme::CompileRunOptions options;
            options.threads = 0;
            if (acme::compileVoiceFolder(scratch.string(), engine.host(), voice, options) == 0)
                path = (scratch / "voice_db.qvrfmt").string();
        }
        ~Voice() {
            std::error_code ec;
            if (!scratch.empty())
                fs::remove_all(scratch, ec);
        }
    };
    static const Voice voice;
    return voice.path;
}

// False, and the benchmark skipped with the reason, when there is no default voice to sing.
inline bool haveVoice(benchmark::State& state) {
    if (!voicePath().empty())
        return true;
    state.SkipWithError("no default voice: the build records it with Festival into "
                        "build/data/voice");
    return false;
}

// A singer of the default voice on the engine stand-in.
template <class Plugin> struct SingerRig {
    zelvar::engine::EngineHost host;
    Plugin singer;
    SingerRig() {
        singer.setHost(host.host());
        singer.initEx(voicePath().c_str(), nullptr);
    }
};

// Five syllables of two phonemes each, on line 0.
inline blocks::LyrebindPData sungLine() {
    blocks::LyrebindPData table{};
    table.header.type = blocks::kPhonemeTableBlock;
    const char* phonemes[] = {"m", "A", "l", "i", "n", "u", "l", "E", "m", "o"};
    for (uint16_t i = 0; i < 10; ++i)
        table.records[i] = blocks::Phoneme{zelvar::makePhonemeCode(phonemes[i]), 0, 0,
                                           static_cast<uint8_t>(i / 2), 0};
    table.count = 10;
    for (uint16_t& s : table.lineStarts)
        s = 10;
    table.lineStarts[0] = 0;
    return table;
}

// Sings one second of one voice: the held vowel "A", or (line) the sung line with a syllable
// every 0.2 s, released halfway. configure(voice) sets further streams before the session starts.
template <class Plugin, class Configure>
void singOneSecond(Plugin& singer, zelvar::engine::SessionBuffer& voice,
                   blocks::LyrebindPData& line, bool sung, Configure&& configure) {
    const long samples = static_cast<long>(kRate);
    voice.reset(kRate, kNote, sung ? &line : nullptr);
    const float held = 256.0f * (static_cast<float>(zelvar::string2id("A")) - 128.0f);
    voice.setStreamFrom(sdk::kCtlLyricPosition, 0, sung ? 0.0f : held);
    configure(voice);
    voice.prepareBlock();
    singer.startSession(voice.session(), nullptr);
    for (long done = 0; done < samples; done += kBlock) {
        if (sung)
            voice.setStreamFrom(sdk::kCtlLyricPosition, 0,
                                static_cast<float>(done / 9600) +
                                    (done % 9600 >= 4800 ? 0.5f : 0.0f));
        voice.prepareBlock();
        singer.render(voice.session(), kBlock);
        benchmark::DoNotOptimize(voice.output());
    }
}

} // namespace voice_bench
