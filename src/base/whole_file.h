// Whole files in one block, and lines ended by LF, CR or CR LF.
#pragma once

#include "base/open_input_file.h"

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace zelvar {

// Reads the regular file at path into a new zero-filled block of size + slack bytes rounded up
// to a multiple of 16. On return size is the file length and slack the number of zero bytes
// after the data (at least the slack asked for), so a slack of 1 makes the block a C string.
// Null when the file is missing, not a regular file, too large, or cannot be read fully.
unsigned char* binFileInternalize(const std::string& path, unsigned long& size,
                                  unsigned long& slack);
// Frees a block from binFileInternalize; null is allowed.
void binFileFree(unsigned char* block);
// Creates or truncates the file and writes n bytes; true when all were written.
bool binFileExternalize(const std::string& path, const unsigned char* bytes, unsigned long n);

// Reads one line, without its end (LF, CR or CR LF). False only at the end of the stream with
// nothing read, so an empty line inside the text comes back as "" with true.
bool getLine(std::istream& in, std::string& line);

// False for a FIFO or a socket, whose opening or reading could wait for ever on another
// process; true otherwise (also for a missing path, which then fails to open on its own).
bool opensWithoutBlocking(const std::string& path);

// openInputFile as a stdio stream ("rb"); null with why set.
std::FILE* openInputStream(const std::string& path, std::string& why);

// Creates a new empty file beside path under a name of its own (path + ".XXXXXX"), with the
// mode any new file gets, for writing a result that is renamed over path once complete: a failed
// write never truncates path, and two writers never share a temporary. Returns the descriptor
// and sets temporary, or -1.
int createFileBeside(const std::string& path, std::string& temporary);

// Writes n bytes to a new file beside path and renames it over path once all are on disk
// (replaceFileThroughLinks). A reader that has the old file open or mapped keeps it whole
// (cutting a mapped file short kills its reader with SIGBUS), a failed write leaves path as it
// was, and a symbolic link at path stays a link. An existing path that is not a regular file (a
// folder, a device, a FIFO) is refused, never replaced. False with why set.
bool replaceFile(const std::string& path, const void* bytes, size_t n, std::string& why);

// Appends the lines of a text file; false when it cannot be opened (or is a FIFO).
bool textInternalize(const std::string& path, std::vector<std::string>& lines);

} // namespace zelvar
