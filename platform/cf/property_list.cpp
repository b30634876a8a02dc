#include "platform/cf/property_list.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::cf {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
// Deeper trees are taken for damage rather than settings.
constexpr int kMaxDepth = 256;

// Owns a libplist tree.
struct Tree {
    plist_t node = nullptr;
    ~Tree() {
        if (node)
            plist_free(node);
    }
};

} // namespace

// Builds our tree from libplist's; false for kinds we do not keep or a tree too deep.
class PlistConversion {
public:
    static bool fromNode(plist_t node, PlistValue& out, int depth) {
        if (depth > kMaxDepth)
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
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            out = PlistValue::date(static_cast<double>(sec) + static_cast<double>(usec) * 1e-6);
            return true;
        }
        case PLIST_DATA: {
            uint64_t n = 0;
            const char* bytes = plist_get_data_ptr(node, &n);
            out = PlistValue::data(bytes ? std::string(bytes, n) : std::string());
            return true;
        }
        case PLIST_ARRAY: {
            out = PlistValue::array();
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                PlistValue item;
                if (!fromNode(plist_array_get_item(node, i), item, depth + 1))
                    return false;
                out.items_.push_back(std::move(item));
            }
            return true;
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
        case PlistValue::Kind::Integer:
            return plist_new_uint(static_cast<uint64_t>(v.integer()));
        case PlistValue::Kind::Real:
            return plist_new_real(v.real());
        case PlistValue::Kind::Boolean:
            return plist_new_bool(v.boolean() ? 1 : 0);
        case PlistValue::Kind::Date: {
            const double whole = std::floor(v.date());
            if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
                return nullptr;
            return plist_new_date(static_cast<int32_t>(whole),
                                  static_cast<int32_t>(std::lround((v.date() - whole) * 1e6)));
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

const PlistValue* PlistValue::find(const std::string& key) const {
    if (kind_ != Kind::Dictionary)
        return nullptr;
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
}

bool PlistValue::remove(const std::string& key) {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool PlistValue::operator==(const PlistValue& other) const {
    return kind_ == other.kind_ && text_ == other.text_ && integer_ == other.integer_ &&
           (real_ == other.real_ || (std::isnan(real_) && std::isnan(other.real_))) &&
           keys_ == other.keys_ && items_ == other.items_;
}

bool parsePlist(const std::string& bytes, PlistValue& out, PlistFormat* format) {
    if (bytes.empty() || bytes.size() > kMaxFileBytes)
        return false;
    const auto n = static_cast<uint32_t>(bytes.size());
    const bool binary = plist_is_binary(bytes.data(), n) != 0;
    Tree tree;
    if (binary)
        plist_from_bin(bytes.data(), n, &tree.node);
    else
        plist_from_xml(bytes.data(), n, &tree.node);
    if (!tree.node)
        return false;
    PlistValue value;
    if (!PlistConversion::fromNode(tree.node, value, 0))
        return false;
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

PlistFileStatus readPlistFile(const std::string& path, PlistValue& out, PlistFormat* format) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? PlistFileStatus::Missing
                                                   : PlistFileStatus::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return PlistFileStatus::Unreadable;
    }
    if (st.st_size == 0) {
        ::close(fd);
        return PlistFileStatus::Missing;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return PlistFileStatus::Damaged;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (done != bytes.size())
        return PlistFileStatus::Unreadable;
    return parsePlist(bytes, out, format) ? PlistFileStatus::Read : PlistFileStatus::Damaged;
}

bool writePlistFileAtomically(const std::string& path, const PlistValue& value, PlistFormat format,
                              unsigned mode) {
    std::string bytes;
    if (!serializePlist(value, format, bytes))
        return false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok)
            done += static_cast<size_t>(put);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace zelvar::cf
