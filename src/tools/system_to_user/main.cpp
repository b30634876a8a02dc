/*
 * Starts the copier: without arguments it applies the folder overrides and returns the copier's
 * exit code; otherwise it prints the usage text.
 */
#include "tools/common/folder_overrides.h"
#include "tools/system_to_user/copier.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc > 1) {
        // Only the first argument is examined: help ends with 0, any other with 2, and neither
        // copies anything.
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        (help ? std::cout : std::cerr)
            << (help ? "" : std::string("Unknown argument: ") + argv[1] + "\n")
            << "VimoSystemToUser takes no arguments. It copies every string value of the "
               "engine's\nsystem preferences ("
            << zelvar::gConfigName
            << ".plist) that the user's preferences lack\ninto the user's preferences, and "
               "prints what it does. A preference file it cannot read is named on standard\nerror. "
               "Exit code 0, or 1 when a value could not be written.\n";
        return help ? 0 : 2;
    }
    // Before run(), so that the preference files are looked up with the overrides in place.
    zelvar::applyFolderOverridesFromEnvironment();
    return zelvar::copier::run(std::cout, std::cerr);
}
