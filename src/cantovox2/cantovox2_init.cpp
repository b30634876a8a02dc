// The plugin object's life: construction, initialisation from the engine's string, destruction.

#include "cantovox2/cantovox2.h"

#include "base/random.h"

#include <cmath>

namespace acme {

Cantovox2::Cantovox2() {
    for (long size = 1; size <= 2048; size *= 2)
        transforms_.push_back(std::make_unique<FFTReal>(size));
}

Cantovox2::~Cantovox2() = default;

int32_t Cantovox2::initEx(const char* init, const char* /*extra*/) {
    if (getHostSDKVersion() < zelvar::VIMOPluginSDK::kSDKVersion)
        return 9;
    zelvar::Psrand(79);
    // Until this initialisation completes the voice renders silence: one that fails part way
    // keeps frames but lacks the crossfade table and the glottal bank.
    ready_ = false;
    // A second initialisation starts from an empty voice instead of adding to the one it holds
    // (a second load of one file would otherwise refuse every phoneme as a duplicate).
    voice_ = SpectralAnalysisCv2();

    const std::string path = init != nullptr ? init : "";
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);

    if (!file.empty() && file[0] == '*') {
        const int32_t result =
            compileVoice(slash == std::string::npos ? "" : path.substr(0, slash));
        if (result == SpectralAnalysisCv2::kNoFile)
            return result;
    } else if (extension != "zwav") {
        const int result = voice_.loadSpectrumFile(path);
        if (result != SpectralAnalysisCv2::kLoaded)
            return result;
    }
    if (voice_.frames.size() < 2)
        return 6;
    if (voice_.spliceMode == 1)
        voice_.generateSpectrumEq();

    crossfade_.assign(4097, 0.0f);
    for (int i = 0; i <= 4096; ++i) {
        const float a = static_cast<float>(
            0.5 - 0.5 * std::cos(i * (1.0 / 4096.0) * 2.0 * 3.14159265358979323846 * 0.5));
        crossfade_[static_cast<size_t>(i)] = (((-2.0f * a) * a * a + (3.0f * a) * a) - a) + a;
    }
    crossfadeRead_ = crossfade_;
    crossfadeRead_.resize(crossfade_.size() + 7, 0.0f);
    bank_.fillWaveTables();
    ready_ = true;
    return 1;
}

} // namespace acme
