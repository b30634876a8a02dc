// Runs a support tool as a user would, in a temporary home and system root of its own, and
// reads back what it printed and left behind.
#pragma once

#include "../base/temp_folder.h"
#include "../cf/plistlib.h"
#include "tests/support/file_bytes.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zelvar::testing {

struct ToolRun {
    int exitCode = -1000;
    std::string out, err;
};

inline std::string readWhole(const std::string& path) {
    return test_support::readFileBytes(path);
}

// Writes a preference file from a Python expression, failing the test when Python fails.
inline void writePlist(const std::string& path, const std::string& pythonValue) {
    bool ok = false;
    const std::string out = dumpPlist(path, pythonValue, ok);
    EXPECT_TRUE(ok) << out;
}

inline bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class ToolFixture {
public:
    ToolFixture() {
        home = folder / "home";
        root = folder / "root";
        ::mkdir(home.c_str(), 0755);
        ::mkdir(root.c_str(), 0755);
    }

    std::string userPrefs(const std::string& domain) const {
        return home + "/Library/Preferences/" + domain + ".plist";
    }
    std::string systemPrefs(const std::string& domain) const {
        return root + "/Library/Preferences/" + domain + ".plist";
    }
    std::string support() const { return home + "/Library/Application Support"; }

    // Makes the folders and writes the file.
    void put(const std::string& path, const std::string& bytes) const {
        run({"/bin/mkdir", "-p", path.substr(0, path.find_last_of('/'))});
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Runs argv[0] (a path) with the temporary home and system root; extra holds NAME=value
    // entries added to the environment.
    ToolRun run(const std::vector<std::string>& argv,
                const std::vector<std::string>& extra = {}) const {
        ToolRun result;
        const std::string outPath = folder / "stdout", errPath = folder / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> env{"HOME=" + home, "ZELVAR_SYSTEM_ROOT=" + root,
                                     "PATH=/usr/bin:/bin", "LC_ALL=C"};
        env.insert(env.end(), extra.begin(), extra.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = 0;
        // setsid: no controlling terminal, so a dialog never waits for a person.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        if (posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        result.out = readWhole(outPath);
        result.err = readWhole(errPath);
        return result;
    }

    static std::string tool(const std::string& name) {
        return std::string(ZV_BUILD_DIR) + "/bin/" + name;
    }

    // Python's answer to a script (plistlib imported), failing the test when Python fails.
    static std::string python(const std::string& script) {
        bool ok = false;
        const std::string out = runPython(script, ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }

    TempFolder folder;
    std::string home, root;
};

} // namespace zelvar::testing
