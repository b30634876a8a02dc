// Where initialisation hands a folder of labelled recordings to the voice compiler.

#include "cantovox/veltrane.h"

#include "cantovox/compiler/compile_folder.h"

namespace acme {

// 0 when initialisation goes on with what the folder gave (a folder without recordings leaves
// no frames, which initialisation then reports); 11 when the compile failed: a recording the
// engine could not open, or a compile that did not finish or could not be saved
// ("voice_log.txt" says which).
int32_t Veltrane::compileFolder(const std::string& folder) {
    const int result = compileVeltraneVoice(folder.empty() ? "." : folder, host, db_);
    return result == 0 ? 0 : SpectralAnalysis::kNoFile;
}

} // namespace acme
