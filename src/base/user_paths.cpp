/*
 * Looks up the current user's folders, name and languages and the process name, with a fallback
 * value for each lookup that fails. setUserPathVendorProduct builds on getUserPath and creates its
 * folders from the parent down. getUserLanguageList gathers raw locale entries from the
 * environment, reduces each with languageOf and appends the results to the caller's list.
 */
#include "base/user_paths.h"

#include "base/cf_wrappers.h"
#include "platform/cf/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

std::string getUserDesktop() {
    std::string path;
    return cf::findFolder(cf::FolderDomain::User, cf::FolderKind::Desktop, true, path) ? path : "";
}

std::string getUserPath() {
    std::string path;
    return cf::findFolder(cf::FolderDomain::User, cf::FolderKind::ApplicationSupport, true, path)
               ? path
               : "";
}

std::string setUserPathVendorProduct(const std::string& vendor, const std::string& product) {
    const std::string support = getUserPath();
    if (support.empty())
        return "";
    std::string vendorName, productName;
    CFStringWrapper vendorString(vendor, kCFStringEncodingASCII, false);
    CFStringWrapper productString(product, kCFStringEncodingASCII, false);
    // Both names are converted before the first mkdir, so a product name that fails leaves no
    // vendor folder behind.
    if (!cf::copyText(vendorString.getCFStringRef(), kCFStringEncodingUTF8, vendorName) ||
        !cf::copyText(productString.getCFStringRef(), kCFStringEncodingUTF8, productName))
        return "";
    // mkdir makes one level at a time, so the vendor folder must come first. For a folder that
    // already exists it merely fails, which is why the result is ignored.
    const std::string vendorFolder = support + "/" + vendorName;
    (void)::mkdir(vendorFolder.c_str(), 0755);
    const std::string productFolder = vendorFolder + "/" + productName;
    (void)::mkdir(productFolder.c_str(), 0755);
    return productFolder;
}

std::string PGetCurrentApplicationPath(void* /*unused*/) {
    // The GNU C library sets this to the program's name without its directory, so the result is a
    // bare name and not a path.
    const char* name = program_invocation_short_name;
    if (!name || !*name) {
        std::fputs("CopyProcessName failed or gave empty name, dummy case\n", stderr);
        return "dummy";
    }
    return name;
}

std::string getUserName() {
    char buffer[16384];
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found null, so both are tested. pw_name points into
    // buffer and is copied into the returned string before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "";
}

namespace {

// "en_US.UTF-8@euro" -> "en"; "" for the neutral C and POSIX locales.
std::string languageOf(std::string entry) {
    // The encoding is cut before the neutral names are compared, so that "C.UTF-8" is recognised
    // as "C".
    const auto cut = entry.find_first_of(".@");
    if (cut != std::string::npos)
        entry.erase(cut);
    if (entry == "C" || entry == "POSIX")
        return "";
    for (char& c : entry)
        if (c == '_')
            c = '-';
    const auto dash = entry.find('-');
    if (dash != std::string::npos)
        entry.erase(dash);
    return entry;
}

} // namespace

bool getUserLanguageList(std::vector<std::string>& languages) {
    std::vector<std::string> entries;
    const char* list = std::getenv("LANGUAGE");
    if (list && *list) {
        std::string all = list;
        size_t start = 0;
        for (;;) {
            const auto colon = all.find(':', start);
            // The last entry has no colon after it, and npos as the length takes the rest. An
            // empty entry, as in "de::en", is dropped later.
            entries.push_back(
                all.substr(start, colon == std::string::npos ? colon : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    } else {
        // The first variable that is set and not empty wins; the others are not read.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                entries.push_back(value);
                break;
            }
        }
    }
    std::vector<std::string> found;
    for (const std::string& entry : entries) {
        const std::string language = languageOf(entry);
        if (!language.empty())
            found.push_back(language);
    }
    // Also reached when LANGUAGE holds only neutral entries such as "C"; LANG is not consulted
    // then.
    if (found.empty()) {
        languages.push_back("en");
        return false;
    }
    // Order and repeats are kept: "en_US:en_GB:de" appends "en", "en" and "de".
    for (const std::string& language : found)
        if (language.size() < 64)
            languages.push_back(language);
    return true;
}

} // namespace zelvar
