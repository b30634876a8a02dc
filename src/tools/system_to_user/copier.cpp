/*
 * Brings the strings of the system's preference file that the user's file lacks into the user's
 * preferences. The system file's string leaves go into a sorted index as key path plus value, the
 * user file's leaves are taken out again, and what is left is written in one save and reported
 * value by value. Because the value is part of the entry, a user string that differs under the
 * same path does not cancel the system's.
 */
#include "tools/system_to_user/copier.h"

#include "platform/cf/preferences.h"
#include "platform/cf/text_encoding.h"
#include "tools/common/engine_domain.h"
#include "tools/legacy/legacy_config.h"

namespace zelvar {

// Filled during static initialization, before main() uses it; static initializers in other files
// cannot count on it.
std::string gConfigName = engineConfigName();

namespace copier {

using cf::PlistValue;

namespace {

// Converts into a 1024-byte buffer of UTF-8, its NUL included.
bool converts(const std::string& s) {
    // At most 1023 bytes, leaving room for the NUL. An embedded NUL is refused because indexKey
    // uses it as the separator.
    if (s.size() >= 1024 || s.find('\0') != std::string::npos)
        return false;
    std::u16string units;
    return cf::decodeText(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                          kCFStringEncodingUTF8, units);
}

// The separator keeps {"ab", "c"} and {"a", "bc"} apart, though keyText prints both as abc.
std::string indexKey(const PairList& pair) {
    std::string key;
    for (size_t i = 0; i < pair.size(); ++i) {
        if (i)
            key += '\0';
        key += pair[i];
    }
    return key;
}

enum class Leaf { Add, Remove };

// Goes down into dictionaries only; arrays, numbers and other types are passed over. path is one
// stack shared by the whole recursion, and every push is matched by a pop, so the caller gets it
// back unchanged.
void walk(const PlistValue* value, PairList& path, PairIndex& index, std::ostream& out, Leaf mode) {
    if (!value)
        return;
    if (value->isDictionary()) {
        for (size_t i = 0; i < value->keys().size(); ++i) {
            const std::string& key = value->keys()[i];
            if (!converts(key))
                continue;
            path.push_back(key);
            walk(&value->items()[i], path, index, out, mode);
            path.pop_back();
        }
        return;
    }
    if (!value->isString() || !converts(value->text()))
        return;
    PairList pair = path;
    pair.push_back(value->text());
    const std::string key = indexKey(pair);
    if (mode == Leaf::Add) {
        // Printed before the next line moves pair away.
        out << "Add " << keyText(pair) << "\n";
        index[key] = std::move(pair);
    } else if (index.erase(key)) {
        out << "Remove " << keyText(pair) << "\n";
    }
}

// The scope's file; a file that exists but cannot be read is named, with the cause, in
// unreadable.
bool readFile(cf::PreferenceScope scope, PlistValue& root, std::vector<std::string>& unreadable) {
    std::string why;
    if (cf::readPreferenceFile(gConfigName, scope, root, &why) == cf::PlistFileStatus::Read)
        return true;
    if (!why.empty())
        unreadable.push_back(why);
    return false;
}

} // namespace

std::string keyText(const PairList& pair) {
    std::string text;
    for (const std::string& p : pair)
        text += p;
    return text;
}

void listAdd(const PlistValue* value, PairList path, PairIndex& index, std::ostream& out) {
    walk(value, path, index, out, Leaf::Add);
}

void listRemove(const PlistValue* value, PairList path, PairIndex& index, std::ostream& out) {
    walk(value, path, index, out, Leaf::Remove);
}

bool listMissingKeyValuesFromUserConfig(std::vector<PairList>& missing, std::ostream& out,
                                        std::vector<std::string>& unreadable) {
    PairIndex index;
    PlistValue system;
    // The system's pairs go in first: removal only finds what is already there.
    if (readFile(cf::PreferenceScope::AnyUser, system, unreadable))
        listAdd(&system, {}, index, out);
    PlistValue user;
    if (readFile(cf::PreferenceScope::CurrentUser, user, unreadable))
        listRemove(&user, {}, index, out);
    // The caller's list may already hold entries, so only growth counts.
    const size_t before = missing.size();
    for (auto& entry : index)
        missing.push_back(std::move(entry.second));
    return missing.size() > before;
}

int run(std::ostream& out, std::ostream& err) {
    std::vector<PairList> missing;
    std::vector<std::string> unreadable;
    listMissingKeyValuesFromUserConfig(missing, out, unreadable);
    // One save for all of them: a save per value rewrites the whole file each time.
    std::vector<legacy::ConfigWrite> writes;
    writes.reserve(missing.size());
    for (const PairList& pair : missing)
        writes.push_back({PairList(pair.begin(), pair.end() - 1), pair.back()});
    std::vector<bool> written;
    // missing, writes and written share one index below, so their order must stay the same.
    legacy::writeConfigStringValues(gConfigName, writes, written, CONFIG_LEVEL_USER);
    size_t failed = 0;
    for (size_t i = 0; i < missing.size(); ++i) {
        out << "should copy ";
        for (const std::string& element : missing[i])
            out << " | " << element;
        out << "\n";
        out << writes[i].value
            << (written[i] ? " written to user config" : " write fail to user config") << "\n";
        failed += written[i] ? 0 : 1;
    }
    // Flushed so that the copy lines come out ahead of the messages on err.
    out.flush();
    for (const std::string& file : unreadable)
        err << "VimoSystemToUser: cannot read " << file << "\n";
    if (failed != 0)
        err << "VimoSystemToUser: " << failed << (failed == 1 ? " value" : " values")
            << " of the system's preferences could not be written to the user's\n";
    // An unreadable file is named but ends the run as any other: the copier ends with 0 unless a
    // value it meant to copy could not be written.
    return failed == 0 ? 0 : 1;
}

} // namespace copier
} // namespace zelvar
