/*
 * Reads, writes and lists preference values that are addressed by a path of keys through nested
 * dictionaries. Reads can go through the application's preference lookup and fall back to the
 * current user's scope, while writes go to the current user's file only. Names and written values
 * must be valid UTF-8 before they reach the store. A batch of writes shares one file update and
 * reports the outcome of each write separately.
 */
#include "tools/legacy/legacy_config.h"

#include "platform/cf/preferences.h"
#include "platform/cf/text_encoding.h"
#include "platform/cf/user_folders.h"

#include <optional>
#include <set>

namespace zelvar::legacy {

using cf::PlistValue;
using cf::PreferenceScope;

namespace {

// Only the decoder's verdict counts; the decoded units are thrown away.
bool isText(const std::string& s) {
    std::u16string units;
    return cf::decodeText(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                          kCFStringEncodingUTF8, units);
}

bool allText(const ConfigKeyPath& keys) {
    for (const std::string& k : keys)
        if (!isText(k))
            return false;
    return true;
}

// A string of exactly kConfigStringLimit bytes is already too long.
bool fits(const std::string& s) {
    return s.size() < kConfigStringLimit && s.find('\0') == std::string::npos;
}

// Leaves out unchanged on failure, so a caller's default survives.
bool takeString(const PlistValue* v, std::string& out) {
    if (!v || !v->isString() || !fits(v->text()))
        return false;
    out = v->text();
    return true;
}

} // namespace

bool readConfigStringValue(const std::string& domain, const std::string& key, std::string& value,
                           CONFIG_LEVEL) {
    if (!isText(domain) || !isText(key))
        return false;
    // The level plays no part for a single key. The fallback is for a missing value only: one that
    // is found but is not a usable string fails the read.
    auto v = cf::copyAppPreferenceValue(domain, key);
    if (!v)
        v = cf::copyPreferenceValue(domain, key, PreferenceScope::CurrentUser);
    return v && takeString(&*v, value);
}

bool readConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                           std::string& value, CONFIG_LEVEL level) {
    if (keyPath.empty())
        return false;
    if (keyPath.size() == 1)
        return legacy::readConfigStringValue(domain, keyPath[0], value, level);
    if (!isText(domain) || !allText(keyPath))
        return false;
    std::optional<PlistValue> top;
    // Only the system level asks the application lookup first. The scope is settled by the first
    // key alone: if its value lacks a deeper key, the other scope is not tried.
    if (level == CONFIG_LEVEL_SYSTEM)
        top = cf::copyAppPreferenceValue(domain, keyPath[0]);
    if (!top)
        top = cf::copyPreferenceValue(domain, keyPath[0], PreferenceScope::CurrentUser);
    if (!top)
        return false;
    const PlistValue* current = &*top;
    // Starts at 1 because top already holds the value of the first key. For Banks, Choir,
    // bank_path, top is Banks and two steps remain. current points into top, which must outlive
    // the walk.
    for (size_t i = 1; i < keyPath.size(); ++i) {
        if (!current->isDictionary())
            return false;
        current = current->find(keyPath[i]);
        if (!current)
            return false;
    }
    return takeString(current, value);
}

bool writeConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                            const std::string& value, CONFIG_LEVEL level) {
    // A single key is refused here, although the batch form accepts one.
    if (keyPath.size() < 2)
        return false;
    std::vector<bool> written;
    writeConfigStringValues(domain, {ConfigWrite{keyPath, value}}, written, level);
    // The batch call sizes written before it can return early, so element 0 exists even on
    // failure.
    return written[0];
}

