// Start-up, engine binding and lifecycle of the bridge, as the recording engine sees them.
#include "au_fixture.h"

#include "platform/aukit/au_component.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

// The bridge's log stream opens its file through the C library's fopen64 (the C++ library's
// file streams do). This program's own definition comes first in every lookup, the bridge's
// included, so it sees each log file the bridge chooses, whether or not the file can be made
// there, and then hands the call on.
namespace {
std::mutex gOpenedLock;
std::vector<std::string> gOpened; // paths whose file name starts with "BrassoonAU_"
} // namespace

extern "C" [[gnu::visibility("default")]] FILE* fopen64(const char* path, const char* mode) {
    using Open = FILE* (*)(const char*, const char*);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen64"));
    if (path != nullptr && std::strstr(path, "/BrassoonAU_") != nullptr) {
        std::lock_guard<std::mutex> hold(gOpenedLock);
        gOpened.emplace_back(path);
    }
    return next(path, mode);
}

namespace au_test {
namespace {

std::vector<std::string> logFilesOpened() {
    std::lock_guard<std::mutex> hold(gOpenedLock);
    return gOpened;
}

using Calls = std::vector<std::string>;

TEST_F(BridgeTest, LifecycleReachesTheEngineInOrder) {
    installPreferences();
    {
        auto u = open();
        ASSERT_TRUE(u);
        ASSERT_EQ(u->setParameter(5, 0.25f), noErr);
        ASSERT_EQ(u->initialize(), noErr);
        ASSERT_EQ(u->uninitialize(), noErr);
        ASSERT_EQ(u->initialize(), noErr);
    }
    const Calls golden = {
        "8",
        "9 channels=2 compat=0 dir=" + dataDir,
        "11 44100 512",
        "32 48",
        "13 0",
        "17 5 0.25",
        "12",           // cleanup
        "11 44100 512", // the second Initialize reconfigures the same instance
        "32 48",
        "13 0",
        "17 5 0.25",
        "34 0", // the destructor unregisters before destroying
        "10",
    };
    EXPECT_EQ(calls(), golden);
    EXPECT_EQ(te<int (*)()>("te_instances")(), 0);
}

TEST_F(BridgeTest, VersionTextDecidesCompatibilityAndRenderOpcode) {
    struct Case {
        const char* text;
        uint64_t compat;
        const char* render;
    };
    // Each unit reads the version at start-up; one engine serves them all in turn.
    const Case cases[] = {{"1025", 1, "15 frames=64"},
                          {"1026", 0, "15 frames=64"},
                          {"1055", 0, "15 frames=64"},
                          {"1056", 0, "31 frames=64"},
                          {"abc", 0, "15 frames=64"}}; // no number: stays 1025, no compatibility
    installPreferences();
    for (const Case& c : cases) {
        te<void (*)(const char*)>("te_set_version")(c.text);
        clearCalls();
        {
            auto u = openInitialized();
            ASSERT_TRUE(u);
            ASSERT_EQ(u->render(64), noErr);
        }
        const Calls got = calls();
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], "9 channels=2 compat=" + std::to_string(c.compat) + " dir=" + dataDir)
            << c.text;
        EXPECT_EQ(callsOf({15, 31}), Calls{c.render}) << c.text;
        // Each unit was the process's last: its log is still there to read.
        EXPECT_EQ(logLines("I:", "fetched VimoVersion:" + std::string(c.text)).size(), 1u);
        EXPECT_EQ(logLines("I:", "Turned on Vimo 1.025 compatibility slots").size(),
                  c.compat ? 1u : 0u)
            << c.text;
    }
}

