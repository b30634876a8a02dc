// Opening an outside file for reading, in a library of its own so that the platform layer
// (property lists) opens files the same way as everything above it.
#pragma once

#include <cstddef>
#include <string>

namespace zelvar {

// The one way outside files are opened for reading. It never waits: the path is opened
// non-blocking and checked before anything is read, so a FIFO or a socket is refused at once
// instead of stalling the caller on another process. Folders are refused, and so is everything
// else that is not a regular file unless allowDevices (text a user points at, such as /dev/stdin
// on a terminal or /dev/zero, which the caller then reads with a limit). Returns a descriptor in
// blocking mode, close-on-exec, or -1 with why set ("is a FIFO, not a file", "No such file...").
int openInputFile(const std::string& path, std::string& why, bool allowDevices = false);

// Reads from fd until its end or until limit bytes are in text, then one byte more to learn
// whether the input went on: cut is set when it did. Never holds more than limit + 1 bytes, so
// an endless device costs nothing. False on a read error (text holds what came before it).
bool readAtMost(int fd, size_t limit, std::string& text, bool& cut);

// Writes all n bytes to fd, going on after short writes and interruptions; false with errno set
// when a write fails or takes nothing.
bool writeAll(int fd, const void* bytes, size_t n);

// Reads from until its end and writes every byte to to (writeAll); false with errno set when a
// read or a write fails.
bool copyAll(int from, int to);

// The whole of the regular file at path in bytes, opened with openInputFile; false with why set
// when it cannot be opened or read, or holds more than limit bytes (bytes is then empty).
bool readInputFile(const std::string& path, std::string& bytes, std::string& why,
                   size_t limit = size_t(1) << 30);

} // namespace zelvar
