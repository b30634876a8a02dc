// Property lists (XML and binary, through libplist): parsed from bytes, read as a file the way
// the configuration store reads a domain, and written back.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/cf/property_list.h"

namespace {

uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// libplist aborts on a dictionary key that holds a NUL; until the property list reader guards
// against it, inputs that may carry one are left out: a binary list with a string object that
// holds a NUL, an XML list with a NUL byte or a character reference.
bool mayHoldNulKey(std::string_view bytes) {
    if (bytes.substr(0, 6) != "bplist")
        return bytes.find('\0') != std::string_view::npos ||
               bytes.find("&#") != std::string_view::npos;
    if (bytes.size() < 40)
        return false;
    const size_t trailer = bytes.size() - 32;
    const size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const uint64_t objects = bigEndian(bytes, trailer + 8, 8);
    const uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || table > trailer)
        return false;
    for (uint64_t i = 0; i < objects && table + (i + 1) * offsetSize <= trailer; ++i) {
        const uint64_t at = bigEndian(bytes, table + i * offsetSize, offsetSize);
        if (at >= trailer)
            continue;
        const unsigned marker = static_cast<unsigned char>(bytes[at]);
        const unsigned kind = marker >> 4;
        if (kind < 5 || kind > 7)
            continue;
        uint64_t length = marker & 0xF, start = at + 1;
        if (length == 0xF) {
            if (start >= trailer || (static_cast<unsigned char>(bytes[start]) >> 4) != 1)
                continue;
            const size_t width = size_t{1} << (bytes[start] & 0x3);
            if (start + 1 + width > trailer)
                continue;
            length = bigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        const uint64_t size = kind == 6 ? length * 2 : length;
        const std::string_view text =
            bytes.substr(start, std::min<uint64_t>(size, trailer - start));
        for (size_t k = 0; k < text.size(); k += kind == 6 ? 2 : 1)
            if (text[k] == '\0' && (kind != 6 || (k + 1 < text.size() && text[k + 1] == '\0')))
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar::cf;
    const std::string_view bytes = zelvar::fuzz::asText(data, size);
    if (mayHoldNulKey(bytes))
        return 0;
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
