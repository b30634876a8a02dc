// The working digest and compression of the reporter, through Crypto++ (the base library
// keeps empty forms of the same names).
#pragma once

#include <string>

namespace zelvar::reporter {

// MD5 of the file's bytes as 32 upper-case hexadecimal digits, read in a stream; "" when the
// file cannot be read.
std::string PcalcMD5(const std::string& path);

// The gzip form of the source file (deflate level 9, 32 KiB window), streamed into dst
// (created or truncated). False when the source cannot be read or dst cannot be written; a
// failed dst is removed.
bool PGzipFile(const std::string& src, const std::string& dst);

} // namespace zelvar::reporter