namespace {

// Whether the key path can take a string: every value on the way a dictionary, the leaf a
// string, where they exist.
bool pathTakesString(const PlistValue& root, const ConfigKeyPath& keyPath) {
    const PlistValue* current = &root;
    for (size_t i = 0; i < keyPath.size(); ++i) {
        const PlistValue* next = current->find(keyPath[i]);
        // Nothing exists from this key on, so setString can create the rest.
        if (!next)
            return true;
        if (i + 1 == keyPath.size())
            return next->isString();
        if (!next->isDictionary())
            return false;
        current = next;
    }
    return true;
}

// Call only with a non-empty path that pathTakesString has accepted; otherwise the walk could step
// into a value that is not a dictionary.
void setString(PlistValue& root, const ConfigKeyPath& keyPath, const std::string& value) {
    PlistValue* current = &root;
    for (size_t i = 0; i + 1 < keyPath.size(); ++i) {
        PlistValue* next = current->find(keyPath[i]);
        if (!next) {
            current->set(keyPath[i], PlistValue::dictionary());
            // Looked up again to get the dictionary stored in the tree, so that the next steps
            // change it in place.
            next = current->find(keyPath[i]);
        }
        current = next;
    }
    current->set(keyPath.back(), PlistValue::string(value));
}

} // namespace

void writeConfigStringValues(const std::string& domain, const std::vector<ConfigWrite>& writes,
                             std::vector<bool>& written, CONFIG_LEVEL) {
    // Everything starts as not written, so each early return below reports failure for all writes.
    written.assign(writes.size(), false);
    std::vector<bool> valid(writes.size(), false);
    bool any = false;
    for (size_t i = 0; i < writes.size(); ++i) {
        const ConfigWrite& w = writes[i];
        // Validity is judged per write: one bad key or value does not hold back the others.
        valid[i] = !w.keyPath.empty() && isText(domain) && allText(w.keyPath) && isText(w.value);
        any = any || valid[i];
    }
    if (!any)
        return;
    std::vector<bool> applied;
    const auto result =
        cf::updatePreferenceFile(domain, PreferenceScope::CurrentUser, [&](PlistValue& root) {
            // Worked out afresh each time the store calls it.
            applied.assign(writes.size(), false);
            bool changed = false;
            for (size_t i = 0; i < writes.size(); ++i) {
                // Each path is tested against the tree as the earlier writes left it. If A/B is
                // written first, a later write to A alone is refused, because A is then a
                // dictionary.
                if (!valid[i] || !pathTakesString(root, writes[i].keyPath))
                    continue;
                setString(root, writes[i].keyPath, writes[i].value);
                applied[i] = true;
                changed = true;
            }
            return changed;
        });
    // Changes made to the tree count only once the store reports success.
    if (!cf::succeeded(result))
        return;
    for (size_t i = 0; i < writes.size(); ++i)
        written[i] = applied[i];
}

bool listAndMergeSystemUserConfigKeys(const std::string& domain, const ConfigKeyPath& keyPath,
                                      std::vector<std::string>& keys) {
    if (keyPath.empty())
        return false;
    // The qualifier selects the enclosing namespace's function for a path of one key.
    if (keyPath.size() == 1)
        return zelvar::listAndMergeSystemUserConfigKeys(domain, keyPath[0], keys);
    if (!cf::isValidPreferenceDomain(domain))
        return false;
    // The set drops names found in both scopes and sorts the rest: b, a and b, c give a, b, c.
    std::set<std::string> merged;
    for (const PreferenceScope scope : {PreferenceScope::AnyUser, PreferenceScope::CurrentUser}) {
        PlistValue root;
        // A scope whose file cannot be read adds no names and does not fail the call.
        if (cf::readPreferenceFile(domain, scope, root) != cf::PlistFileStatus::Read)
            continue;
        const PlistValue* current = &root;
        for (const std::string& k : keyPath) {
            current = current->isDictionary() ? current->find(k) : nullptr;
            if (!current)
                break;
        }
        if (!current || !current->isDictionary())
            continue;
        for (const std::string& k : current->keys())
            if (fits(k) && isText(k))
                merged.insert(k);
    }
    // Names are appended, so what keys already held stays in front. The result is true even when
    // no names were found.
    keys.insert(keys.end(), merged.begin(), merged.end());
    return true;
}

} // namespace zelvar::legacy
