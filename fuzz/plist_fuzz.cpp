// Property lists (XML and binary, through libplist): parsed from bytes, read as a file the way
// the configuration store reads a domain, and written back. Seeds include lists nested
// thousands of levels deep; the target's -max_len leaves room for them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/cf/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar::cf;
    const std::string_view bytes = zelvar::fuzz::asText(data, size);
    PlistValue value;
    PlistFormat format = PlistFormat::XML;
    if (parsePlist(std::string(bytes), value, &format)) {
        std::string again;
        serializePlist(value, format, again);
    }
    const std::string path = zelvar::fuzz::writeScratch("domain.plist", bytes);
    PlistValue fromFile;
    readPlistFile(path, fromFile);
    return 0;
}
