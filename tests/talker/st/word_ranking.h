#pragma once

// Frequent English words for judging the letter-to-sound rules: the unigram probabilities of
// the English language model that Debian's pocketsphinx-en-us ships, and its CMU dictionary.

#include <map>
#include <string>
#include <vector>

namespace zv_test {

// Words of the language model's vocabulary, most probable first. Empty when the file is
// missing; `error` says why when the file exists but cannot be read.
std::vector<std::string> rank_words_by_probability(const std::string& lm_path, std::string* error);

// Pronunciations (ARPAbet without stress, one string per variant) by lower-case word.
std::map<std::string, std::vector<std::string>> read_cmu_dictionary(const std::string& path);

} // namespace zv_test
