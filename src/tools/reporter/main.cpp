/*
 * Starts the reporter: without arguments it applies the folder overrides, then returns what run()
 * returns; otherwise it prints the usage text.
 */
#include "tools/common/folder_overrides.h"
#include "tools/reporter/notice.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc > 1) {
        // Only the first argument counts: help goes to standard output with 0, anything else to
        // standard error with 2.
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        (help ? std::cout : std::cerr)
            << (help ? "" : std::string("Unknown argument: ") + argv[1] + "\n")
            << "VimoReporter takes no arguments. After you agree to its notice (Ok), it writes a\n"
               "report of the VIMO configuration, the engine and this machine into its log,\n"
               "gathers the engine's and the registered products' logs and packs them into\n"
               "\"Vimo logs <user>.tar.gz\" on your desktop. Exit code 0.\n"
               "The notice is answered on the terminal, or by ZV_DIALOG_ANSWERS (Ok or Cancel);\n"
               "without either, or with any other answer, nothing is done.\n";
        return help ? 0 : 2;
    }
    // Must come before run(), so that its folder lookups already see the overrides.
    zelvar::applyFolderOverridesFromEnvironment();
    return zelvar::reporter::run();
}
