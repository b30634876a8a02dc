#pragma once
// The text both MacinTalk benchmarks speak.

#include <string>

namespace talker_bench {

// 240 characters of ordinary English, different for every seed.
std::string line240(int seed);

} // namespace talker_bench
