// A whole file read at once, for tests that compare what was written or damage a copy of it.
// A file that cannot be opened reads as empty, which the comparison then reports.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

template <class Bytes = std::string> Bytes readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_support
