#include "platform/cf/property_list.h"

#include "base/open_input_file.h"
#include "base/replace_target.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <plist/plist.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::cf {

namespace {

// The levels of a libplist tree (1 for a lone value), counted without recursion.
uint64_t treeDepth(plist_t root) {
    uint64_t deepest = 0;
    std::vector<std::pair<plist_t, uint64_t>> stack{{root, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY) {
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            for (plist_t item = nullptr; it;) {
                plist_array_next_item(node, it, &item);
                if (!item)
                    break;
                stack.emplace_back(item, depth + 1);
            }
            std::free(it);
        } else if (type == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (plist_t value = nullptr; it;) {
                plist_dict_next_item(node, it, nullptr, &value);
                if (!value)
                    break;
                stack.emplace_back(value, depth + 1);
            }
            std::free(it);
        }
    }
    return deepest;
}

// Owns a libplist tree. plist_free recurses once a level (about 64 bytes of stack each); no
// tree here is deeper than an XML list's kMaxPlistContainers or a binary list's kMaxPlistDepth
// levels, so any thread's stack holds the free.
struct Tree {
    plist_t node = nullptr;
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() {
        if (node)
            plist_free(node);
    }
};

uint64_t readBigEndian(const unsigned char* p, unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

void putBigEndian(unsigned char* p, uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
}

bool refuse(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

std::string tooManyValues() {
    return "more than " + std::to_string(kMaxPlistValues) + " values and keys";
}

std::string tooLarge(uint64_t bytes) {
    return "too large: " + std::to_string(bytes) + " bytes, at most " +
           std::to_string(kMaxPlistBytes);
}

// The first object of a binary list as libplist writes it: the libplist API hands out dates
// as 32-bit seconds and integers without their sign, while its binary form keeps both whole.
// Returns the object's marker byte and its bytes after it, or false.
bool firstObjectOf(plist_t node, std::string& object) {
    Tree copy;
    copy.node = plist_copy(node);
    char* bytes = nullptr;
    uint32_t n = 0;
    if (copy.node)
        plist_to_bin(copy.node, &bytes, &n);
    if (!bytes)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    bool ok = false;
    if (n >= 8 + 32) {
        const unsigned offsetSize = b[n - 26];
        const uint64_t top = readBigEndian(b + n - 16, 8);
        const uint64_t table = readBigEndian(b + n - 8, 8);
        if (offsetSize >= 1 && offsetSize <= 8 && top < n && table < n &&
            table + (top + 1) * offsetSize <= n - 32) {
            const uint64_t at = readBigEndian(b + table + top * offsetSize, offsetSize);
            if (at >= 8 && at < table) {
                object.assign(bytes + at, bytes + table);
                ok = true;
            }
        }
    }
    plist_to_bin_free(bytes);
    return ok;
}

// A node made from a binary list holding the one object given (marker and bytes).
plist_t nodeFromObject(const unsigned char* object, size_t size) {
    std::string list("bplist00");
    list.append(reinterpret_cast<const char*>(object), size);
    list.push_back(8); // the offset table: the object starts at byte 8
    unsigned char trailer[32] = {};
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    putBigEndian(trailer + 8, 1, 8);
    putBigEndian(trailer + 16, 0, 8);
    putBigEndian(trailer + 24, 8 + size, 8);
    list.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
    plist_t node = nullptr;
    plist_from_bin(list.data(), static_cast<uint32_t>(list.size()), &node);
    return node;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Quotes past a tag's name: each closes within the tag, with no quote of the other kind inside
// it, so that a reader skipping either kind of quoted text, or none, ends the tag at its '>'.
bool quotesClose(std::string_view text) {
    char open = 0;
    for (const char c : text) {
        const bool quote = c == '"' || c == '\'';
        if (open == 0 && quote)
            open = c;
        else if (open != 0 && c == open)
            open = 0;
        else if (open != 0 && quote)
            return false;
    }
    return open == 0;
}

// How one piece of markup, from its '<' to the first '>' after it with no '<' between, moves
// the nesting of arrays and dictionaries: +1 opens one, -1 closes one, 0 neither. False when
// the piece may end elsewhere for some reader (a quote left open, a comment or declaration
// that does not end at this '>'), or is markup a property list has no use for.
bool plainMarkup(std::string_view m, int& step) {
    const auto endsWith = [&m](std::string_view tail) {
        return m.size() >= tail.size() && m.substr(m.size() - tail.size()) == tail;
    };
    step = 0;
    if (m.substr(0, 2) == "<?")
        return m.size() >= 4 && endsWith("?>") && quotesClose(m.substr(2, m.size() - 4));
    if (m.substr(0, 4) == "<!--")
        return m.size() >= 7 && endsWith("-->");
    if (m.substr(0, 9) == "<![CDATA[")
        return m.size() >= 12 && endsWith("]]>");
    if (m.substr(0, 9) == "<!DOCTYPE")
        return m.find('[') == std::string_view::npos && quotesClose(m.substr(9, m.size() - 10));
    if (m.substr(0, 2) == "<!")
        return false;
    // A tag's name runs to a space or the '>' (an empty tag's '/' is no part of it).
    const bool closing = m[1] == '/';
    const size_t from = closing ? 2 : 1;
    size_t nameEnd = from;
    while (nameEnd < m.size() - 1 && !isXmlSpace(m[nameEnd]))
        ++nameEnd;
    std::string_view name = m.substr(from, nameEnd - from);
    const std::string_view rest = m.substr(nameEnd, m.size() - 1 - nameEnd);
    const bool empty = !closing && endsWith("/>");
    if (empty && rest.empty())
        name.remove_suffix(1);
    if (name.find_first_of("\"'") != std::string_view::npos)
        return false;
    const bool container = name == "array" || name == "dict";
    if (closing) {
        for (const char c : rest)
            if (!isXmlSpace(c))
                return false;
        step = container ? -1 : 0;
        return true;
    }
    if (!quotesClose(rest))
        return false;
    step = container && !empty ? 1 : 0;
    return true;
}

// XML: libplist makes a node only where a tag opens with '<' and its name, and an array or a
// dictionary only where the text reads "<array" or "<dict" (but for the empty "<array/>" and
// "<dict/>"), and decodes a character reference only where a '&' stands. Counted over the
// whole text, whatever libplist makes of its comments, quotes and declarations, these bound
// the nodes it can build and the time it takes. Its nesting is followed through the markup,
// which tells how deep libplist can nest the tree before it either hands it over or frees it
// on an error, as long as every piece of markup ends plainly at its '>'; where one may not,
// the count of arrays and dictionaries bounds the nesting instead. No NUL anywhere (XML has no
// such character; libplist would cut a key at it).
bool xmlShapeIsSafe(const std::string& b, std::string* why) {
    if (b.find('\0') != std::string::npos)
        return refuse(why, "a NUL in XML text");
    const auto opens = [&b](size_t name, const char* tag, size_t length) {
        return b.compare(name, length, tag) == 0 && b.compare(name + length, 2, "/>") != 0;
    };
    uint64_t elements = 0, containers = 0, depth = 0, deepest = 0;
    bool plain = true;
    for (size_t at = b.find('<'); at != std::string::npos && at + 1 < b.size();
         at = b.find('<', at + 1)) {
        const char next = b[at + 1];
        if (next != '/' && next != '!' && next != '?') {
            ++elements;
            if (opens(at + 1, "array", 5) || opens(at + 1, "dict", 4))
                ++containers;
        }
        if (!plain)
            continue;
        const size_t end = b.find('>', at + 1);
        int step = 0;
        plain = end != std::string::npos && b.find('<', at + 1) > end &&
                plainMarkup(std::string_view(b).substr(at, end + 1 - at), step);
        depth = step > 0 ? depth + 1 : step < 0 && depth > 0 ? depth - 1 : depth;
        deepest = std::max(deepest, depth);
    }
    if (plain && deepest > static_cast<uint64_t>(kMaxPlistDepth) + 1)
        return refuse(why, "nesting too deep");
    if (!plain && containers > kMaxPlistContainers)
        return refuse(why, "more than " + std::to_string(kMaxPlistContainers) +
                               " arrays and dictionaries in unclear markup");
    if (elements > kMaxPlistValues)
        return refuse(why, tooManyValues());
    if (static_cast<uint64_t>(std::count(b.begin(), b.end(), '&')) > kMaxPlistReferences)
        return refuse(why,
                      "more than " + std::to_string(kMaxPlistReferences) + " character references");
    return true;
}

// Binary: walks the object references from the top object without building anything.
bool binaryShapeIsSafe(const std::string& bytes, std::string* why) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t n = bytes.size();
    if (n < 8 + 32)
        return refuse(why, "damaged binary list");
    const unsigned offsetSize = b[n - 26], refSize = b[n - 25];
    const uint64_t objects = readBigEndian(b + n - 24, 8);
    const uint64_t top = readBigEndian(b + n - 16, 8);
    const uint64_t table = readBigEndian(b + n - 8, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 ||
        top >= objects || table < 8 || table > n - 32 || objects > (n - 32 - table) / offsetSize)
        return refuse(why, "damaged binary list");

    // The object's start, its marker split into type and size field, and its count.
    struct Object {
        uint64_t at = 0, count = 0, body = 0; // body: first byte after marker and count
        unsigned type = 0;
    };
    const auto object = [&](uint64_t index, Object& o) {
        if (index >= objects)
            return false;
        o.at = readBigEndian(b + table + index * offsetSize, offsetSize);
        if (o.at < 8 || o.at >= table)
            return false;
        o.type = b[o.at] >> 4;
        o.count = b[o.at] & 0x0F;
        o.body = o.at + 1;
        const bool counted = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0x7 ||
                             o.type == 0xA || o.type == 0xB || o.type == 0xC || o.type == 0xD;
        if (counted && o.count == 0x0F) {
            if (o.body >= table || (b[o.body] >> 4) != 0x1 || (b[o.body] & 0x0F) > 3)
                return false;
            const unsigned size = 1u << (b[o.body] & 0x0F);
            if (o.body + 1 + size > table)
                return false;
            o.count = readBigEndian(b + o.body + 1, size);
            o.body += 1 + size;
        }
        return true;
    };

    // Bytes a string or data object holds for each unit of its count; 0 for other kinds.
    const auto unitOf = [](unsigned type) -> unsigned {
        return type == 0x4 || type == 0x5 || type == 0x7 ? 1 : type == 0x6 ? 2 : 0;
    };
    // Each value and key libplist would build is counted as it is found, and the bytes of its
    // strings and data too. A list may refer to one object from many places and libplist
    // copies it into each, so a small file can expand into a huge tree.
    const std::string expands = "shared objects expand into too large a tree";
    uint64_t built = 1, held = 0;
    const auto count = [&]() {
        if (++built <= kMaxPlistValues)
            return true;
        return refuse(why, objects > kMaxPlistValues ? tooManyValues() : expands);
    };
    const auto hold = [&](const Object& o) {
        held += o.count * unitOf(o.type);
        return held <= kMaxPlistBytes || refuse(why, expands);
    };
    std::vector<std::pair<uint64_t, int>> stack{{top, 0}};
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        Object o;
        if (!object(index, o))
            return refuse(why, "damaged binary list");
        if (const unsigned unit = unitOf(o.type); unit != 0) {
            if (o.count > (table - o.body) / unit)
                return refuse(why, "damaged binary list");
            if (!hold(o))
                return false;
            continue;
        }
        const bool dict = o.type == 0xD;
        if (!dict && o.type != 0xA && o.type != 0xC)
            continue;
        const uint64_t refs = dict ? 2 : 1;
        if (o.count > (table - o.body) / refSize / refs)
            return refuse(why, "damaged binary list");
        if (o.count != 0 && depth + 1 > kMaxPlistDepth)
            return refuse(why, "nesting too deep");
        for (uint64_t k = 0; k < o.count; ++k) {
            if (dict) {
                Object key;
                if (!object(readBigEndian(b + o.body + k * refSize, refSize), key))
                    return refuse(why, "damaged binary list");
                const unsigned unit = key.type == 0x5 || key.type == 0x6 ? unitOf(key.type) : 0;
                if (unit == 0)
                    return refuse(why, "a dictionary key that is no string");
                if (key.count > (table - key.body) / unit)
                    return refuse(why, "damaged binary list");
                if (!hold(key))
                    return false;
                for (uint64_t c = 0; c < key.count; ++c)
                    if (readBigEndian(b + key.body + c * unit, unit) == 0)
                        return refuse(why, "a NUL in a dictionary key");
                if (!count())
                    return false;
            }
            if (!count())
                return false;
            const uint64_t child =
                readBigEndian(b + o.body + (dict ? o.count + k : k) * refSize, refSize);
            stack.emplace_back(child, depth + 1);
        }
    }
    return true;
}

} // namespace

bool plistShapeIsSafe(const std::string& bytes, std::string* why) {
    if (bytes.size() >= 8 && bytes.compare(0, 8, "bplist00") == 0)
        return binaryShapeIsSafe(bytes, why);
    return xmlShapeIsSafe(bytes, why);
}

// Builds our tree from libplist's; false for kinds we do not keep or a tree too deep.
class PlistConversion {
public:
    static bool fromNode(plist_t node, PlistValue& out, int depth) {
        if (depth > kMaxPlistDepth)
            return false;
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t n = 0;
            const char* text = plist_get_string_ptr(node, &n);
            out = PlistValue::string(text ? std::string(text, n) : std::string());
            return true;
        }
        case PLIST_UINT:
        case PLIST_UID: {
            // libplist keeps one integer kind; negative numbers are stored in two's complement.
            uint64_t v = 0;
            if (plist_get_node_type(node) == PLIST_UINT)
                plist_get_uint_val(node, &v);
            else
                plist_get_uid_val(node, &v);
            out = PlistValue::integer(static_cast<int64_t>(v));
            // Only the binary form tells 2^63 and above (16 bytes) from negative numbers.
            std::string object;
            if (v > static_cast<uint64_t>(INT64_MAX) && plist_get_node_type(node) == PLIST_UINT &&
                firstObjectOf(node, object) && static_cast<unsigned char>(object[0]) == 0x14)
                out = PlistValue::unsignedInteger(v);
            return true;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out = PlistValue::real(v);
            return true;
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            out = PlistValue::boolean(v != 0);
            return true;
        }
        case PLIST_DATE: {
            // The API's 32-bit seconds end in 1901 and 2038: the date is read whole from the
            // binary form.
            std::string object;
            if (!firstObjectOf(node, object) || object.size() < 9 ||
                static_cast<unsigned char>(object[0]) != 0x33)
                return false;
            const uint64_t bits =
                readBigEndian(reinterpret_cast<const unsigned char*>(object.data()) + 1, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            out = PlistValue::date(seconds);
            return true;
        }
        case PLIST_DATA: {
            uint64_t n = 0;
            const char* bytes = plist_get_data_ptr(node, &n);
            out = PlistValue::data(bytes ? std::string(bytes, n) : std::string());
            return true;
        }
        case PLIST_ARRAY: {
            // Walked with an iterator: libplist finds an item by its index by walking the
            // items before it.
            out = PlistValue::array();
            out.items_.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            bool ok = it != nullptr;
            while (ok) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item)
                    break;
                PlistValue value;
                ok = fromNode(item, value, depth + 1);
                out.items_.push_back(std::move(value));
            }
            std::free(it);
            return ok;
        }
        case PLIST_DICT: {
            out = PlistValue::dictionary();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = it != nullptr;
            while (ok) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!key || !value) {
                    std::free(key);
                    break;
                }
                PlistValue item;
                ok = fromNode(value, item, depth + 1);
                out.keys_.emplace_back(key);
                out.items_.push_back(std::move(item));
                std::free(key);
            }
            std::free(it);
            out.reindex();
            return ok;
        }
        default:
            return false;
        }
    }

    static plist_t toNode(const PlistValue& v) {
        switch (v.kind()) {
        case PlistValue::Kind::String:
            return plist_new_string(v.text().c_str());
        case PlistValue::Kind::Integer: {
            if (!v.isUnsigned())
                return plist_new_uint(static_cast<uint64_t>(v.integer()));
            // 16 bytes mark an unsigned number to libplist's writers.
            unsigned char object[17] = {0x14};
            putBigEndian(object + 9, static_cast<uint64_t>(v.integer()), 8);
            return nodeFromObject(object, sizeof object);
        }
        case PlistValue::Kind::Real:
            return plist_new_real(v.real());
        case PlistValue::Kind::Boolean:
            return plist_new_bool(v.boolean() ? 1 : 0);
        case PlistValue::Kind::Date: {
            // Made from its binary form, which holds any date; plist_new_date takes 32-bit
            // seconds.
            const double seconds = v.date();
            uint64_t bits = 0;
            std::memcpy(&bits, &seconds, sizeof bits);
            unsigned char object[9] = {0x33};
            putBigEndian(object + 1, bits, 8);
            return nodeFromObject(object, sizeof object);
        }
        case PlistValue::Kind::Data:
            return plist_new_data(v.text().data(), v.text().size());
        case PlistValue::Kind::Array: {
            plist_t node = plist_new_array();
            for (const PlistValue& item : v.items()) {
                plist_t child = toNode(item);
                if (!child) {
                    plist_free(node);
                    return nullptr;
                }
                plist_array_append_item(node, child);
            }
            return node;
        }
        case PlistValue::Kind::Dictionary: {
            plist_t node = plist_new_dict();
            for (size_t i = 0; i < v.keys().size(); ++i) {
                plist_t child = toNode(v.items()[i]);
                if (!child) {
                    plist_free(node);
                    return nullptr;
                }
                plist_dict_set_item(node, v.keys()[i].c_str(), child);
            }
            return node;
        }
        }
        return nullptr;
    }
};

