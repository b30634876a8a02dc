// The plugin object's life: construction, initialisation from the engine's string, the start
// of a voice.

#include "cantovox/veltrane.h"

#include "base/path_utils.h"
#include "base/random.h"
#include "base/text_conversion.h"

#include <algorithm>
#include <new>

namespace acme {

namespace {

constexpr double kTwo32 = 4294967296.0;

} // namespace

Veltrane::Veltrane() {
    for (long size = 1; size <= 2048; size *= 2)
        transforms_.push_back(std::make_unique<FFTReal>(size));
}

Veltrane::~Veltrane() = default;

// 1 when the voice is ready; 6 no usable voice, 7 and 8 a damaged or unreadable database, 9 an
// engine too old, 11 a missing database or a recording the engine could not open.
int32_t Veltrane::initEx(const char* init, const char* /*extra*/) {
    if (getHostSDKVersion() <= 1905)
        return 9;
    zelvar::Psrand(79);
    // A second initialisation starts from an empty voice instead of adding to the one it holds.
    db_ = SpectralAnalysis();
    crossfade_.clear();
    ready_ = false;

    const std::string path = zelvar::QVRSConv(std::string(init != nullptr ? init : ""), 0);
    const std::string extension = zelvar::getFileExtension(path);
    const std::string file = zelvar::getFileFromPath(path);
    if (!file.empty() && file[0] == '*') {
        const int32_t result = compileFolder(zelvar::getPathFromFile(path));
        if (result != 0)
            return result;
    } else if (extension != "zwav") {
        const int result = db_.loadSpectrumFile(path);
        if (result != 1)
            return result;
    }
    if (db_.frames.size() < 2)
        return 6;
    if (db_.spliceMode == 1)
        db_.generateSpectrumEq();
    crossfade_ = makeVeltraneCrossfade(db_.windowSquarify, db_.crossfadeShape);
    bank_.fillWaveTables();
    ready_ = true;
    return 1;
}

VeltraneSession* Veltrane::sessionState(RenderingSession* session) {
    return std::launder(reinterpret_cast<VeltraneSession*>(session->pluginState));
}

void Veltrane::startSession(RenderingSession* rs, const char* /*text*/) {
    if (rs == nullptr)
        return;
    rs->started = 1;
    VeltraneSession* s = new (rs->pluginState) VeltraneSession();
    // A block that is not the phoneme table is not read: the voice sings as with no table.
    const auto* table = rs->phonemeTable;
    if (table != nullptr && static_cast<uint32_t>(table->header.type) ==
                                zelvar::Vimo::effect_plugin::kPhonemeTableBlock)
        s->timer.streamer.table = table;
    s->timer.rawCodes = 1;
    s->context = ContextKey{};
    // The voice draws its random numbers from a generator of its own, started on the seed of
    // the process-wide one: nothing shared or per-thread is touched while rendering.
    s->random.seed(zelvar::PsrandSeed());
    s->current.start(s->context, &db_, true, s->random);
    if (db_.lenghtMode == 1)
        s->timer.capMode = 1;
    s->fadeIn = 0.0f;
    // Eight draws; the first is not used.
    s->random.next();
    for (uint32_t& phase : s->ensemblePhases)
        phase = static_cast<uint32_t>(s->random.urand() * kTwo32);
    std::fill(std::begin(s->latticeState), std::end(s->latticeState), 0.0f);
    std::fill(std::begin(s->lattice), std::end(s->lattice), 0.0f);
    s->lattice[0] = 1.0f / 2147483648.0f;
    s->noiseState = 28;
    std::fill(std::begin(s->noiseBuffer), std::end(s->noiseBuffer), 0.0f);
    s->noisePosition = 254u << 23;
}

void Veltrane::endSession(RenderingSession* /*session*/) {}

} // namespace acme