TEST_F(BridgeTest, StartupFailuresLogOnceAndLeaveAUnitWithoutEngine) {
    struct Case {
        const char* name;
        bool baseDir, path;
        std::string enginePath;
        std::string error;
    };
    const std::string missing = root + "/no such engine";
    const Case cases[] = {
        {"A", false, true, ZV_TEST_ENGINE_BUNDLE, "Can't get base_dir from configuration"},
        {"B", true, false, ZV_TEST_ENGINE_BUNDLE, "Can't get path from configuration"},
        {"C", true, true, missing, "Can't load engine bundle from : " + missing},
        {"D", true, true, root, "CFBundleGetFunctionPointerForName failed for vimoOpcode"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home + "/Library/Preferences");
        if (c.baseDir)
            writePreference(kProductDomain, "base_dir", dataDir);
        if (c.path)
            writePreference(kEngineDomain, "path", c.enginePath);
        clearCalls();
        auto u = open();
        ASSERT_TRUE(u) << c.name;
        EXPECT_EQ(logLines("E:", c.error).size(), 1u) << c.name;
        EXPECT_EQ(logLines("E:", "").size(), 1u) << c.name << ": one error line only";
        uint32_t size = 0;
        bool writable = false;
        ASSERT_EQ(u->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                     size, writable),
                  noErr);
        EXPECT_EQ(size, 0u) << c.name << ": no parameters";
        EXPECT_EQ(u->initialize(), noErr) << c.name;
        ASSERT_EQ(u->render(64), noErr);
        EXPECT_EQ(u->output()[0], std::vector<float>(64, 0.0f)) << c.name << ": silence";
        EXPECT_TRUE(calls().empty()) << c.name;
        u.reset(); // closes the log; the next case starts a fresh one
    }
}

TEST_F(BridgeTest, DataFolderTooLongForTheEngineIsAStartupFailure) {
    const std::string longDir = root + "/" + std::string(520, 'd');
    writePreference(kProductDomain, "base_dir", longDir);
    writePreference(kEngineDomain, "path", ZV_TEST_ENGINE_BUNDLE);
    auto u = open();
    ASSERT_TRUE(u);
    EXPECT_EQ(logLines("E:", "base_dir is longer than 511 bytes").size(), 1u);
    EXPECT_EQ(u->initialize(), noErr);
    EXPECT_TRUE(callsOf({9}).empty());
}

TEST_F(BridgeTest, ChannelCountsOtherThanStereoAreRefused) {
    installPreferences();
    for (uint32_t channels : {1u, 3u, 4u}) {
        auto u = open();
        ASSERT_TRUE(u);
        ASSERT_EQ(u->setOutputFormat(0, 44100, channels), noErr);
        EXPECT_EQ(u->initialize(), kAudioUnitErr_FormatNotSupported) << channels;
    }
    EXPECT_TRUE(callsOf({9}).empty());
}

TEST_F(BridgeTest, SampleRateChangeReconfiguresOnlyWhenTheRateChanges) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    u->listenToProperty(kAudioUnitProperty_StreamFormat);
    clearCalls();
    ASSERT_EQ(u->setOutputFormat(0, 44100, 2), noErr);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(u->notices.empty());
    ASSERT_EQ(u->setOutputFormat(0, 48000, 2), noErr);
    EXPECT_EQ(calls(), (Calls{"12", "11 48000 512", "13 0"}));
    ASSERT_EQ(u->notices.size(), 1u);
    EXPECT_EQ(u->notices[0].scope, kAudioUnitScope_Output);
    // The engine keeps the channels it was made with.
    EXPECT_EQ(u->setOutputFormat(0, 48000, 4), kAudioUnitErr_PropertyNotWritable);
}

TEST_F(BridgeTest, OneLogForTheProcessReopenedAfterTheLastUnitCloses) {
    installPreferences();
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(logLines("I:", "fetched VimoVersion:").size(), 2u);
    first.reset();
    EXPECT_NE(logText().back(), '@') << "still open while one unit lives";
    second.reset();
    EXPECT_EQ(logText().back(), '@') << "closed cleanly with the last unit";
    auto third = open();
    ASSERT_TRUE(third);
    EXPECT_EQ(logLines("I:", "fetched VimoVersion:").size(), 1u) << "a fresh log";
    // The old log ended cleanly, so no copy of it was kept.
    size_t logs = 0;
    for (auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(logPath()).parent_path()))
        logs += e.path().extension() == ".log";
    EXPECT_EQ(logs, 1u);
}

