// The host's side of every bridge test: a temporary home whose preferences point the bridge
// at the recording engine, the bridge bundle opened as a host opens it, and the engine's
// control functions. Bundles are never unloaded, so each test resets the engine's state.
#pragma once

#include "audiounit/engine_protocol.h"
#include "platform/aukit/host_harness.h"
#include "platform/cf/preferences.h"
#include "platform/cf/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace au_test {

inline const char* kProductDomain = "com.Zelvar Sound Labs, Inc.Brassoon";
inline const char* kEngineDomain = "com.zelvar.vimo";

class BridgeTest : public ::testing::Test {
protected:
    // Preferences written by SetUp; a test changes them before calling SetUp's helpers.
    void SetUp() override {
        char pattern[] = "/tmp/zv_au_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/home";
        dataDir = root + "/data";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root + "/system");
        std::filesystem::create_directories(dataDir);
        // The bridge's own copy of the folder code reads $HOME; this process's copy is told
        // directly. The system root is a temporary folder here, and only read by the bridge.
        setenv("HOME", home.c_str(), 1);
        setenv("ZV_DIALOG_ANSWERS", "OK", 1);
        zelvar::cf::setHomeDirectoryOverride(home);
        zelvar::cf::setSystemRootOverride(root + "/system");
        engine = dlopen(ZV_TEST_ENGINE_EXE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine, nullptr) << dlerror();
        // The engine (and the bridge) stay loaded from one test to the next: each test starts
        // from an engine without calls or settings, and no unit left open.
        te<void (*)()>("te_restart")();
        ASSERT_EQ(te<int (*)()>("te_instances")(), 0);
    }

    void TearDown() override {
        zelvar::cf::setHomeDirectoryOverride("");
        zelvar::cf::setSystemRootOverride("");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void writePreference(const char* domain, const char* key, const std::string& value) {
        const zelvar::cf::PlistValue v = zelvar::cf::PlistValue::string(value);
        ASSERT_TRUE(zelvar::cf::succeeded(zelvar::cf::setPreferenceValue(
            domain, key, &v, zelvar::cf::PreferenceScope::CurrentUser)));
    }

    void installPreferences() {
        writePreference(kProductDomain, "base_dir", dataDir);
        writePreference(kEngineDomain, "path", ZV_TEST_ENGINE_BUNDLE);
    }

    static aukit::PlugInBundle& bridge() {
        static std::unique_ptr<aukit::PlugInBundle> b = [] {
            std::string error;
            auto loaded = aukit::PlugInBundle::load(ZV_AU_BUNDLE, error);
            EXPECT_TRUE(loaded) << error;
            return loaded;
        }();
        return *b;
    }

    // Opens a unit (stereo at 44.1 kHz, 512 frames a slice, as hosts set it up).
    std::unique_ptr<aukit::HostedUnit> open() {
        OSStatus status = 0;
        auto u = aukit::HostedUnit::open(bridge(), status);
        EXPECT_EQ(status, noErr);
        if (u) {
            EXPECT_EQ(u->setOutputFormat(0, 44100, 2), noErr);
            EXPECT_EQ(u->setMaxFramesPerSlice(512), noErr);
        }
        return u;
    }

    std::unique_ptr<aukit::HostedUnit> openInitialized() {
        auto u = open();
        if (u) {
            EXPECT_EQ(u->initialize(), noErr);
        }
        return u;
    }

    template <class F> F te(const char* name) {
        auto f = reinterpret_cast<F>(dlsym(engine, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    std::vector<std::string> calls() {
        std::vector<std::string> out;
        auto count = te<int (*)()>("te_call_count");
        auto call = te<const char* (*)(int)>("te_call");
        for (int i = 0; i < count(); ++i)
            out.push_back(call(i));
        return out;
    }
    void clearCalls() { te<void (*)()>("te_reset")(); }
    // Calls from the log whose opcode is one of ops, in order.
    std::vector<std::string> callsOf(std::initializer_list<int> ops) {
        std::vector<std::string> out;
        for (const std::string& c : calls()) {
            const int op = std::atoi(c.c_str());
            for (int o : ops) {
                if (o == op)
                    out.push_back(c);
            }
        }
        return out;
    }

    std::string logPath() const {
        return home + "/Library/Application Support/Zelvar Sound Labs, Inc/Brassoon/BrassoonAU_" +
               program_invocation_short_name + ".log";
    }
    std::string logText() const {
        std::ifstream in(logPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Log lines whose text (after the kind, thread and time) starts with prefix.
    std::vector<std::string> logLines(const std::string& kind, const std::string& text) const {
        std::vector<std::string> out;
        std::istringstream in(logText());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(kind, 0) != 0)
                continue;
            // kind, thread ":" time ":" text
            size_t p = line.find(':', kind.size());
            p = p == std::string::npos ? p : line.find(':', p + 1);
            if (p != std::string::npos && line.compare(p + 1, text.size(), text) == 0)
                out.push_back(line.substr(p + 1));
        }
        return out;
    }

    std::string root, home, dataDir;
    void* engine = nullptr;
};

} // namespace au_test
