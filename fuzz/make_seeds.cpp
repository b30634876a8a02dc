// Writes the seeds of the fuzz targets whose inputs are easier made by the project's own test
// fixtures than kept as files: small voice databases of both generations, the Japanese test
// dictionary set and deeply nested property lists. Usage: make_seeds FOLDER (one subfolder per
// target is filled).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cantovox/spectral_analysis.h"
#include "db_fixture.h"
#include "fixture_voice.h"
#include "fuzz/fuzz_support.h"
#include "mini_dictionary.h"
#include "tests/cf/deep_plists.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: make_seeds FOLDER\nWrites generated seeds of the fuzz targets into "
                    "FOLDER/<target>/.\n");
        return argc == 2 ? 0 : 2;
    }
    const fs::path out = argv[1];
    bool ok = true;

    fs::create_directories(out / "voice_db_cv2_fuzz");
    {
        fixture::VoiceOptions small;
        small.floatFrames = false;
        small.framesPerPhoneme = 2;
        small.transitionFrames = 2;
        acme::SpectralAnalysisCv2 voice;
        fixture::buildVoice(voice, small);
        ok &= voice.saveSpectrumFile((out / "voice_db_cv2_fuzz" / "bytes.qvrfmt").string());
        small.floatFrames = true;
        small.lpc = true;
        small.useXsampaIds = false;
        acme::SpectralAnalysisCv2 lpcVoice;
        fixture::buildVoice(lpcVoice, small);
        lpcVoice.spliceMode = 1;
        ok &= lpcVoice.saveSpectrumFile((out / "voice_db_cv2_fuzz" / "lpc.qvrfmt").string());
    }

    fs::create_directories(out / "voice_db_cv1_fuzz");
    {
        g1fixture::Options options;
        options.floatFrames = false;
        options.waveDataSize = 32;
        acme::SpectralAnalysis voice;
        g1fixture::build(voice, options);
        ok &= voice.saveSpectrumFile((out / "voice_db_cv1_fuzz" / "bytes.qvrfmt").string());
        options.floatFrames = true;
        options.lpc = true;
        acme::SpectralAnalysis lpcVoice;
        g1fixture::build(lpcVoice, options);
        ok &= lpcVoice.saveSpectrumFile((out / "voice_db_cv1_fuzz" / "lpc.qvrfmt").string());
    }

    fs::create_directories(out / "japanese_dict_fuzz");
    {
        const fs::path dir = japanese_test::scratchDir("fuzz_seed");
        const fs::path da = japanese_test::writeMiniDictionary(dir);
        std::string input;
        for (const char* name : {"chadic.da", "chadic.lex", "chadic.dat", "grammar.cha",
                                 "cforms.cha", "table.cha", "matrix.cha"}) {
            if (!input.empty())
                input += zelvar::fuzz::kPartMarker;
            input += readAll(dir / name);
        }
        std::ofstream(out / "japanese_dict_fuzz" / "mini", std::ios::binary) << input;
        fs::remove_all(dir);
        (void)da;
    }

    // Property lists nested deeper than every limit of the reader, in the shapes that once got
    // past its nesting check; deep enough to take the path that frees a tree off the stack.
    fs::create_directories(out / "plist_fuzz");
    for (const auto& deep : zelvar::testing::deepPlists(4096)) {
        const std::string name = deep.name;
        if (name == "xml_open_quote" || name == "xml_doctype_closing_tags" ||
            name == "xml_unclosed" || name == "binary")
            std::ofstream(out / "plist_fuzz" / ("deep_" + name), std::ios::binary) << deep.bytes;
    }
    return ok ? 0 : 1;
}
