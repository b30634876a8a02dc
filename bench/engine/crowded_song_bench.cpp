// `vimo sing` of MIDI files that crowd every note into time 0, as whole processes: wall and
// processor time and peak memory. Twenty million notes fill 60 MB, under the 64 MB a MIDI file
// may have, and are more than a song may hold: the run is refused early. A million notes, the
// most a song holds, are sung, the block's overflow carried into the blocks after it. The files
// and the voice are written into the build's bench folder on the first run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/whole_process.h"
#include "generated_voice.h"
#include "platform/engine/note_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = ZV_BUILD_DIR;

// A format 0 file of `notes` note-ons of key 60 at tick 0, in running status: 3 bytes a note.
std::string crowdedFile(size_t notes) {
    const std::string path = kBuild + "/bench/crowded_" + std::to_string(notes) + ".mid";
    const uint64_t trackBytes = 4 + 3 * (notes - 1) + 4;
    std::error_code ec;
    if (fs::file_size(path, ec) == 22 + trackBytes)
        return path;
    std::string track = std::string("\x00\x90\x3C\x40", 4);
    track.reserve(trackBytes);
    for (size_t i = 1; i < notes; ++i)
        track.append("\x00\x3C\x40", 3);
    track.append("\x00\xFF\x2F\x00", 4);
    std::string head = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk", 18);
    for (int shift = 24; shift >= 0; shift -= 8)
        head += static_cast<char>((trackBytes >> shift) & 0xFF);
    std::ofstream(path, std::ios::binary) << head << track;
    return path;
}

std::string voice() {
    const std::string path = kBuild + "/bench/crowded_song_voice.qvrfmt";
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        generated_voice::Options small;
        small.phonemes = {"#", "l", "A"};
        generated_voice::write(path, small);
    }
    return path;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_SingCrowdedMidiFile(benchmark::State& state) {
    const size_t notes = static_cast<size_t>(state.range(0));
    const std::vector<std::string> argv = {kBuild + "/bin/vimo",
                                           "sing",
                                           "--quiet",
                                           "--voice",
                                           voice(),
                                           "--dict",
                                           "/nonexistent.dict",
                                           "--text",
                                           "[lA]",
                                           "--out",
                                           kBuild + "/bench/crowded_song.wav",
                                           crowdedFile(notes)};
    // Past the limit the run must be refused; at it, sung.
    const bool mustSing = notes <= zelvar::engine::kMaxSongEvents;
    std::vector<double> wall, cpu;
    long peakKb = 0;
    for (auto _ : state) {
        const zv_bench::ProcessCost c = zv_bench::runProcess(argv);
        if (c.wall == 0 || c.ok != mustSing) {
            state.SkipWithError(mustSing ? "vimo sing failed" : "vimo sing took the file");
            return;
        }
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
        peakKb = std::max(peakKb, c.peakKb);
        state.SetIterationTime(c.wall);
    }
    state.counters["wall_ms"] = 1000.0 * median(wall);
    state.counters["cpu_ms"] = 1000.0 * median(cpu);
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(3 * notes + 26) / 1e6;
}
BENCHMARK(BM_SingCrowdedMidiFile)
    ->ArgName("notes")
    ->Arg(1'000'000)
    ->Arg(20'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
