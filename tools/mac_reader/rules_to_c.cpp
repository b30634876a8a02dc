// Writes the Atari ST voice's letter-to-sound rules as a C source for the MacinTalk reader
// program: each rule as its length in bytes followed by four NUL-ended strings (match, left
// context, right context, output), the byte offset of every group, and the character classes.
#include <cstdio>
#include <cstring>
#include <string>

#include "talker/st/ctextin.h"

namespace {

void emit(std::FILE* f, const char* s) {
    for (; *s != 0; ++s)
        std::fprintf(f, "%d,", static_cast<unsigned char>(*s));
    std::fprintf(f, "0,");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: mac_reader_rules OUT.c\n"
                    "Writes the letter-to-sound rules as C data for the 68000 reader program.\n");
        return argc == 2 ? 0 : 2;
    }
    std::FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "/* Made at build time from the Atari ST voice's rule table. */\n");
    std::fprintf(f, "const unsigned char reader_rules[] = {\n");
    long offsets[28];
    long at = 0;
    int group = 0;
    for (int i = 0; i < acme::tos::kRuleCount; ++i) {
        while (group < 28 && acme::tos::Hashtable[group] == i)
            offsets[group++] = at;
        const acme::tos::Rule& r = acme::tos::rules[i];
        const char* parts[4] = {r.match, r.left, r.right, r.out};
        long length = 1;
        for (const char* p : parts)
            length += static_cast<long>(std::strlen(p)) + 1;
        if (length > 255) {
            std::fprintf(stderr, "rule %d is too long\n", i);
            return 1;
        }
        std::fprintf(f, "%ld,", length);
        for (const char* p : parts)
            emit(f, p);
        at += length;
        std::fprintf(f, "\n");
    }
    while (group < 28)
        offsets[group++] = at;
    std::fprintf(f, "0};\nconst unsigned short reader_rule_groups[28] = {");
    for (int g = 0; g < 28; ++g)
        std::fprintf(f, "%ld%s", offsets[g], g < 27 ? "," : "};\n");
    std::fprintf(f, "const unsigned char reader_classes[256] = {");
    for (int c = 0; c < 256; ++c)
        std::fprintf(f, "%u%s", acme::tos::Typetab[c], c < 255 ? "," : "};\n");
    const bool ok = std::fclose(f) == 0;
    return ok ? 0 : 1;
}