PlistValue PlistValue::string(std::string text) {
    PlistValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

PlistValue PlistValue::integer(int64_t value) {
    PlistValue v;
    v.kind_ = Kind::Integer;
    v.integer_ = value;
    return v;
}

PlistValue PlistValue::unsignedInteger(uint64_t value) {
    PlistValue v = integer(static_cast<int64_t>(value));
    v.unsigned_ = value > static_cast<uint64_t>(INT64_MAX);
    return v;
}

PlistValue PlistValue::real(double value) {
    PlistValue v;
    v.kind_ = Kind::Real;
    v.real_ = value;
    return v;
}

PlistValue PlistValue::boolean(bool value) {
    PlistValue v;
    v.kind_ = Kind::Boolean;
    v.integer_ = value ? 1 : 0;
    return v;
}

PlistValue PlistValue::date(double seconds) {
    PlistValue v;
    v.kind_ = Kind::Date;
    v.real_ = seconds;
    return v;
}

PlistValue PlistValue::data(std::string bytes) {
    PlistValue v;
    v.kind_ = Kind::Data;
    v.text_ = std::move(bytes);
    return v;
}

PlistValue PlistValue::array() {
    PlistValue v;
    v.kind_ = Kind::Array;
    return v;
}

PlistValue PlistValue::dictionary() {
    return PlistValue();
}

namespace {
// Below this many keys a scan is as quick as the index.
constexpr size_t kIndexedKeys = 32;
} // namespace

void PlistValue::reindex() {
    index_.reset();
    if (keys_.size() < kIndexedKeys)
        return;
    auto index = std::make_shared<Index>();
    index->reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i)
        index->emplace(keys_[i], i);
    index_ = std::move(index);
}

