/*
 * Checks how a bundle's version is read and what the listing and registering calls return. The
 * version tests build bundle folders in a temporary directory, have Python's plistlib write most
 * of the Info.plist files as XML or binary, and compare the text MacGetBundleVersion returns.
 * Input without a usable version must give one fixed text. The last test needs no files.
 */
#include "base/plugin_listing.h"

#include "temp_folder.h"
#include "tests/cf/plistlib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvar {
namespace {

using testing::runPython;
using testing::TempFolder;

const char* const kNoVersion = "Can't get version.";

// A bundle folder whose Contents/Info.plist plistlib writes from a Python expression.
std::string makeBundle(const TempFolder& dir, const std::string& name, const std::string& info,
                       bool binary) {
    // The mkdir results go unchecked: without the folders, Python cannot open the plist for
    // writing.
    const std::string bundle = dir / name;
    ::mkdir(bundle.c_str(), 0755);
    ::mkdir((bundle + "/Contents").c_str(), 0755);
    ::mkdir((bundle + "/Contents/MacOS").c_str(), 0755);
    bool ok = false;
    // info is pasted in as Python source, so it can be an expression such as 'v' * 1023. The
    // bundle path stands between single quotes in the script and must hold none itself.
    const std::string out = runPython("plistlib.dump(" + info + ", open('" + bundle +
                                          "/Contents/Info.plist', 'wb'), fmt=plistlib." +
                                          (binary ? "FMT_BINARY" : "FMT_XML") + ")",
                                      ok);
    EXPECT_TRUE(ok) << out;
    return bundle;
}

// Only a string under CFBundleVersion in a root dictionary counts: the number 201 and a root array
// both give kNoVersion. A version of 1023 characters comes back whole, while 1024 gives kNoVersion
// rather than a shortened text.
TEST(MacGetBundleVersion, FromInfoPlist) {
    TempFolder dir;
    const struct {
        const char* info;
        std::string version;
    } cases[] = {
        {"{'CFBundleVersion': '2.0.1', 'CFBundleShortVersionString': '2.0'}", "2.0.1"},
        {"{'CFBundleIdentifier': 'com.zelvar.BrassoonAU'}", kNoVersion},
        {"{'CFBundleVersion': 201}", kNoVersion},
        {"{'CFBundleVersion': 'v' * 1023}", std::string(1023, 'v')},
        {"{'CFBundleVersion': 'v' * 1024}", kNoVersion},
        {"['CFBundleVersion', '2.0.1']", kNoVersion},
    };
    int n = 0;
    for (const auto& c : cases)
        for (bool binary : {false, true}) {
            // n gives each of the twelve bundles its own folder, B0.component to B11.component, so
            // none can pick up a plist written for another case.
            const std::string bundle =
                makeBundle(dir, std::string("B").append(std::to_string(n++)).append(".component"),
                           c.info, binary);
            EXPECT_EQ(MacGetBundleVersion(bundle), c.version) << c.info << " binary " << binary;
        }
    const std::string bundle = makeBundle(dir, "Slash.bundle", "{'CFBundleVersion': '1.2'}", false);
    EXPECT_EQ(MacGetBundleVersion(bundle + "/"), "1.2");
}

TEST(MacGetBundleVersion, RealInfoPlist) {
    // CMake's template for macOS application bundles, as Debian ships it, in its own XML form
    // and converted to the binary form by plistlib.
    TempFolder dir;
    for (bool binary : {false, true}) {
        const std::string bundle = dir / (binary ? "Binary.app" : "Xml.app");
        ::mkdir(bundle.c_str(), 0755);
        ::mkdir((bundle + "/Contents").c_str(), 0755);
        bool ok = false;
        // The XML round copies the template's bytes unchanged, the binary round writes what
        // plistlib parsed from them.
        const std::string out =
            runPython(std::string("raw = open('") + ZV_APPLE_INFO_PLIST + "', 'rb').read()\n" +
                          "info = plistlib.loads(raw)\n" + "open('" + bundle +
                          "/Contents/Info.plist', 'wb').write(" +
                          (binary ? "plistlib.dumps(info, fmt=plistlib.FMT_BINARY)" : "raw") +
                          ")\n" + "print(info['CFBundleVersion'])",
                      ok);
        ASSERT_TRUE(ok) << out;
        // The template's CMake variable is still unexpanded, so the placeholder itself is the
        // version; print adds the newline.
        EXPECT_EQ(out, "${APPLE_GUI_BUNDLE_VERSION}\n");
        EXPECT_EQ(MacGetBundleVersion(bundle), "${APPLE_GUI_BUNDLE_VERSION}") << binary;
    }
}

TEST(MacGetBundleVersion, NotABundle) {
    TempFolder dir;
    const std::string file = dir.write("plain.txt", "x");
    ::mkdir((dir / "empty").c_str(), 0755);
    const std::string damaged = dir / "damaged.bundle";
    ::mkdir(damaged.c_str(), 0755);
    ::mkdir((damaged + "/Contents").c_str(), 0755);
    // The text ends right after the key, so there is no value and the XML is never closed.
    dir.write("damaged.bundle/Contents/Info.plist", "<plist><dict><key>CFBundleVersion</key>");
    for (const std::string& path :
         {file, dir / "empty", dir / "missing", damaged, std::string(""), std::string("\xff\xfe")})
        EXPECT_EQ(MacGetBundleVersion(path), kNoVersion) << path;
}

TEST(PluginListing, EmptyForms) {
    std::vector<PluginInfo> plugins;
    EXPECT_FALSE(listVSTPathVersion("Zelvar", "Cantovox", plugins));
    EXPECT_FALSE(listAUPathVersion("Zelvar", "Cantovox", plugins));
    EXPECT_FALSE(listPluginPathVersion("Zelvar", "Cantovox", plugins, "AU"));
    EXPECT_TRUE(plugins.empty());
    EXPECT_TRUE(registerVimoPlugin("Zelvar", "BrassoonAU", "AU"));
    EXPECT_TRUE(registerVimoPlugin("", "", ""));
}

} // namespace
} // namespace zelvar
