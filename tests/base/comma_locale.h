// A numeric locale whose decimal mark is a comma, for checking locale independence.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

namespace zelvar::testing {

// Sets LC_NUMERIC to an installed comma locale, or else to one compiled from the system's
// locale sources into folder. False (locale unchanged) when neither can be had.
inline bool setCommaLocale(const std::string& folder) {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    const char* saved = std::getenv("LOCPATH");
    const std::string savedPath = saved ? saved : "";
    ::setenv("LOCPATH", folder.c_str(), 1);
    const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (saved)
        ::setenv("LOCPATH", savedPath.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    return ok;
}

} // namespace zelvar::testing
