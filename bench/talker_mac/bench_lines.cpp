/*
 * Steps through a fixed word list, so equal seeds give equal text.
 */
#include "bench_lines.h"

namespace talker_bench {

std::string line240(int seed) {
    static const char* const words[] = {
        "the",    "quick",  "brown",   "fox",      "jumps",  "over",     "lazy",   "dog",
        "while",  "seven",  "happy",   "children", "sing",   "a",        "song",   "about",
        "bright", "summer", "morning", "and",      "people", "remember", "thirty", "windows"};
    std::string s;
    int k = seed * 7;
    while (s.size() < 240) {
        // 5 and 24 share no factor, so all 24 words come before a repeat.
        s += words[(k++ * 5 + seed) % 24];
        s += k % 9 == 0 ? ". " : " ";
    }
    // The last word or separator may overshoot 240.
    s.resize(240);
    return s;
}

} // namespace talker_bench
