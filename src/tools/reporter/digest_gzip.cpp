/*
 * Streams a file through a chain of Crypto++ filters that ends in a hexadecimal string or a gzip
 * file. Both public functions first require a regular file, and turn a Crypto++ exception into
 * their failure value.
 */
#include "tools/reporter/digest_gzip.h"

// Has to precede the Crypto++ headers: md5.h offers the Weak namespace only when this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/gzip.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::reporter {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string PcalcMD5(const std::string& path) {
    if (!isRegularFile(path))
        return "";
    std::string digest;
    try {
        CryptoPP::Weak::MD5 md5;
        // The true argument pumps the whole file inside the constructor, so digest is complete
        // once it returns. Each filter owns the one attached to it, hence no delete.
        CryptoPP::FileSource source(
            path.c_str(), true,
            new CryptoPP::HashFilter(
                md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), true)));
    } catch (const CryptoPP::Exception&) {
        return "";
    }
    return digest;
}

bool PGzipFile(const std::string& src, const std::string& dst) {
    if (!isRegularFile(src))
        return false;
    try {
        CryptoPP::FileSource source(
            src.c_str(), true,
            new CryptoPP::Gzip(new CryptoPP::FileSink(dst.c_str(), true), 9, 15));
    } catch (const CryptoPP::Exception&) {
        ::unlink(dst.c_str());
        return false;
    }
    return true;
}

} // namespace zelvar::reporter
