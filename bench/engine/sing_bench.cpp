// Start-up and whole run of `vimo sing`: eight notes with the default voice against Festival's
// singing mode (`text2wave -mode singing`) singing the same eight syllables to the same notes.
// The two whole processes run alternately, so both meet the same load on the machine; the
// figures are medians of the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/whole_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = ZV_BUILD_DIR;

// The song: syllable, MIDI key, beats at 120 beats a minute.
struct Note {
    const char* syllable;
    int key;
    int beats;
};
const Note kSong[] = {{"twin", 60, 1}, {"kle", 60, 1}, {"twin", 67, 1}, {"kle", 67, 1},
                      {"lit", 69, 1},  {"tle", 69, 1}, {"star", 67, 2}, {"how", 65, 1}};

// A whole run's wall time in seconds (-1 when it failed), with its processor time and peak
// memory.
double runProcess(const std::vector<std::string>& argv, double& cpuSeconds, long& peakKb) {
    const zv_bench::ProcessCost c = zv_bench::runProcess(argv);
    cpuSeconds = c.cpu;
    peakKb = c.peakKb;
    return c.ok ? c.wall : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The song as Festival's singing markup and as a note script with its lyric; both in the build's
// bench folder.
void writeSong(std::string& xml, std::string& notes, std::string& lyric) {
    xml = kBuild + "/bench/sing_eight_notes.xml";
    notes = kBuild + "/bench/sing_eight_notes.txt";
    std::ofstream x(xml), n(notes);
    x << "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE SINGING PUBLIC \"-//SINGING//DTD SINGING mark up//EN\" "
         "\"Singing.v0_1.dtd\" []>\n"
         "<SINGING BPM=\"120\">\n";
    static const char* const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    double at = 0.0;
    lyric.clear();
    for (const Note& note : kSong) {
        x << "<PITCH NOTE=\"" << kNames[note.key % 12] << note.key / 12 - 1
          << "\"><DURATION BEATS=\"" << note.beats << "\">" << note.syllable
          << "</DURATION></PITCH>\n";
        const double seconds = 0.5 * note.beats;
        n << at << " on " << note.key << "\n" << at + seconds - 0.05 << " off " << note.key << "\n";
        at += seconds;
        lyric += std::string(lyric.empty() ? "" : " ") + note.syllable;
    }
    x << "</SINGING>\n";
}

// The default voice, compiled as `make demo` does when the build has not compiled it yet.
bool defaultVoiceReady() {
    const fs::path folder = fs::path(kBuild) / "data" / "voice";
    const fs::path voice = folder / "voice_db.qvrfmt", cfg = folder / "voice_cfg.txt";
    std::error_code ec;
    if (!fs::exists(cfg, ec))
        return false;
    if (fs::exists(voice, ec) && fs::last_write_time(voice, ec) > fs::last_write_time(cfg, ec))
        return true;
    double cpu = 0;
    long peak = 0;
    return runProcess({kBuild + "/bin/vimo", "compile", folder.string()}, cpu, peak) >= 0;
}

// Whole processes, start to exit, run alternately: `vimo sing` of the eight notes and
// `text2wave -mode singing` of the same song; the medians of their wall times and ratio, and of
// their processor times, which a busy machine disturbs less.
void BM_SingEightNotesAgainstFestival(benchmark::State& state) {
    if (!defaultVoiceReady()) {
        state.SkipWithError("no default voice (the build records it with festival and praat)");
        return;
    }
    std::string xml, notes, lyric;
    writeSong(xml, notes, lyric);
    const std::vector<std::string> vimo = {kBuild + "/bin/vimo",
                                           "sing",
                                           "--quiet",
                                           "--out",
                                           kBuild + "/bench/sing_eight_notes.wav",
                                           "--text",
                                           lyric,
                                           notes};
    const std::vector<std::string> festival = {
        "text2wave", "-mode", "singing",
        xml,         "-o",    kBuild + "/bench/sing_eight_notes_festival.wav"};
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    long oursPeak = 0, theirsPeak = 0;
    for (auto _ : state) {
        long vPeak = 0, fPeak = 0;
        double vCpu = 0, fCpu = 0;
        const double v = runProcess(vimo, vCpu, vPeak);
        const double f = runProcess(festival, fCpu, fPeak);
        if (v < 0 || f < 0) {
            state.SkipWithError("vimo sing or text2wave failed");
            return;
        }
        ours.push_back(v);
        theirs.push_back(f);
        oursCpu.push_back(vCpu);
        theirsCpu.push_back(fCpu);
        oursPeak = std::max(oursPeak, vPeak);
        theirsPeak = std::max(theirsPeak, fPeak);
        state.SetIterationTime(v);
    }
    state.counters["vimo_ms"] = 1000.0 * median(ours);
    state.counters["festival_ms"] = 1000.0 * median(theirs);
    state.counters["vimo_per_festival"] = median(ours) / median(theirs);
    state.counters["vimo_cpu_ms"] = 1000.0 * median(oursCpu);
    state.counters["festival_cpu_ms"] = 1000.0 * median(theirsCpu);
    state.counters["cpu_vimo_per_festival"] = median(oursCpu) / median(theirsCpu);
    state.counters["vimo_peak_MB"] = static_cast<double>(oursPeak) / 1024.0;
    state.counters["festival_peak_MB"] = static_cast<double>(theirsPeak) / 1024.0;
}
BENCHMARK(BM_SingEightNotesAgainstFestival)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

BENCHMARK_MAIN();
