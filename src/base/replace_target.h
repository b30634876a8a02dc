// Where a write that replaces a file must go when the path given may be a symbolic link, in the
// library the platform's property lists share.
#pragma once

#include <cstddef>
#include <string>

namespace zelvar {

// The path that a new file, made beside it and renamed over it, must replace so that a
// symbolic link at path stays a link: the end of the chain of links, or the path a dangling
// link names (the write then makes that file, as the shell's ">" does); path itself when it is
// no link. False with why set when the chain has no end, when it passes through a link of
// /proc (a descriptor's link would lead the rename onto whatever file the descriptor happens
// to name), or when it ends at something that is not a regular file (a folder, a device, a
// FIFO), which a rename would replace.
bool findReplaceTarget(const std::string& path, std::string& target, std::string& why);

// Writes n bytes to a new file beside the file findReplaceTarget gives for path, flushed to disk,
// and renames it over that file: a failed write leaves it whole, a reader that has it open or
// mapped keeps the old one, and a link at path stays a link. The file keeps the mode of the one
// it replaces; a new one takes newMode. False with why set.
bool replaceFileThroughLinks(const std::string& path, const void* bytes, size_t n, unsigned newMode,
                             std::string& why);

} // namespace zelvar
