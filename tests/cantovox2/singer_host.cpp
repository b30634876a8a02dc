/*
 * Gives the singer tests their fixtures and two ways to sing. The voice functions write each
 * generated database into one scratch folder on first use and hand back the same path afterwards.
 * Singer loads the module and initialises an instance, and renderVoice then takes that instance
 * through start, block renders and end of a session. runSing goes the longer way: it fills in the
 * options a caller left out, runs the whole command in this process and reads the WAV back from
 * disk.
 */
#include "singer_host.h"

#include "generated_voice.h"
#include "phonetics/phoneme.h"
#include "platform/engine/commands/command.h"

#include <dlfcn.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace singer_test {

namespace {

// The process id in the folder name keeps test programs running at the same time apart. The
// destructor passes an error_code, so a file that cannot be removed does not throw while the
// program exits.
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        path = std::filesystem::temp_directory_path() / ("zv-singer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// An engine keeps its modules loaded while it runs; so does this test program, whatever the
// loads and unloads of single instances do. (The transform plans a module makes live as long as
// its code.)
const bool kModulesResident = [] {
    // RTLD_NODELETE keeps the code mapped even after a later dlclose, so the handles can be
    // dropped. A failed dlopen is passed over here; a singer module that cannot be loaded is
    // reported by the Singer constructor.
    for (const char* name : {"/plugins/Cantovox2.so", "/plugins/Lyrebind.so"})
        dlopen((std::string(ZV_BUILD_DIR) + name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return true;
}();

// Accepts both spellings of an option: for "--voice" it matches "--voice" and "--voice=x", but not
// "--voices".
bool hasOption(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& a : args)
        if (a == name || a.rfind(name + "=", 0) == 0)
            return true;
    return false;
}

} // namespace

const std::string& scratchDir() {
    static Scratch scratch;
    static const std::string path = scratch.path.string();
    return path;
}

const std::string& generatedVoicePath() {
    // A static initialiser that throws leaves the static unset, so a failed write is tried again
    // on the next call instead of handing out a path to nothing.
    static const std::string path = [] {
        const std::string p = scratchDir() + "/generated.qvrfmt";
        if (!generated_voice::write(p))
            throw std::runtime_error("cannot write the generated voice");
        return p;
    }();
    return path;
}

const std::string& singleVowelVoicePath() {
    static const std::string path = [] {
        const std::string p = scratchDir() + "/vowel.qvrfmt";
        generated_voice::Options o;
        o.phonemes = {"A"};
        o.pitch = 400.0f; // harmonics up to 102 kHz: every output rate runs out first
        if (!generated_voice::write(p, o))
            throw std::runtime_error("cannot write the one-vowel voice");
        return p;
    }();
    return path;
}

const std::string& lpcVoicePath() {
    static const std::string path = [] {
        const std::string p = scratchDir() + "/lpc.qvrfmt";
        generated_voice::Options o;
        o.lpc = true;
        if (!generated_voice::write(p, o))
            throw std::runtime_error("cannot write the LPC voice");
        return p;
    }();
    return path;
}

std::string singerModulePath() {
    return std::string(ZV_BUILD_DIR) + "/plugins/Cantovox2.so";
}

std::string sequencerModulePath() {
    return std::string(ZV_BUILD_DIR) + "/plugins/Lyrebind.so";
}

std::string tinyDictionaryPath() {
    return std::string(ZV_SOURCE_DIR) + "/tests/lyrebind/data/tiny.dict";
}

float basePosition(const std::string& symbol) {
    // Each phoneme id spans 256 position units, counted from id 128: id 130 gives 256 x 2 = 512.
    const int id = static_cast<int>(zelvar::string2id(symbol.c_str()));
    return 256.0f * static_cast<float>(id - 128);
}

Singer::Singer(const std::string& voice) {
    std::string error;
    // The instance is made from the module, so the module comes first. The members are declared in
    // the same order and destroyed in reverse, which frees the instance while its module still
    // exists.
    module = zelvar::engine::PluginModule::load(singerModulePath(), error);
    if (!module)
        throw std::runtime_error(error);
    instance = zelvar::engine::PluginInstance::create(*module, host, error);
    if (!instance)
        throw std::runtime_error(error);
    // A refused voice does not throw. The code stays in status, and a test that needs a working
    // voice has to check for 1 itself.
    status = instance->initialize(voice.c_str());
}

std::vector<float> renderVoice(Singer& singer, const RenderRequest& r,
                               void (*setup)(zelvar::engine::SessionBuffer&)) {
    using namespace zelvar::VIMOPluginSDK;
    zelvar::engine::SessionBuffer voice(r.block);
    voice.reset(r.rate, r.hz, r.table);
    // The position is set after the reset and before setup runs, so setup can still override it
    // along with the other streams.
    voice.setStreamFrom(kCtlLyricPosition, 0, r.position);
    if (setup)
        setup(voice);
    std::string error;
    if (!singer.instance->startSession(voice, nullptr, error))
        throw std::runtime_error(error);
    // The length is rounded to whole samples and the last block may be short: 0.5 s at 48,000 Hz
    // is 24,000 samples, which is 93 blocks of 256 and one of 192.
    const long total = std::lround(r.seconds * r.rate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total));
    for (long done = 0; done < total; done += r.block) {
        const int n = static_cast<int>(std::min<long>(r.block, total - done));
        if (!singer.instance->render(voice, n, error))
            throw std::runtime_error(error);
        out.insert(out.end(), voice.output(), voice.output() + n);
    }
    singer.instance->endSession(voice, error);
    return out;
}

SingResult runSing(std::vector<std::string> args, const std::string& notes) {
    // Numbers the runs, so each one in this program gets its own notes and WAV names and cannot
    // read an earlier run's output.
    static int counter = 0;
    const std::string stem = scratchDir() + "/sing" + std::to_string(counter++);
    const std::string notesPath = stem + ".notes";
    // With empty notes no file is written and no path is added, which lets a test run the command
    // without a score.
    if (!notes.empty()) {
        std::ofstream(notesPath) << notes;
        args.push_back(notesPath);
    }
    std::vector<std::string> full = {"sing"};
    if (!hasOption(args, "--voice"))
        full.insert(full.end(), {"--voice", generatedVoicePath()});
    if (!hasOption(args, "--dict"))
        full.insert(full.end(), {"--dict", tinyDictionaryPath()});
    if (!hasOption(args, "--singer"))
        full.insert(full.end(), {"--singer", singerModulePath()});
    if (!hasOption(args, "--sequencer"))
        full.insert(full.end(), {"--sequencer", sequencerModulePath()});
    std::string wav = stem + ".wav";
    if (!hasOption(args, "--out"))
        full.insert(full.end(), {"--out", wav});
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--out")
            wav = args[i + 1];
    full.insert(full.end(), args.begin(), args.end());

    SingResult result;
    std::ostringstream out, err;
    result.status = zelvar::engine::runVimo(full, out, err);
    result.out = out.str();
    result.err = err.str();
    // libsndfile expects a zeroed info record when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    // A run that wrote no WAV still returns its status and text, with samples empty and rate 0.
    if (f != nullptr) {
        result.rate = info.samplerate;
        // Samples are interleaved, so the buffer holds frames x channels, while sf_readf_float
        // counts in frames.
        result.samples.resize(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(f, result.samples.data(), info.frames);
        sf_close(f);
    }
    return result;
}

} // namespace singer_test
