// The engine's answers to the host callback, as a plugin calls it.
#include <gtest/gtest.h>

#include "platform/engine/engine_host.h"

namespace zelvar::engine {
namespace {

using namespace VIMOPluginSDK;

TEST(EngineHost, AnswersTheCallbackByOpcode) {
    EngineHost engine;
    engine.setSDKVersion(2001);
    Host* host = engine.host();
    ASSERT_NE(host->callback, nullptr);
    int32_t version = 0;
    struct Case {
        const char* what;
        Host* host;
        int32_t opcode;
        void* data;
        intptr_t result;
    } cases[] = {
        {"version", host, kHostGetSDKVersion, &version, 0},
        {"version without a place to write it", host, kHostGetSDKVersion, nullptr, -1},
        {"open without a record", host, kHostOpenAudioFile, nullptr, -1},
        {"release without a record", host, kHostReleaseAudioFile, nullptr, -1},
        {"unknown opcode", host, 3, &version, -1},
        {"negative opcode", host, -5, nullptr, -1},
        {"no host record", nullptr, kHostGetSDKVersion, &version, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->callback(c.host, c.opcode, 0, c.data), c.result) << c.what;
    EXPECT_EQ(version, 2001);
    EXPECT_EQ(engine.unknownOpcodes(), 2);
}

// Two engines in one process answer through their own records.
TEST(EngineHost, EachRecordFindsItsOwnEngine) {
    EngineHost a, b;
    a.setSDKVersion(1906);
    b.setSDKVersion(1800);
    int32_t va = 0, vb = 0;
    a.host()->callback(a.host(), kHostGetSDKVersion, 0, &va);
    b.host()->callback(b.host(), kHostGetSDKVersion, 0, &vb);
    EXPECT_EQ(va, 1906);
    EXPECT_EQ(vb, 1800);
}

} // namespace
} // namespace zelvar::engine
