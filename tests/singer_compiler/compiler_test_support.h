// Recordings for compiler tests: an in-memory host that lends recordings through opcodes 1 and
// 2, and signals of known pitch.
#pragma once

#include "singer/compiler/recording_handle.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace acme::testing {

struct FakeRecording {
    double rate = 16000.0;
    std::vector<float> samples;
    std::vector<HostAudioRegion> regions;
    int failFromOpen = -1; // opens of this recording from this number on fail (0 = first)
    int throwAtOpen = -1;  // this open of the recording throws std::bad_alloc (0 = first)
    int opens = 0;
};

// A recording handle that is already open over samples, for analyses that take one directly.
inline PseudoHaf handleOf(const std::vector<float>& samples, double rate) {
    PseudoHaf h;
    h.ok = 1;
    h.sampleRate = rate;
    h.samples = samples.data();
    h.frameCount = static_cast<int64_t>(samples.size());
    return h;
}

inline HostAudioRegion region(uint64_t start, uint64_t length, const std::string& label) {
    HostAudioRegion r;
    r.start = start;
    r.length = length;
    std::strncpy(r.label, label.c_str(), sizeof r.label - 1);
    return r;
}

// Answers opcodes 1 and 2 from recordings keyed by path; counts opens and releases.
class FakeHost {
public:
    FakeHost() {
        record_.host.callback = &FakeHost::callback;
        record_.owner = this;
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    Host* host() { return &record_.host; }
    std::map<std::string, FakeRecording> files;
    int opens = 0, releases = 0;

    // Handles for the given paths, each with its own record, as the compile run makes them.
    std::vector<PseudoHaf> handles(const std::vector<std::string>& paths) {
        std::vector<PseudoHaf> out;
        for (const std::string& p : paths) {
            texts_.push_back(std::make_unique<std::string>(p));
            records_.push_back(std::make_unique<HostAudioFile>());
            records_.back()->sdkVersion = 1906;
            records_.back()->path = texts_.back()->c_str();
            PseudoHaf h;
            h.path = texts_.back()->c_str();
            h.open = hafOpen;
            h.close = hafClose;
            h.host = host();
            h.record = records_.back().get();
            out.push_back(h);
        }
        return out;
    }

private:
    struct Record {
        Host host;
        FakeHost* owner;
    };
    static intptr_t callback(Host* h, int32_t opcode, int64_t, void* data) {
        FakeHost& self = *reinterpret_cast<Record*>(h)->owner;
        // The compiler opens and releases recordings from its workers.
        std::lock_guard<std::mutex> hold(self.lock_);
        auto* file = static_cast<HostAudioFile*>(data);
        if (opcode == 1) {
            ++self.opens;
            file->ok = 0;
            auto it = self.files.find(file->path);
            if (it == self.files.end())
                return -1;
            FakeRecording& r = it->second;
            const int n = r.opens++;
            if (n == r.throwAtOpen)
                throw std::bad_alloc();
            if (r.failFromOpen >= 0 && n >= r.failFromOpen)
                return -1;
            file->ok = 1;
            file->sampleRate = r.rate;
            file->samples = r.samples.data();
            file->frameCount = static_cast<int64_t>(r.samples.size());
            file->regionCount = static_cast<int32_t>(r.regions.size());
            file->regions = r.regions.data();
        } else if (opcode == 2) {
            ++self.releases;
            file->ok = 0;
            file->samples = nullptr;
            file->regions = nullptr;
        }
        return 0;
    }
    Record record_;
    std::mutex lock_;
    std::vector<std::unique_ptr<std::string>> texts_;
    std::vector<std::unique_ptr<HostAudioFile>> records_;
};

// A vowel-like sound: a glottal pulse train of pitch f0 through resonators at 700, 1220 and
// 2600 Hz, peak about 0.5.
inline std::vector<float> vowel(double rate, double f0, double seconds) {
    const size_t n = static_cast<size_t>(rate * seconds);
    std::vector<float> x(n, 0.0f);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        phase += f0 / rate;
        if (phase >= 1.0) {
            phase -= 1.0;
            x[i] = 1.0f;
        }
    }
    for (double f : {700.0, 1220.0, 2600.0}) {
        const double r = std::exp(-M_PI * 100.0 / rate), w = 2.0 * M_PI * f / rate;
        const double a1 = 2.0 * r * std::cos(w), a2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double y = x[i] * (1.0 - r) + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x[i] = static_cast<float>(y);
        }
    }
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    for (float& v : x)
        v *= 0.5f / std::max(peak, 1e-9f);
    return x;
}

inline std::vector<float> sine(double rate, double f, double seconds, float amplitude = 0.5f) {
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude *
               static_cast<float>(std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate));
    return x;
}

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        path_ = std::filesystem::temp_directory_path() /
                ("zv_compiler_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string path() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace acme::testing
