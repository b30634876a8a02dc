// Breadth-first walks of a folder tree: files whose names contain a pattern's text, the total
// size of the files, every folder. Results are full paths, inserted into the caller's set
// (which orders them by byte value) and never cleared.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace zelvar {

// The text a name must contain: "" for "*.*", the text after the first "*" when there is
// one, else the whole pattern.
std::string fileListerNeedle(const std::string& pattern);

// Collects the paths of the entries under folder, at any depth and hidden ones included,
// whose names contain the pattern's needle. Files are listed when they match; with
// collectFolders a matching folder is listed and not entered; every other folder is entered.
// Symbolic links are entries of their own and are never followed. Problems are written as
// "E:" log lines and the walk goes on.
void FileLister(const std::string& folder, const std::string& pattern,
                std::set<std::string>& result, bool collectFolders);

// Total size in bytes of every file under folder, at any depth.
uint64_t directorySize(const std::string& folder);

// Collects every folder under folder, at any depth (not folder itself). Silent.
void DirectoryLister(const std::string& folder, std::set<std::string>& result);

} // namespace zelvar
