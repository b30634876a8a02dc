/*
 * Chooses a pronunciation reader from a path's extension, explains why a dictionary will not open,
 * and cuts block text into lines. makeReader and dictionaryProblem share one extension test, so a
 * problem is reported for the same reader type that would be created. Each check opens the
 * dictionary in a temporary reader that is dropped afterwards.
 */
#include "phonetics/dict_reader.h"

#include <unistd.h>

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

std::string dictionaryProblem(const std::string& path) {
    switch (dictReaderKindForPath(path)) {
    case DictReaderKind::English:
        return dictionaryFileProblem(path);
    case DictReaderKind::Japanese: {
        auto reader = std::make_unique<chaSenCpp>();
        if (reader->open(path))
            return "";
        return reader->openError().empty() ? "cannot be read" : reader->openError();
    }
    case DictReaderKind::French: {
        FrDict reader;
        if (reader.open(path))
            return "";
        std::string why = "cannot be read";
        // FrDict gives no reason here, so the file is opened once more: if that fails,
        // openInputFile's reason is returned, otherwise the general one.
        const int fd = openInputFile(path, why);
        if (fd >= 0) {
            ::close(fd);
            why = "cannot be read";
        }
        return why;
    }
    }
    return "";
}

void UTF8ToStringVec(const char* text, std::vector<std::string>& lines) {
    // A std::string must not be built from a null pointer, so this test comes first. Lines already
    // in the vector are kept.
    if (text == nullptr)
        return;
    std::istringstream in{std::string(text)};
    std::string line;
    while (getLine(in, line))
        lines.push_back(line);
}

} // namespace zelvar
