#include "phonetics/dict_reader.h"

#include <sstream>

#include "base/path_utils.h"
#include "base/whole_file.h"
#include "phonetics/cmu_dict_reader.h"
#include "phonetics/fr_dict.h"
#include "phonetics/ja/chasen_reader.h"

namespace zelvar {

DictReaderKind dictReaderKindForPath(const std::string& path) {
    const std::string ext = getFileExtension(path);
    if (ext == "dictfr")
        return DictReaderKind::French;
    if (ext == "da")
        return DictReaderKind::Japanese;
    return DictReaderKind::English;
}

std::unique_ptr<DictReader> makeReader(const std::string& path) {
    switch (dictReaderKindForPath(path)) {
    case DictReaderKind::English:
        return std::make_unique<CMUDictReader>();
    case DictReaderKind::French:
        return std::make_unique<FrDict>();
    case DictReaderKind::Japanese:
        return std::make_unique<chaSenCpp>();
    }
    return nullptr;
}

void UTF8ToStringVec(const char* text, std::vector<std::string>& lines) {
    if (text == nullptr)
        return;
    std::istringstream in{std::string(text)};
    std::string line;
    while (getLine(in, line))
        lines.push_back(line);
}

} // namespace zelvar
