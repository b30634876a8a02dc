// Splitting POSIX paths into folder, file and extension.
#pragma once

#include <string>

namespace zelvar {

// Text after the last "."; "" when there is none. The dot is searched in the whole path.
std::string getFileExtension(const std::string& path);
// Text before the last "."; the whole path when there is none.
std::string stripFileExtension(const std::string& path);
// Text before the last "/"; "." when there is none; "" for an empty path.
std::string getPathFromFile(const std::string& path);
// Text after the last "/"; the whole path when there is none; "" for an empty path.
std::string getFileFromPath(const std::string& path);

// out = in with every "\" replaced by "/".
void PToPosix(const std::string& in, std::string& out);
void PToPosix(const char* in, std::string& out);
void PToPosix(const std::wstring& in, std::wstring& out);

// True when the path is empty or does not begin with "/".
bool pathIsRelative(const std::string& path);

// In place, replaces each of \ / * ? > < | : and blank by "_".
void cleanPathName(std::string& s);

} // namespace zelvar