const PlistValue* PlistValue::find(const std::string& key) const {
    if (kind_ != Kind::Dictionary)
        return nullptr;
    if (index_) {
        const auto at = index_->find(key);
        return at == index_->end() ? nullptr : &items_[at->second];
    }
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return &items_[i];
    return nullptr;
}

PlistValue* PlistValue::find(const std::string& key) {
    return const_cast<PlistValue*>(static_cast<const PlistValue*>(this)->find(key));
}

void PlistValue::set(const std::string& key, PlistValue value) {
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    keys_.push_back(key);
    items_.push_back(std::move(value));
    if (index_ && index_.use_count() == 1)
        index_->emplace(key, keys_.size() - 1);
    else if (index_ || keys_.size() >= kIndexedKeys)
        reindex();
}

bool PlistValue::remove(const std::string& key) {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            if (index_)
                reindex();
            return true;
        }
    return false;
}

bool PlistValue::operator==(const PlistValue& other) const {
    return kind_ == other.kind_ && text_ == other.text_ && integer_ == other.integer_ &&
           unsigned_ == other.unsigned_ &&
           (real_ == other.real_ || (std::isnan(real_) && std::isnan(other.real_))) &&
           keys_ == other.keys_ && items_ == other.items_;
}

bool parsePlist(const std::string& bytes, PlistValue& out, PlistFormat* format, std::string* why) {
    if (bytes.empty())
        return refuse(why, "empty");
    if (bytes.size() > kMaxPlistBytes)
        return refuse(why, tooLarge(bytes.size()));
    if (!plistShapeIsSafe(bytes, why))
        return false;
    const auto n = static_cast<uint32_t>(bytes.size());
    const bool binary = plist_is_binary(bytes.data(), n) != 0;
    Tree tree;
    if (binary)
        plist_from_bin(bytes.data(), n, &tree.node);
    else
        plist_from_xml(bytes.data(), n, &tree.node);
    if (!tree.node)
        return refuse(why, "not a property list");
    if (treeDepth(tree.node) > static_cast<uint64_t>(kMaxPlistDepth) + 1)
        return refuse(why, "nesting too deep");
    PlistValue value;
    if (!PlistConversion::fromNode(tree.node, value, 0))
        return refuse(why, "a value of a kind that is not kept");
    out = std::move(value);
    if (format)
        *format = binary ? PlistFormat::Binary : PlistFormat::XML;
    return true;
}

