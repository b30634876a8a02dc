// The installed copy of the CMU pronouncing dictionary (lower case, no stress marks), read with
// the training tools' reader, for tests over real English words.
#pragma once

#include <string>
#include <vector>

#include "tools/lts/pronouncing_dict.h"

namespace ltstest {

inline const char* kRealDictPath = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

// Empty when the file cannot be read.
inline std::vector<ltstool::DictEntry> realWords() {
    std::vector<ltstool::DictEntry> words;
    ltstool::DictStats stats;
    std::string error;
    if (!ltstool::loadPronouncingDict(kRealDictPath, words, stats, error))
        words.clear();
    return words;
}

} // namespace ltstest
