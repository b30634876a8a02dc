// Where initialisation hands a folder of labelled recordings to the voice compiler.

#include "cantovox2/cantovox2.h"

#include "singer/compiler/compile_run.h"

namespace acme {

// Compiles the folder's recordings into the voice this instance sings and saves
// "voice_db.qvrfmt" beside them. 11 when the compile failed (a recording the engine could not
// open, recordings at different rates, a compile stopped part way, a database that could not be
// written: "voice_log.txt" says which); otherwise initialisation goes on with the voice.
int32_t Cantovox2::compileVoice(const std::string& folder) {
    CompileRunOptions options;
    options.threads = 0; // every core; the voice is the same as from one
    const int result = compileVoiceFolder(folder.empty() ? "." : folder, host, voice_, options);
    return result == 0 ? 0 : SpectralAnalysisCv2::kNoFile;
}

} // namespace acme
