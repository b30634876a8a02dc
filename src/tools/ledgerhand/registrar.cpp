/*
 * Turns command-line options into one product's registration in the system-level configuration, or
 * removes that registration. run reads all options and checks them before it changes anything, so
 * a bad argument leaves the store alone. It then either deletes the product's entry from the
 * engine's domain or gathers the writes for the engine's and the product's domains and hands them
 * over in a single call.
 */
#include "tools/ledgerhand/registrar.h"

#include "base/config.h"
#include "base/path_utils.h"
#include "base/text_conversion.h"
#include "tools/common/engine_domain.h"
#include "tools/ledgerhand/simple_options.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zelvar::ledgerhand {

namespace {

// Looks at every argument before any parsing, so help is shown even beside malformed options. The
// option parser itself would refuse "--help", as it takes single letters only. A value counts too:
// "-p -h" prints the help.
bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

void help(std::ostream& out) {
    out << "Registers an installed product in the shared configuration (system level), or\n"
           "removes its registration.\n\n"
           "Ledgerhand -v vendor -p product -n productid [-b base_dir] [-s sample_dir]\n"
           "           [-d data_dir] [-i install_dir] [-a bank_file] [-r]\n\n";
    usage(out);
    out << "-a bank_file   registers a bank named after the file, without its last two\n"
           "               extensions (a trailing \"/\" is passed over)\n"
           "-r             removes the product's registration instead\n\n"
           "Options may also start with \"/\". A registration is written whole or not at all.\n"
           "Exit codes: 0 done, 1 bad argument, 2 the configuration could not be written\n"
           "(what had been written is taken back), 255 vendor, product or id missing.\n";
}

} // namespace

void makeProduct(const std::string& vendor, const std::string& product, std::string& out) {
    out = getConfigName(vendor, product);
}

std::string bankName(const std::string& path) {
    // Trailing slashes name the same file or folder, as basename(1) reads them.
    std::string trimmed = path;
    // The size test keeps a lone "/" from being trimmed to nothing.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // "/banks/Choir.bank.zip/" loses its slash, then its folder, then ".zip" and ".bank", which
    // leaves "Choir".
    return stripFileExtension(stripFileExtension(getFileFromPath(trimmed)));
}

// Printed after argument errors as well as inside the help text, which adds -a and -r.
void usage(std::ostream& out) {
    out << "mandatory flags:\n"
        << "-v vendor\n"
        << "-p product\n"
        << "-n productid\n"
        << "-b base_dir\n"
        << "-s sample_dir\n"
        << "-d data_dir\n"
        << "-i install_dir\n";
}

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    out << "VIMO v"
        << "1, 8, 3, 7"
        << " Ledgerhand built " << __DATE__ << "\n";
    if (asksForHelp(argc, argv)) {
        help(out);
        return kDone;
    }

    std::string product, vendor, baseDir, sampleDir, dataDir, installDir, bankPath;
    // These flags record that an option was given, so one with an empty value is still told apart
    // from one left out.
    bool hasBase = false, hasSample = false, hasData = false, hasInstall = false, hasBank = false;
    int id = 0;
    bool remove = false;
    try {
        // A colon marks a letter that takes a value; r has none. The final true makes letters
        // case-sensitive, so "-P" is refused. When an option is repeated, the last value wins, so
        // a run registers at most one bank.
        CSimpleOptions options(argc, argv, "p:v:n:b:s:d:i:a:r", true);
        while (const char letter = options.next()) {
            switch (letter) {
            case 'p':
                product = QVRSConv(options.chararg(), 0);
                break;
            case 'v':
                vendor = QVRSConv(options.chararg(), 0);
                break;
            case 'n':
                id = options.intarg("%d");
                break;
            case 'b':
                baseDir = QVRSConv(options.chararg(), 0);
                hasBase = true;
                break;
            case 's':
                sampleDir = QVRSConv(options.chararg(), 0);
                hasSample = true;
                break;
            case 'd':
                dataDir = QVRSConv(options.chararg(), 0);
                hasData = true;
                break;
            case 'i':
                installDir = QVRSConv(options.chararg(), 0);
                hasInstall = true;
                break;
            case 'a':
                bankPath = QVRSConv(options.chararg(), 0);
                hasBank = true;
                break;
            case 'r':
                remove = true;
                break;
            default:
                break;
            }
        }
    } catch (const std::invalid_argument& e) {
        err << "Invalid argument: " << e.what() << "\n";
        usage(out);
        return kBadArgument;
    }
    // An id of 0 stands for "not given", so "-n 0" ends here as well. Negative ids pass.
    if (product.empty() || vendor.empty() || id == 0) {
        usage(out);
        return kMissingOption;
    }

    // The longest int, "-2147483648", needs 12 bytes with its NUL.
    char idText[16];
    std::snprintf(idText, sizeof idText, "%d", id);
    const std::string engine = engineConfigName();
    // Removal needs vendor and product on the command line too, but only the id selects what goes:
    // the entry under Products in the engine's domain. Keys in the product's own domain are not
    // touched, and the other options have no effect.
    if (remove) {
        if (!deleteConfigKey(engine, ConfigKeyPath{"Products"}, idText, CONFIG_LEVEL_SYSTEM)) {
            err << "Could not remove Products/" << idText << " from " << engine << "\n";
            return kStoreFailed;
        }
        return kDone;
    }
    const std::string bank = hasBank ? bankName(bankPath) : std::string();
    // The bank name becomes a key under Banks, so it cannot be empty. This is tested before any
    // write is prepared.
    if (hasBank && bank.empty()) {
        err << "Invalid argument: " << bankPath << " (the path gives no bank name)\n";
        usage(out);
        return kBadArgument;
    }

    // The registration is whole or absent: both domains are written together, and a failure
    // in either leaves both as they were.
    ConfigDomainWrites engineKeys{
        engine,
        {{{"Products", idText, "product"}, product}, {{"Products", idText, "vendor"}, vendor}}};
    std::string domain;
    makeProduct(vendor, product, domain);
    ConfigDomainWrites productKeys{domain, {}};
    // With a bank, the sample and data folders are written twice: under Banks for this bank, and
    // below at the top level of the product's domain. The install and base folders have only the
    // top-level key.
    if (hasBank) {
        productKeys.writes.push_back({{"Banks", bank, "bank_path"}, bankPath});
        if (hasSample)
            productKeys.writes.push_back({{"Banks", bank, "sample_dir"}, sampleDir});
        if (hasData)
            productKeys.writes.push_back({{"Banks", bank, "data_dir"}, dataDir});
    }
    if (hasSample)
        productKeys.writes.push_back({{"sample_dir"}, sampleDir});
    if (hasData)
        productKeys.writes.push_back({{"data_dir"}, dataDir});
    if (hasInstall)
        productKeys.writes.push_back({{"install_dir"}, installDir});
    if (hasBase)
        productKeys.writes.push_back({{"base_dir"}, baseDir});
    std::vector<ConfigDomainWrites> changes{engineKeys};
    // With only -v, -p and -n there is nothing for the product's domain, and just the engine's
    // domain is changed.
    if (!productKeys.writes.empty())
        changes.push_back(productKeys);
    std::string why;
    if (!writeConfigStringValues(changes, CONFIG_LEVEL_SYSTEM, why)) {
        err << "Could not register product " << idText << ": " << why << "\n";
        return kStoreFailed;
    }
    return kDone;
}

} // namespace zelvar::ledgerhand
