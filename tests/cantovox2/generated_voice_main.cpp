// generated_voice PATH [PITCH]: writes the generated test voice database to PATH.
#include "generated_voice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: generated_voice PATH [PITCH]\n"
                  "Writes a singer voice database made from formant envelopes (no recordings).");
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fputs("usage: generated_voice PATH [PITCH]\n", stderr);
        // Bad usage exits with 2 here and below, while a failed write exits with 1, so a script
        // can tell them apart.
        return 2;
    }
    generated_voice::Options o;
    if (argc == 3) {
        char* end = nullptr;
        o.pitch = std::strtof(argv[2], &end);
        // strtof leaves end at the first character it cannot use, so "200Hz" is refused. An empty
        // argument parses as 0 and fails the range. The negated test also refuses NaN.
        if (*end != '\0' || !(o.pitch >= 50.0f && o.pitch <= 800.0f)) {
            std::fputs("generated_voice: PITCH takes 50 to 800 Hz\n", stderr);
            return 2;
        }
    }
    if (!generated_voice::write(argv[1], o)) {
        std::fprintf(stderr, "generated_voice: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
