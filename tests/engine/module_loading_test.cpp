// Loading modules and the vimo tool's answers, good modules and broken ones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "engine_test_support.h"
#include "platform/engine/commands/command.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"

namespace zelvar::engine {
namespace {

using testing::ScratchDir;
using testing::testModule;

struct VimoRun {
    int status;
    std::string out;
    std::string err;
};

VimoRun vimo(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runVimo(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(VimoInfo, PrintsTheInfoRecordOfEachKind) {
    struct Case {
        const char* module;
        const char* expected;
    } cases[] = {
        {"spy_effect", "id: com.zelvar.test.spy-effect\nsdk: 1906\nkind: effect\nname: Spy "
                       "Effect\nmenu: Zelvar\tSpy Effect\n"
                       "flags: 0\nblock types: 36979 36980 36981\n"},
        {"spy_instrument",
         "id: com.zelvar.test.spy-instrument\nsdk: 1906\nkind: instrument\nname: Spy Instrument\n"
         "menu: Zelvar\tSpy Instrument\nflags: 0\nblock types:\n"},
        {"spy_source", "id: com.zelvar.test.spy-source\nsdk: 1906\nkind: source\nname: Spy "
                       "Source\nmenu: Zelvar\tSpy Source\n"
                       "flags: 65536\nblock types:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const VimoRun r = vimo({"info", testModule(c.module)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

// The modules that ship, where they are built: each one's record follows the frame's rules.
TEST(VimoInfo, EveryDeliverableHasAConsistentInfoRecord) {
    const std::filesystem::path deliverables = std::string(ZV_BUILD_DIR) + "/plugins";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(deliverables, ec)) {
        if (entry.path().extension() != ".so")
            continue;
        SCOPED_TRACE(entry.path().string());
        const VimoRun r = vimo({"info", entry.path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> fields;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(": ");
            fields[line.substr(0, colon == std::string::npos ? line.size() - 1 : colon)] =
                colon == std::string::npos ? "" : line.substr(colon + 2);
        }
        EXPECT_EQ(fields["sdk"], "1906");
        EXPECT_FALSE(fields["name"].empty());
        EXPECT_EQ(fields["menu"], "Zelvar\t" + fields["name"]);
        EXPECT_EQ(fields["flags"], fields["kind"] == "source" ? "65536" : "0");
        EXPECT_EQ(fields.count("block types"), 1u);
    }
}

// Every refusal is one line on the error stream and a failing status; nothing on the output.
TEST(VimoInfo, RefusesBrokenModulesInOneLine) {
    ScratchDir dir;
    const std::string textFile = dir.file("notes.so");
    std::ofstream(textFile) << "not a module\n";
    // Truncated copies of a good module: the system loader would map pages past their end and
    // die of SIGBUS.
    std::ifstream whole(testModule("spy_effect"), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), 20000u);
    std::vector<std::string> truncated;
    for (size_t n : {64, 1000, 4096, 20000}) { // its segments run to about 29,000 bytes
        truncated.push_back(dir.file("cut" + std::to_string(n) + ".so"));
        std::ofstream(truncated.back(), std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(n));
    }
    const std::string fifo = dir.file("fifo.so");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {textFile, "cannot load module"},
        {dir.file("missing.so"), "cannot load module"},
        {testModule("bad_missing_export"), "lacks the export deleteInstance"},
        {testModule("bad_sdk_version"), "has SDK version 1905, expected 1906"},
        {testModule("bad_block_type"), "lists unknown block type 12345"},
        {testModule("bad_unterminated_id"), "has no valid plugin id"},
        {testModule("bad_refuses_id"), "refused to create plugin com.zelvar.test.bad"},
        {testModule("bad_null_object"), "created an instance without a plugin object"},
        {testModule("bad_no_plugins"), "holds no plugin"},
        {testModule("bad_no_info"), "gives no info record for plugin 0"},
        {testModule("bad_unknown_kind"), "has unknown plugin kind 7"},
        {testModule("bad_too_many_types"), "lists 9 block types, at most 8 allowed"},
        {testModule("bad_struct_version"), "created an instance of SDK version 1905"},
        {testModule("bad_effect_with_render"), "created an effect plugin with a render entry"},
        {testModule("bad_source_without_render"), "created a source plugin without a render entry"},
        {"/", "cannot load module"},
        {"libc.so.6", "cannot load module libc.so.6"}, // a bare name is a file here, not a library
        {truncated[0], "truncated"},
        {truncated[1], "truncated"},
        {truncated[2], "truncated"},
        {truncated[3], "truncated"},
        {fifo, "is a FIFO"}, // refused at once, not waited on
        {dir.file(""), "is a folder"},
        {testModule("bad_data_exports"), "exports getNumVimoPlugins as data, not as a function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const VimoRun r = vimo({"info", c.path});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(r.err.rfind("vimo: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST(VimoCommandLine, HelpListsCommandsAndBadUsageFails) {
    const VimoRun help = vimo({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const Command* c : commandTable())
        EXPECT_NE(help.out.find(std::string("  ") + c->name), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "usage: vimo"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"info"}, "info takes one module path"},
        {{"info", "a.so", "b.so"}, "info takes one module path"},
    };
    for (const Case& c : cases) {
        const VimoRun r = vimo(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// The installed tool behaves as the in-process one, crash-free, with its exit status.
TEST(VimoCommandLine, ExecutableRunsInfoAndRefusesNonModules) {
    ScratchDir dir;
    const std::string vimoPath = std::string(ZV_BUILD_DIR) + "/bin/vimo";
    const std::string out = dir.file("out.txt");
    const std::string err = dir.file("err.txt");
    ASSERT_EQ(
        std::system(
            (vimoPath + " info " + testModule("spy_source") + " >" + out + " 2>" + err).c_str()),
        0);
    EXPECT_EQ(testing::readLines(out).at(2), "kind: source");
    // A bare module name is the file in the current folder.
    ASSERT_EQ(std::system(("cd " + std::string(ZV_BUILD_DIR) + "/tests/modules && " + vimoPath +
                           " info spy_effect.so >" + out + " 2>" + err)
                              .c_str()),
              0);
    EXPECT_EQ(testing::readLines(out).at(0), "id: com.zelvar.test.spy-effect");
    const int status = std::system((vimoPath + " info /dev/null >" + out + " 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testing::readLines(err).size(), 1u);
}

// The dynamic symbols a module defines, as nm lists them.
std::set<std::string> exportedSymbols(const std::string& path) {
    std::set<std::string> names;
    FILE* p = ::popen(("nm -D --defined-only " + path + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string address, type, name;
        if (in >> address >> type >> name)
            names.insert(name);
    }
    ::pclose(p);
    return names;
}

// Hidden visibility and the version script: a module shows the engine its four entries and
// nothing else, so modules loaded together never bind to each other's copies of shared code.
TEST(PluginModule, ExportsOnlyTheFourEntries) {
    const std::set<std::string> four = {"deleteInstance", "fillVimoPluginInfo", "getNumVimoPlugins",
                                        "newInstance"};
    std::vector<std::string> modules = {testModule("spy_effect"), testModule("spy_instrument"),
                                        testModule("spy_source")};
    const std::filesystem::path deliverables = std::string(ZV_BUILD_DIR) + "/plugins";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(deliverables, ec)) {
        if (entry.path().extension() == ".so")
            modules.push_back(entry.path().string());
    }
    for (const std::string& m : modules)
        EXPECT_EQ(exportedSymbols(m), four) << m;
}

TEST(PluginModule, TwoModulesLoadSideBySide) {
    std::string error;
    auto a = PluginModule::load(testModule("spy_effect"), error);
    auto b = PluginModule::load(testModule("spy_source"), error);
    ASSERT_TRUE(a && b) << error;
    EngineHost host;
    auto ia = PluginInstance::create(*a, host, error);
    auto ib = PluginInstance::create(*b, host, error);
    ASSERT_TRUE(ia && ib) << error;
    EXPECT_NE(ia->pluginStruct()->dispatch,
              ib->pluginStruct()->dispatch); // each module its own frame
    EXPECT_EQ(ia->pluginStruct()->render, nullptr);
    EXPECT_NE(ib->pluginStruct()->render, nullptr);
}

} // namespace
} // namespace zelvar::engine
