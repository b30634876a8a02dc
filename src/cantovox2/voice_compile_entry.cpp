// Where initialisation hands a folder of labelled recordings to the voice compiler.

#include "cantovox2/cantovox2.h"

namespace acme {

// The compiler is not part of this module yet: a folder yields no analysed frames, which
// initialisation reports as 6.
int32_t Cantovox2::compileVoice(const std::string& /*folder*/) {
    return SpectralAnalysisCv2::kBadFormat;
}

} // namespace acme
