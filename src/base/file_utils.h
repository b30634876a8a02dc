// Tests and operations on files and folders.
#pragma once

#include <cstdint>
#include <string>

namespace zelvar {

// True when a file or folder exists at path (isFile is only a hint).
bool fileExists(const std::string& path, bool isFile);
// fileExists(path, false).
bool directoryExists(const std::string& path);
// unlink: 0 on success, -1 on failure.
int PDeleteFile(const std::string& path);
// Modification time in seconds since 1970; 0 when the file does not exist.
long fileDate(const std::string& path);
// Size in bytes; 0 when the file does not exist.
uint64_t fileSize(const std::string& path);

// The user's private temporary folder; cached once found, "" (and asked again next time)
// while it cannot be had.
std::string getTempDir();

// Creates the folder, creating missing parents first. 0 when the folder was created or a
// folder of that name already exists, 2 on any failure (also when a file has that name).
int PCreateDir(const std::string& path);

// Path of the mount point of the volume that holds path; false when it cannot be had.
bool PGetVolumeUIDForPath(const std::string& path, std::string& out, bool isFolder);

// Copies the permissions and ownership of folder onto the item name inside it.
void fixFilePermission(const std::string& folder, const std::string& name);

// Always "".
std::string getSandboxResourcePath();

// Opens the URL (ASCII only) or the file in the desktop's handler, without waiting for it.
void startBrowser(const std::string& url);
void startEditor(const std::string& path);

// Stubs of this library; the log reporter carries working forms.
bool PGzipFile(const std::string& src, const std::string& dst);
std::string PcalcMD5(const std::string& path);
void IDELog(const char* text);

// Worst-case size of a deflate stream for n input bytes: n + n/4096 + n/16384 + 11.
unsigned long PcompressBound(unsigned long n);

} // namespace zelvar
