/*
 * Reads, writes, deletes and lists settings of preference domains, addressed by one key or by a
 * path through nested dictionaries. Single-key calls mostly go through the preference functions,
 * while key-path changes edit a root dictionary inside a callback given to updatePreferenceFile,
 * whose return value says whether there is something to save. A key-path read that finds nothing
 * is tried once more in the any-user file. Strings that could not fit the fixed buffer are refused
 * or skipped on reading.
 */
#include "base/config.h"

#include "base/log_line.h"
#include "platform/cf/preferences.h"
#include "platform/cf/text_encoding.h"
#include "platform/cf/user_folders.h"

#include <optional>
#include <set>

namespace zelvar {

using cf::PlistValue;
using cf::PreferenceScope;
using cf::PreferenceWrite;

namespace {

// What can be made into a string of the platform: valid UTF-8.
bool isText(const std::string& s) {
    std::u16string units;
    // Only the success of the decoding matters; the units are thrown away.
    return cf::decodeText(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                          kCFStringEncodingUTF8, units);
}

// An empty path passes, so a caller that needs at least one key must check the size itself.
bool allText(const ConfigKeyPath& keys) {
    for (const std::string& k : keys)
        if (!isText(k))
            return false;
    return true;
}

// Within the 2048-byte buffer, its NUL included.
bool fits(const std::string& s) {
    // The strict comparison leaves a byte for the NUL, so 2047 bytes is the longest text that
    // fits. A NUL inside is refused because it would end the text early in a C buffer.
    return s.size() < kConfigStringLimit && s.find('\0') == std::string::npos;
}

// Accepts a null v. Since out is written only after every test has passed, a caller can try
// several values without losing an earlier hit.
bool takeString(const PlistValue* v, std::string& out) {
    if (!v || !v->isString() || !fits(v->text()))
        return false;
    out = v->text();
    return true;
}

// Appends without clearing and returns how many keys were added, so a caller can see an empty
// result even when keys already held entries.
size_t appendKeys(const PlistValue& dict, std::vector<std::string>& keys) {
    size_t n = 0;
    for (const std::string& k : dict.keys())
        if (fits(k)) {
            keys.push_back(k);
            ++n;
        }
    return n;
}

char foldASCII(char c) {
    // Only A to Z are folded, whatever the locale; the bytes of accented UTF-8 letters must match
    // exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldASCII(a[i]) != foldASCII(b[i]))
            return false;
    return true;
}

// The root dictionary of a preference file read directly; none when missing or damaged.
std::optional<PlistValue> readDirect(const std::string& path) {
    PlistValue root;
    // A file that reads well but has, say, an array at its root counts as missing too.
    if (cf::readPlistFile(path, root) != cf::PlistFileStatus::Read || !root.isDictionary())
        return std::nullopt;
    return root;
}

// Only CONFIG_LEVEL_SYSTEM selects the any-user file; the other levels, CONFIG_LEVEL_SYSTEM_FILE
// among them, go to the current user's.
PreferenceScope keyPathScope(CONFIG_LEVEL level) {
    return level == CONFIG_LEVEL_SYSTEM ? PreferenceScope::AnyUser : PreferenceScope::CurrentUser;
}

// The result of a change, reporting a damaged file that was kept.
bool reportWrite(PreferenceWrite result, const std::string& domain, PreferenceScope scope) {
    // Only the damaged case is logged here; other failures show just in the returned bool.
    if (result == PreferenceWrite::Damaged) {
        std::string path;
        cf::preferenceFilePath(domain, scope, false, path);
        logError("Preference file " + path +
                 " cannot be read as a dictionary; it is kept and nothing was written");
    }
    return cf::succeeded(result);
}

bool setTopLevel(const std::string& domain, const std::string& key, const PlistValue* value) {
    return reportWrite(cf::setPreferenceValue(domain, key, value, PreferenceScope::CurrentUser),
                       domain, PreferenceScope::CurrentUser);
}

// The nested dictionary under key, created when missing; null when the key holds something
// else, which is left alone.
PlistValue* childDictionary(PlistValue& parent, const std::string& key) {
    PlistValue* child = parent.find(key);
    if (!child) {
        parent.set(key, PlistValue::dictionary());
        // The caller goes on to edit the dictionary inside parent, so that one is fetched after
        // the insertion.
        child = parent.find(key);
    }
    return child->isDictionary() ? child : nullptr;
}

// Sets the string at the key path, making the dictionaries on the way; changed tells whether
// root changed. False when a value on the way is no dictionary: root is then not to be saved.
bool setStringAt(PlistValue& root, const ConfigKeyPath& keyPath, const std::string& value,
                 bool& changed) {
    changed = false;
    // The path must not be empty, because keyPath[n - 1] is read below; the callers check this
    // first.
    const size_t n = keyPath.size();
    PlistValue* parent = &root;
    // Stops before the last key: for a, b, c it steps into a and then b, and c is set below. A
    // one-key path skips the loop and is set in root itself.
    for (size_t i = 0; i + 1 < n && parent; ++i)
        parent = childDictionary(*parent, keyPath[i]);
    if (!parent)
        return false;
    const PlistValue leaf = PlistValue::string(value);
    const PlistValue* old = parent->find(keyPath[n - 1]);
    // An old leaf means that every dictionary on the way already existed, so nothing was created
    // and changed can stay false.
    if (old && *old == leaf)
        return true;
    parent->set(keyPath[n - 1], leaf);
    changed = true;
    return true;
}

} // namespace

bool readConfigStringValue(const std::string& domain, const std::string& key, std::string& value,
                           CONFIG_LEVEL level) {
    if (!isText(domain) || !isText(key))
        return false;
    if (level == CONFIG_LEVEL_USER_FILE) {
        const std::string home = cf::passwordHomeDirectory();
        // The domain becomes part of a file name, so it is checked before the path is built.
        if (home.empty() || !cf::isValidPreferenceDomain(domain))
            return false;
        const auto root = readDirect(home + "/Library/Preferences/" + domain + ".plist");
        if (!root)
            return false;
        bool found = false;
        // Keys match without regard to ASCII case, and a hit does not end the loop. If Name and
        // name both hold fitting strings, the later one wins; a later match that is no fitting
        // string leaves the earlier result in place.
        for (size_t i = 0; i < root->keys().size(); ++i)
            if (equalIgnoringCase(root->keys()[i], key) && takeString(&root->items()[i], value))
                found = true;
        return found;
    }
    auto v = cf::copyAppPreferenceValue(domain, key);
    // The second lookup runs only when the first finds nothing, not when it finds a value of the
    // wrong type.
    if (!v)
        v = cf::copyPreferenceValue(domain, key, PreferenceScope::CurrentUser);
    return v && takeString(&*v, value);
}

bool readConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                           std::string& value, CONFIG_LEVEL level) {
    const size_t n = keyPath.size();
    // A single key takes the simple read, except at CONFIG_LEVEL_SYSTEM_FILE, which that function
    // does not treat specially.
    if (n == 1 && level != CONFIG_LEVEL_SYSTEM_FILE)
        return readConfigStringValue(domain, keyPath[0], value, level);
    if (n > 0) {
        if (!isText(keyPath[0]) || !isText(domain))
            return false;
        std::optional<PlistValue> top;
        if (level == CONFIG_LEVEL_SYSTEM_FILE) {
            PlistValue root;
            if (cf::readPreferenceFile(domain, PreferenceScope::AnyUser, root) ==
                cf::PlistFileStatus::Read)
                if (const PlistValue* v = root.find(keyPath[0]))
                    top = *v;
        } else if (level == CONFIG_LEVEL_SYSTEM) {
            top = cf::copyAppPreferenceValue(domain, keyPath[0]);
        }
        // For the two system levels this is a fallback; for the others top is still empty, so the
        // current user's value is the first one asked for.
        if (!top)
            top = cf::copyPreferenceValue(domain, keyPath[0], PreferenceScope::CurrentUser);
        if (top) {
            if (n == 1) {
                if (takeString(&*top, value))
                    return true;
            } else {
                const PlistValue* current = &*top;
                // The first key was used up in finding top, so the walk starts at 1. For the path
                // A, B, C it looks up B in top and then C in B, and only the value at C may be
                // taken. A break leads on to the system file attempt below.
                for (size_t i = 1; i < n; ++i) {
                    if (!current->isDictionary())
                        break;
                    const PlistValue* next = current->find(keyPath[i]);
                    if (!next)
                        break;
                    if (i == n - 1 && takeString(next, value))
                        return true;
                    current = next;
                }
            }
        }
    }
    // This ends the recursion: the call below passes CONFIG_LEVEL_SYSTEM_FILE, so the extra
    // attempt is made at most once.
    if (level == CONFIG_LEVEL_SYSTEM_FILE)
        return false;
    return readConfigStringValue(domain, keyPath, value, CONFIG_LEVEL_SYSTEM_FILE);
}

