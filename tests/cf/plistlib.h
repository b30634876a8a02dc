// Python's plistlib as the outside reference for property-list files: scripts that write
// files for our readers and check the files our writers leave.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar::testing {

// Runs the script with python3 (plistlib, datetime and sys imported) and returns what it
// prints, standard error included; ok is false when python3 fails or is missing.
inline std::string runPython(const std::string& script, bool& ok) {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/zvplist-XXXXXX";
    const int fd = ::mkstemp(path.data());
    ok = false;
    if (fd < 0)
        return "cannot make a script file";
    ::close(fd);
    std::ofstream(path) << "import plistlib, datetime, sys\n" << script << "\n";
    std::string output;
    // Debian's own interpreter when it is there (quicker to start than wrappers on the path).
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (FILE* p = ::popen((python + " '" + path + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            output.append(buffer, n);
        const int status = ::pclose(p);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::unlink(path.c_str());
    return output;
}

// A Python string literal of arbitrary bytes.
inline std::string pyBytes(const std::string& bytes) {
    std::string out = "b'";
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + "'";
}

// A Python str literal of UTF-8 text.
inline std::string pyText(const std::string& text) {
    return pyBytes(text) + ".decode('utf-8')";
}

// Writes a property-list file at path, its folders made, from a Python expression; returns what
// Python printed, ok as runPython gives it.
inline std::string dumpPlist(const std::string& path, const std::string& pythonValue, bool& ok) {
    return runPython("import os\nos.makedirs(os.path.dirname(" + pyText(path) +
                         "), exist_ok=True)\nplistlib.dump(" + pythonValue + ", open(" +
                         pyText(path) + ", 'wb'))",
                     ok);
}

} // namespace zelvar::testing
