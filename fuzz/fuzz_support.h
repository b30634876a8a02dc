// Shared by the fuzz targets: a scratch folder of this process for parsers that read paths, and
// the split of one input into several files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zelvar::fuzz {

// A folder of this process in memory (/dev/shm) where there is one, else under the temporary
// folder: a file written to disk on every run would slow fuzzing a hundredfold. Removed when the
// process ends normally; parallel fuzzing processes each have their own.
inline const std::filesystem::path& scratchDir() {
    static const struct Dir {
        std::filesystem::path path;
        Dir() {
            const bool shm = ::access("/dev/shm", W_OK | X_OK) == 0;
            path =
                (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                ("zv_fuzz_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}

// Writes bytes to name in the scratch folder, replacing what was there; returns the path.
inline std::string writeScratch(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = scratchDir() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

inline std::string_view asText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// An input that stands for several files holds them one after the other, each ended by this
// marker; parts the input does not reach are empty.
inline constexpr std::string_view kPartMarker = "\n--zv-part--\n";

inline std::vector<std::string_view> splitParts(std::string_view input, size_t count) {
    std::vector<std::string_view> parts(count);
    for (size_t i = 0; i < count && !input.empty(); ++i) {
        const size_t end = i + 1 == count ? std::string_view::npos : input.find(kPartMarker);
        parts[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{}
                                              : input.substr(end + kPartMarker.size());
    }
    return parts;
}

} // namespace zelvar::fuzz
