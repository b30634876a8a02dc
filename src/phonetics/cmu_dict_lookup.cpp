#include "phonetics/cmu_dict_lookup.h"

namespace zelvar {

bool findDictionaryEntry(const unsigned char* image, size_t size, const std::string& key,
                         std::string_view& pronunciation) {
    if (image == nullptr)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const size_t keyLen = key.size();
    size_t lo = 0, hi = size;
    // Every turn moves lo up or hi down by at least one byte, so the loop ends.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        size_t mark = mid;
        while (mark > lo && image[mark] != '\n')
            --mark;
        if (image[mark] != '\n') {
            // The range begins inside a line whose start we cannot see (the file's first line):
            // skip to its end.
            size_t e = mid;
            while (e < hi && image[e] != '\n')
                ++e;
            lo = e;
            continue;
        }
        size_t i = mark + 1, j = 0;
        while (i < hi && image[i] != '\n' && image[i] != ' ' && image[i] != '#' && j < keyLen &&
               image[i] == k[j]) {
            ++i;
            ++j;
        }
        bool goRight = false;
        if (i >= hi || image[i] == '\n') {
            hi = mark;
        } else if (image[i] == '#') {
            goRight = true;
        } else if (j == keyLen && image[i] == ' ') {
            size_t e = i + 1;
            while (e < size && image[e] != '\n')
                ++e;
            size_t end = e;
            // A dictionary saved with CR LF ends would otherwise glue the CR to the last symbol.
            if (end > i + 1 && image[end - 1] == '\r')
                --end;
            pronunciation =
                std::string_view(reinterpret_cast<const char*>(image + i + 1), end - (i + 1));
            return true;
        } else if (j == keyLen || (k[j] < image[i] && image[i] != ' ')) {
            hi = mark;
        } else {
            goRight = true;
        }
        if (goRight) {
            size_t e = i;
            while (e < hi && image[e] != '\n')
                ++e;
            lo = e;
        }
    }
    return false;
}

} // namespace zelvar
