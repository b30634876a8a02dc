#pragma once
// Read-only file mappings with a process-wide registry of what is mapped.

#include <cstdint>
#include <string>

namespace zelvar {

// Maps the whole file read-only; sets size (0 on failure). Null when the file cannot be
// opened, is empty, is longer than 0xFFFFFFFE bytes or cannot be mapped; no descriptor stays
// open on failure. Safe to call from many threads.
const unsigned char* AllocMemFile(const std::string& path, uint64_t& size);

// Unmaps a mapping made by AllocMemFile; null and unknown addresses are ignored.
void FreeMemFile(const void* base);

// Makes every page of size bytes at data present now, so reading them later (on the audio
// thread) takes no page fault while the file stays in memory.
void PrefaultMemFile(const void* data, uint64_t size);

// Number of live mappings (for leak checks).
size_t MemFileCount();

} // namespace zelvar