bool serializePlist(const PlistValue& value, PlistFormat format, std::string& out) {
    Tree tree;
    tree.node = PlistConversion::toNode(value);
    if (!tree.node)
        return false;
    char* bytes = nullptr;
    uint32_t n = 0;
    if (format == PlistFormat::Binary)
        plist_to_bin(tree.node, &bytes, &n);
    else
        plist_to_xml(tree.node, &bytes, &n);
    if (!bytes)
        return false;
    out.assign(bytes, n);
    if (format == PlistFormat::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return true;
}

PlistFileStatus readPlistFile(const std::string& path, PlistValue& out, PlistFormat* format,
                              std::string* why) {
    std::string reason;
    const int fd = openInputFile(path, reason);
    const auto fail = [&](PlistFileStatus status, const std::string& text) {
        if (why)
            *why = text;
        return status;
    };
    if (fd < 0) {
        struct stat st {};
        return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)
                   ? PlistFileStatus::Missing
                   : fail(PlistFileStatus::Unreadable, reason);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return fail(PlistFileStatus::Unreadable, reason);
    }
    if (st.st_size == 0) {
        ::close(fd);
        return PlistFileStatus::Missing;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxPlistBytes) {
        ::close(fd);
        return fail(PlistFileStatus::Damaged, tooLarge(static_cast<uint64_t>(st.st_size)));
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            reason = std::strerror(errno);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (done != bytes.size())
        return fail(PlistFileStatus::Unreadable, reason.empty() ? "shorter than its size" : reason);
    return parsePlist(bytes, out, format, &reason) ? PlistFileStatus::Read
                                                   : fail(PlistFileStatus::Damaged, reason);
}

bool writePlistFileAtomically(const std::string& path, const PlistValue& value, PlistFormat format,
                              unsigned mode, std::string* why) {
    std::string bytes, reason;
    if (!serializePlist(value, format, bytes))
        reason = "the values cannot be written as a property list";
    else if (replaceFileThroughLinks(path, bytes.data(), bytes.size(), mode, reason))
        return true;
    if (why)
        *why = reason;
    return false;
}

} // namespace zelvar::cf
