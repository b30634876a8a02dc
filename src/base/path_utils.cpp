/*
 * Splits and rewrites paths purely as text, without asking the file system whether anything
 * exists.
 */
#include "base/path_utils.h"

#include <algorithm>

namespace zelvar {

// "a/b.tar.gz" gives "gz"; a path ending in a dot gives "", just as one without a dot does.
std::string getFileExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string stripFileExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string getPathFromFile(const std::string& path) {
    if (path.empty())
        return std::string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A path that ends in "/" gives "".
std::string getFileFromPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PToPosix(const std::string& in, std::string& out) {
    out = in;
    std::replace(out.begin(), out.end(), '\\', '/');
}

void PToPosix(const char* in, std::string& out) {
    // A null pointer counts as an empty path.
    PToPosix(std::string(in ? in : ""), out);
}

void PToPosix(const std::wstring& in, std::wstring& out) {
    out = in;
    std::replace(out.begin(), out.end(), L'\\', L'/');
}

bool pathIsRelative(const std::string& path) {
    return path.empty() || path[0] != '/';
}

void cleanPathName(std::string& s) {
    // Separators are replaced as well, so this suits a single name, not a whole path: "a/b: c"
    // becomes "a_b__c". The length stays the same, and the bytes of multi-byte UTF-8 characters
    // are left alone.
    for (char& c : s) {
        switch (c) {
        case '\\':
        case '/':
        case '*':
        case '?':
        case '>':
        case '<':
        case '|':
        case ':':
        case ' ':
            c = '_';
            break;
        default:
            break;
        }
    }
}

} // namespace zelvar