bool readConfigIntValue(const std::string& domain, const std::string& key, int& value,
                        CONFIG_LEVEL) {
    if (!isText(domain) || !isText(key))
        return false;
    auto v = cf::copyAppPreferenceValue(domain, key);
    if (!v)
        return false;
    if (v->kind() == PlistValue::Kind::Integer) {
        // The range is tested before the cast, so 3000000000 is refused instead of turning into
        // another number.
        if (v->integer() < INT32_MIN || v->integer() > INT32_MAX)
            return false;
        value = static_cast<int>(v->integer());
        return true;
    }
    if (v->kind() == PlistValue::Kind::Real) {
        const double r = v->real();
        // The negated form also refuses NaN, for which both comparisons are false. The range test
        // must come before the casts, which are undefined for values outside int. 2.0 is accepted
        // as 2, while 2.5 casts back to 2.0 and is refused.
        if (!(r >= INT32_MIN && r <= INT32_MAX) || static_cast<double>(static_cast<int>(r)) != r)
            return false;
        value = static_cast<int>(r);
        return true;
    }
    return false;
}

// The level is ignored: the value goes to the current user's preferences, as it does for the
// integer write and the delete below.
bool writeConfigStringValue(const std::string& domain, const std::string& key,
                            const std::string& value, CONFIG_LEVEL) {
    if (!isText(domain) || !isText(key) || !isText(value))
        return false;
    const PlistValue v = PlistValue::string(value);
    return setTopLevel(domain, key, &v);
}

