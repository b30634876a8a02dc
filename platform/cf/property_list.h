// Property lists: the value tree of preference files and bundle information, read from and
// written to files in the XML and binary forms through libplist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelvar::cf {

class PlistConversion;

class PlistValue {
public:
    enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    PlistValue() : kind_(Kind::Dictionary) {}
    static PlistValue string(std::string text);
    static PlistValue integer(int64_t value);
    // An integer of 2^63 or more, which only an unsigned reading holds.
    static PlistValue unsignedInteger(uint64_t value);
    static PlistValue real(double value);
    static PlistValue boolean(bool value);
    // Seconds since 2001-01-01 00:00:00 UTC, the epoch of property-list dates.
    static PlistValue date(double seconds);
    static PlistValue data(std::string bytes);
    static PlistValue array();
    static PlistValue dictionary();

    Kind kind() const { return kind_; }
    bool isString() const { return kind_ == Kind::String; }
    bool isDictionary() const { return kind_ == Kind::Dictionary; }

    // String text or data bytes.
    const std::string& text() const { return text_; }
    int64_t integer() const { return integer_; }
    // True for an integer to be read as unsigned (2^63 and above); integer() then gives its
    // bits.
    bool isUnsigned() const { return unsigned_; }
    double real() const { return real_; }
    bool boolean() const { return integer_ != 0; }
    double date() const { return real_; }

    // Array items, or dictionary values in the order of keys().
    const std::vector<PlistValue>& items() const { return items_; }
    void append(PlistValue item) { items_.push_back(std::move(item)); }
    const std::vector<std::string>& keys() const { return keys_; }

    // The entry under key (exact match), or null.
    const PlistValue* find(const std::string& key) const;
    PlistValue* find(const std::string& key);
    // Replaces the entry in place, or appends it.
    void set(const std::string& key, PlistValue value);
    // True when there was such an entry.
    bool remove(const std::string& key);

    bool operator==(const PlistValue& other) const;

private:
    friend class PlistConversion;
    Kind kind_;
    std::string text_;
    int64_t integer_ = 0;
    bool unsigned_ = false;
    double real_ = 0;
    std::vector<std::string> keys_;
    std::vector<PlistValue> items_;
    // Large dictionaries find their keys through an index (key -> first position), so that
    // filling one key by key costs linear time. Shared between copies until one changes.
    using Index = std::unordered_map<std::string, size_t>;
    std::shared_ptr<Index> index_;
    void reindex();
};

enum class PlistFormat { XML, Binary };

// Deeper trees are taken for damage rather than settings.
constexpr int kMaxPlistDepth = 256;

// A preference file, a bundle's Info.plist or a settings file is a few kilobytes. Lists beyond
// these bounds are taken for damage before libplist builds anything, which keeps the memory a
// read takes within a bound (see the README).
constexpr size_t kMaxPlistBytes = size_t{8} << 20;
// Values and dictionary keys in the tree; in XML, the tags that open an element.
constexpr uint64_t kMaxPlistValues = uint64_t{1} << 18;
// Arrays and dictionaries an XML list may open where its markup leaves their nesting unclear
// (a '<' inside a comment, a quote left open in a tag, ...). They bound how deep libplist can
// nest the list, and so the stack its recursive free takes, also on its own parse errors; in
// plain markup the nesting itself is followed and held to kMaxPlistDepth.
constexpr uint64_t kMaxPlistContainers = 1024;
// Character references ("&amp;", "&#233;") in an XML list: libplist moves the rest of a text
// once for each one it decodes, which takes minutes for a string made of them.
constexpr uint64_t kMaxPlistReferences = 4096;

// Checks the bytes of a property list (XML or binary) for what libplist cannot be trusted with
// before it builds a tree: more than kMaxPlistValues values and keys; a binary list whose
// shared objects, which libplist copies into each place that refers to them, expand beyond
// that or beyond kMaxPlistBytes of strings and data; an XML list whose plain markup nests
// deeper than kMaxPlistDepth, whose unclear markup opens more than kMaxPlistContainers arrays
// and dictionaries, or that holds more than kMaxPlistReferences character references; a binary
// list nesting deeper than kMaxPlistDepth (libplist recurses while building it); and
// dictionary keys that hold a NUL or are no strings (libplist cuts such keys, or stops the
// program on them). Builds nothing. False, with the reason in why when given, for such bytes;
// true for anything else, damaged or not, which libplist then judges. The depth of the tree
// libplist builds is measured once more. Every reader of property lists goes through here.
bool plistShapeIsSafe(const std::string& bytes, std::string* why = nullptr);

// Parses the XML or binary form. False, with the reason in why when given, for anything else,
// damaged data, more than kMaxPlistBytes, bytes that plistShapeIsSafe refuses, or a tree
// deeper than kMaxPlistDepth; out is then left as it was.
bool parsePlist(const std::string& bytes, PlistValue& out, PlistFormat* format = nullptr,
                std::string* why = nullptr);
// The XML or binary form of the value; false when it cannot be written.
bool serializePlist(const PlistValue& value, PlistFormat format, std::string& out);

enum class PlistFileStatus {
    Read,       // parsed
    Missing,    // no file, or an empty one
    Unreadable, // exists but cannot be read
    Damaged,    // read, but is no property list
};

// Reads and parses a whole file; one larger than kMaxPlistBytes is Damaged without being read.
// For Unreadable and Damaged, why (when given) says what stopped the reading ("Permission
// denied", "is a FIFO, not a file", "nesting too deep", "too large: ...").
PlistFileStatus readPlistFile(const std::string& path, PlistValue& out,
                              PlistFormat* format = nullptr, std::string* why = nullptr);

// Writes the file through a temporary file in the same folder, flushed to disk and renamed
// over the old one, so that a failed write leaves the old file whole. A symbolic link at path
// stays a link: the file it leads to is replaced, or made when the link dangles (see
// findReplaceTarget). mode is applied to a new file; an existing file keeps its own. False
// when any step fails, with the reason in why when given.
bool writePlistFileAtomically(const std::string& path, const PlistValue& value, PlistFormat format,
                              unsigned mode = 0644, std::string* why = nullptr);

} // namespace zelvar::cf