TEST_F(BridgeTest, WithoutAnApplicationSupportFolderNoLogIsWritten) {
    // A file where the folder should be: the folder cannot be had or made.
    std::filesystem::create_directories(home + "/Library");
    std::ofstream(home + "/Library/Application Support") << "not a folder";
    installPreferences();
    const size_t before = logFilesOpened().size();
    {
        auto u = openInitialized();
        ASSERT_TRUE(u);
        EXPECT_EQ(u->render(64), noErr);
    }
    // Not at the file system's root (the user path left empty) nor anywhere else.
    EXPECT_EQ(logFilesOpened().size(), before);

    // With the folder, the one log path is the product's folder in it.
    std::filesystem::remove(home + "/Library/Application Support");
    {
        auto u = openInitialized();
        ASSERT_TRUE(u);
    }
    const std::vector<std::string> opened = logFilesOpened();
    ASSERT_GT(opened.size(), before) << "the log is no longer opened through fopen64";
    for (size_t i = before; i < opened.size(); ++i)
        EXPECT_EQ(opened[i], logPath());
}

TEST_F(BridgeTest, EngineCallingBackWhileTheLastUnitClosesNeverWritesAClosedLog) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    auto fire =
        te<int32_t (*)(int32_t, const char*, const char*, int32_t, int32_t)>("te_fire_host");
    EXPECT_EQ(fire(0x1000, "t", "c", 0, 0), 0);
    u.reset();
    // Unregistered before the log closed: nothing reaches the unit any more.
    EXPECT_EQ(fire(0x1000, "t", "c", 0, 0), -1);
    EXPECT_EQ(logText().back(), '@');
}

TEST_F(BridgeTest, EngineThreadCallingBackAsTheUnitClosesStopsBeforeTheLogCloses) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    auto fire =
        te<int32_t (*)(int32_t, const char*, const char*, int32_t, int32_t)>("te_fire_host");
    std::atomic<int> answered{0};
    std::thread engineThread([&] {
        while (fire(0x1001, "busy", nullptr, 1, 0) == 0)
            ++answered;
    });
    while (answered < 10)
        std::this_thread::yield();
    u.reset();
    engineThread.join();
    const std::string log = logText();
    EXPECT_EQ(log.back(), '@');
    // Every line the engine thread wrote is whole and before the closing lines.
    const size_t closing = log.rfind(" closed on: ");
    ASSERT_NE(closing, std::string::npos);
    EXPECT_EQ(log.find("VIMO ProgressDialog", closing), std::string::npos);
    EXPECT_GE(logLines("I:", "0x").size(), 10u);
}

TEST_F(BridgeTest, SelectorEntryOpensAndClosesAUnit) {
    installPreferences();
    using Entry = OSStatus (*)(ComponentParameters*, void*);
    auto entry = reinterpret_cast<Entry>(bridge().symbol("SamplerAUEntry"));
    ASSERT_NE(entry, nullptr);
    void* unit = nullptr;
    ComponentParameters opening{kComponentOpenSelect, {}};
    ASSERT_EQ(entry(&opening, &unit), noErr);
    ASSERT_NE(unit, nullptr);
    ComponentParameters version{kComponentVersionSelect, {}};
    EXPECT_EQ(entry(&version, unit), 0x19040);
    ComponentParameters closing{kComponentCloseSelect, {}};
    EXPECT_EQ(entry(&closing, unit), noErr);
    EXPECT_EQ(calls(), (Calls{"8"}));
}

} // namespace
} // namespace au_test