bool writeConfigIntValue(const std::string& domain, const std::string& key, int value,
                         CONFIG_LEVEL) {
    if (!isText(domain) || !isText(key))
        return false;
    const PlistValue v = PlistValue::integer(value);
    return setTopLevel(domain, key, &v);
}

bool deleteConfigValue(const std::string& domain, const std::string& key, CONFIG_LEVEL) {
    if (!isText(domain) || !isText(key))
        return false;
    return setTopLevel(domain, key, nullptr);
}

bool writeConfigStringValue(const std::string& domain, const ConfigKeyPath& keyPath,
                            const std::string& value, CONFIG_LEVEL level) {
    const size_t n = keyPath.size();
    if (n < 1 || n > 3 || !isText(domain) || !allText(keyPath) || !isText(value))
        return false;
    const PreferenceScope scope = keyPathScope(level);
    // The callback's bool can only say whether to save. Without this flag a path blocked by a
    // non-dictionary would look the same as a value that was already there.
    bool blocked = false;
    const PreferenceWrite result = cf::updatePreferenceFile(domain, scope, [&](PlistValue& root) {
        bool changed = false;
        blocked = !setStringAt(root, keyPath, value, changed);
        return changed;
    });
    return !blocked && reportWrite(result, domain, scope);
}

namespace {

// The value at the first length keys of the key path, or null.
const PlistValue* valueAt(const PlistValue& root, const ConfigKeyPath& keyPath, size_t length) {
    // A length of 0 gives root itself, dictionary or not, so the caller has to test the kind. A
    // missing key or a non-dictionary on the way gives null.
    const PlistValue* current = &root;
    for (size_t i = 0; i < length && current; ++i)
        current = current->isDictionary() ? current->find(keyPath[i]) : nullptr;
    return current;
}

PlistValue* valueAt(PlistValue& root, const ConfigKeyPath& keyPath, size_t length) {
    // The const version does the walk; casting its result back is allowed because root is not
    // const here.
    return const_cast<PlistValue*>(valueAt(static_cast<const PlistValue&>(root), keyPath, length));
}

// What makes a domain's writes impossible before any file is read: a domain that names no
// preference file, a key path of other than one to three keys, text that is not UTF-8. "" when
// there is none.
std::string refusalOf(const ConfigDomainWrites& change) {
    if (!isText(change.domain) || !cf::isValidPreferenceDomain(change.domain))
        return "not a name a preference file can have";
    for (const ConfigStringWrite& w : change.writes) {
        if (w.keyPath.empty() || w.keyPath.size() > 3)
            return "a key path of " + std::to_string(w.keyPath.size()) + " keys";
        if (!allText(w.keyPath) || !isText(w.value))
            return "text that is not UTF-8";
    }
    return "";
}

// Makes one domain's writes in root; the text of the first that cannot be made, or "".
std::string applyWrites(PlistValue& root, const ConfigDomainWrites& change, bool& changed) {
    changed = false;
    for (const ConfigStringWrite& w : change.writes) {
        bool one = false;
        // Earlier writes of the list may already be in root at this point, so the caller must not
        // save it when a text comes back.
        if (!setStringAt(root, w.keyPath, w.value, one)) {
            std::string path;
            for (const std::string& k : w.keyPath)
                path += (path.empty() ? "" : "/") + k;
            return "a value on the way to " + path + " is not a dictionary";
        }
        changed = changed || one;
    }
    return "";
}

// Puts back in root what before held at the key path: the old value of its end (or none), and
// no dictionary on the way that before lacked and that is empty now.
bool restorePath(PlistValue& root, const PlistValue& before, const ConfigKeyPath& keyPath) {
    bool changed = false;
    // Goes from the full path towards the root, so that a dictionary emptied by one step can be
    // removed by the next. If a/b/c was written where before held only a, then c is removed, b
    // goes because it is now empty, and a stays because before had it.
    for (size_t length = keyPath.size(); length > 0; --length) {
        PlistValue* parent = valueAt(root, keyPath, length - 1);
        // With no dictionary here there is nowhere to put a value back, but the shorter lengths
        // are still looked at.
        if (!parent || !parent->isDictionary())
            continue;
        const std::string& key = keyPath[length - 1];
        const PlistValue* was = valueAt(before, keyPath, length);
        const PlistValue* now = parent->find(key);
        if (length == keyPath.size()) {
            // An equal value is left alone, so that changed stays false when root already matches.
            if (was && !(now && *now == *was)) {
                parent->set(key, *was);
                changed = true;
            } else if (!was && now) {
                parent->remove(key);
                changed = true;
            }
        } else if (!was && now && now->isDictionary() && now->keys().empty()) {
            // Only an empty dictionary is removed; one that has gained other keys in the meantime
            // is kept.
            parent->remove(key);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool writeConfigStringValues(const std::vector<ConfigDomainWrites>& changes, CONFIG_LEVEL level,
                             std::string& why) {
    // All domains are checked before the first file is touched, so a refusal here leaves nothing
    // to undo.
    for (const ConfigDomainWrites& change : changes)
        if (const std::string refusal = refusalOf(change); !refusal.empty()) {
            why = change.domain + ": " + refusal + "; nothing was changed";
            return false;
        }
    const PreferenceScope scope = keyPathScope(level);
    // One snapshot for each domain, at the same index as in changes.
    std::vector<PlistValue> before(changes.size());
    size_t saved = 0;
    for (; saved < changes.size(); ++saved) {
        const ConfigDomainWrites& change = changes[saved];
        std::string refusal, reason;
        const PreferenceWrite result = cf::updatePreferenceFile(
            change.domain, scope,
            [&](PlistValue& root) {
                // The snapshot must be taken before applyWrites edits root, since the way back
                // compares against it.
                before[saved] = root;
                bool changed = false;
                refusal = applyWrites(root, change, changed);
                return refusal.empty() && changed;
            },
            &reason);
        // Tested before the result, because the callback returned false here just as it does when
        // there is nothing to save.
        if (!refusal.empty()) {
            why = change.domain + ": " + refusal;
            break;
        }
        if (!cf::succeeded(result)) {
            why = reason;
            break;
        }
    }
    // After a break, saved is the index of the domain that failed, and the domains before it are
    // the ones to put back.
    if (saved == changes.size())
        return true;
    // Back to where the domains were, the last saved first.
    bool putBack = true;
    // If the third of three domains fails, saved is 2 and the loop handles index 1 and then 0. The
    // last test wraps saved around, which does no harm because it is not read again.
    while (saved-- > 0) {
        std::string reason;
        const PreferenceWrite result = cf::updatePreferenceFile(
            changes[saved].domain, scope,
            [&](PlistValue& root) {
                bool changed = false;
                for (auto w = changes[saved].writes.rbegin(); w != changes[saved].writes.rend();
                     ++w)
                    changed = restorePath(root, before[saved], w->keyPath) || changed;
                return changed;
            },
            &reason);
        // A failure here does not stop the loop: the remaining domains are still put back, and
        // each failure is added to why.
        if (!cf::succeeded(result)) {
            why += "; what was written in " + changes[saved].domain +
                   " could not be taken back: " + reason;
            putBack = false;
        }
    }
    if (putBack)
        why += "; nothing was changed";
    return false;
}

bool deleteConfigKey(const std::string& domain, const ConfigKeyPath& keyPath,
                     const std::string& key, CONFIG_LEVEL level) {
    // keyPath names the dictionary that holds key, so two keys here plus key itself reach the
    // three levels a write can make. An empty path deletes from the root.
    if (keyPath.size() > 2 || !isText(domain) || !allText(keyPath) || !isText(key))
        return false;
    const PreferenceScope scope = keyPathScope(level);
    const PreferenceWrite result = cf::updatePreferenceFile(domain, scope, [&](PlistValue& root) {
        PlistValue* dict = &root;
        for (const std::string& k : keyPath) {
            dict = dict->find(k);
            // A missing dictionary means there is nothing to delete; unlike a write, this walk
            // creates none, and false leaves the file unsaved.
            if (!dict || !dict->isDictionary())
                return false;
        }
        return dict->remove(key);
    });
    return reportWrite(result, domain, scope);
}

bool deleteConfigKey(const std::string&, const std::string&, CONFIG_LEVEL) {
    return false;
}

bool listConfigStringKeys(const std::string&, const std::string&, std::vector<std::string>&,
                          CONFIG_LEVEL) {
    return false;
}

bool listConfigKeys(const std::string& domain, const std::string& key,
                    std::vector<std::string>& keys, CONFIG_LEVEL) {
    // An empty key stands for the top-level key named Root.
    const std::string name = key.empty() ? std::string("Root") : key;
    if (!isText(domain) || !isText(name))
        return false;
    auto v = cf::copyAppPreferenceValue(domain, name);
    return v && v->isDictionary() && appendKeys(*v, keys) > 0;
}

bool listConfigKeys(const std::string& domain, const ConfigKeyPath& keyPath,
                    std::vector<std::string>& keys, CONFIG_LEVEL level) {
    const size_t n = keyPath.size();
    if (n == 1)
        return listConfigKeys(domain, keyPath[0], keys, level);
    if (!isText(domain))
        return false;
    // An empty path lists the current user's top-level keys and succeeds even when none of them
    // fits, whereas the deeper lists need at least one key.
    if (n == 0) {
        std::vector<std::string> all;
        if (!cf::copyPreferenceKeyList(domain, PreferenceScope::CurrentUser, all))
            return false;
        for (const std::string& k : all)
            if (fits(k))
                keys.push_back(k);
        return true;
    }
    if (!isText(keyPath[0]))
        return false;
    const auto top = cf::copyPreferenceValue(domain, keyPath[0], PreferenceScope::CurrentUser);
    if (!top)
        return false;
    const PlistValue* current = &*top;
    for (size_t i = 1; i < n; ++i) {
        if (!current->isDictionary())
            return false;
        const PlistValue* next = current->find(keyPath[i]);
        if (!next)
            return false;
        // A last value that is no dictionary falls through here, ends the loop and gives false.
        if (next->isDictionary() && i == n - 1)
            return appendKeys(*next, keys) > 0;
        current = next;
    }
    return false;
}

bool listAndMergeSystemUserConfigKeys(const std::string& domain, const std::string& key,
                                      std::vector<std::string>& keys) {
    // The set drops keys found in both files and hands them back in sorted order.
    std::set<std::string> merged;
    for (const cf::FolderDomain where : {cf::FolderDomain::System, cf::FolderDomain::User}) {
        std::string folder;
        if (!cf::findFolder(where, cf::FolderKind::Preferences, false, folder))
            continue;
        // A missing folder or file skips just that place, but a bad domain name would be bad for
        // both, so it ends the call.
        if (!cf::isValidPreferenceDomain(domain))
            return false;
        const auto root = readDirect(folder + "/" + domain + ".plist");
        if (!root)
            continue;
        for (size_t i = 0; i < root->keys().size(); ++i) {
            const PlistValue& v = root->items()[i];
            if (!equalIgnoringCase(root->keys()[i], key) || !v.isDictionary())
                continue;
            for (const std::string& k : v.keys())
                if (fits(k) && isText(k))
                    merged.insert(k);
        }
    }
    if (merged.empty())
        return false;
    // The keys are appended only at the end, so a false return leaves the caller's list as it was.
    keys.insert(keys.end(), merged.begin(), merged.end());
    return true;
}

} // namespace zelvar
