// Runs a program of the build (build/bin) with standard error joined to its output, for tests
// of what a command says and how it exits. Needs ZV_BUILD_DIR defined by the test's target.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test_support {

// A shell command line with standard error joined to its output; the exit status, or -1 where
// the command did not exit normally.
inline int runShellLine(const std::string& line, std::string& output) {
    FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    output.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status, or -1 where the program did not exit normally.
inline int runBuilt(const std::string& arguments, std::string& output) {
    return runShellLine(std::string(ZV_BUILD_DIR) + "/bin/" + arguments, output);
}

// The same under a limit on the program's address space (RLIMIT_AS, in kilobytes): a program
// that bounds its memory ends with its own message within it, never with a signal.
inline int runBuiltWithin(unsigned long kilobytes, const std::string& arguments,
                          std::string& output) {
    return runShellLine("ulimit -v " + std::to_string(kilobytes) + " && exec " +
                            std::string(ZV_BUILD_DIR) + "/bin/" + arguments,
                        output);
}

} // namespace test_support
