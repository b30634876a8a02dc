/*
 * Turns the region labels of the recordings into phonemes, segments, pitch overrides and a list of
 * used stretches. For each label parseSegmentDiphone reads the phoneme key and leaves the cursor
 * where it stopped, parseSegmentProperties reads the tags from there, and parseWaveSections files
 * the result in the segmenter. Times are seconds on one axis that joins the recordings end to end
 * through a running sample offset, so the recordings have to share one sample rate for the times
 * to line up. writeInventoryReport reads the segmenter's maps once they are filled.
 */
#include "singer/compiler/recording_labels.h"

#include "base/number_parse.h"
#include "base/path_utils.h"
#include "base/string_utils.h"
#include "phonetics/phoneme.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace acme {

namespace {

// A character's position is its phoneme number, so reordering the string changes every key. The
// second @ is reached only as @ with a backtick, and the closing a is mapped to 24 by the parser.
constexpr char kOneCharAlphabet[] = "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@?*:a";
constexpr int kTemplateAny = 36;    // "?": the remembered phoneme
constexpr int kTemplateReplay = 37; // "*"
constexpr int kTemplateStart = 38;  // ":"

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads one symbol and then its suffixes; text moves only on success, so a caller can try a
// phoneme and carry on from the same place.
bool parseXsampaPhoneme(const char*& text, PhonemeKey& key) {
    const char* s = text;
    const char c = s[0];
    // strchr finds a set's own terminator too: the end of the label is no symbol.
    if (c == '\0')
        return false;
    const bool plain = isLetter(c) || (c >= '1' && c <= '9') || std::strchr("{}?@#&", c) != nullptr;
    // These characters are symbols only with a backslash after them.
    const bool withBackslash = std::strchr("|<=>!", c) != nullptr && s[1] == '\\';
    if (!(plain || withBackslash))
        return false;
    std::string symbol(1, c);
    ++s;
    // Backtick and backslash may come in either order and are stored as backslash then backtick,
    // so both spellings give one key.
    if (*s == '`') {
        ++s;
        if (*s == '\\') {
            symbol += "\\`";
            ++s;
        } else {
            symbol += '`';
        }
    }
    if (*s == '\\') {
        symbol += '\\';
        ++s;
        // A doubled bar, each with its backslash, is a single symbol and not two phonemes.
        if (c == '|' && s[0] == '|' && s[1] == '\\') {
            symbol += "|\\";
            s += 2;
        } else if (*s == '`') {
            symbol += '`';
            ++s;
        }
    }
    // Absurd sums stop at the largest number instead of overflowing.
    int64_t alt = 0;
    // Suffixes add up in any order: t_h*3 gives 16 + 3 = 19, and each ~ adds 8. Length, stress and
    // the other diacritics are consumed without changing alt, so a: and a share one key.
    for (bool took = true; took; alt = std::min<int64_t>(alt, INT32_MAX)) {
        took = false;
        if (*s == '~') {
            alt += 8;
            ++s;
            took = true;
        } else if (*s == '*') {
            ++s;
            int n = 0;
            // At most nine digits are used, which keeps n within an int; the next loop skips the
            // rest of the number.
            while (std::isdigit(static_cast<unsigned char>(*s)) && n < 100000000)
                n = n * 10 + (*s++ - '0');
            while (std::isdigit(static_cast<unsigned char>(*s)))
                ++s;
            alt += n;
            took = true;
        } else if (*s == ':') {
            ++s;
            if (*s == '\\')
                ++s;
            took = true;
        } else if (s[0] == '_' && s[1] == 'h') {
            alt += 16;
            s += 2;
            took = true;
        } else if (*s == '\'' || *s == '=') {
            ++s;
            took = true;
        } else if (s[0] == '_' && s[1] != '\0' &&
                   (std::strchr("<>+-0^}AacdeGjklmNnOoqrtvwXx\"", s[1]) != nullptr)) {
            s += 2;
            took = true;
        } else if (s[0] == '_' && s[1] == '?' && s[2] == '\\') {
            s += 3;
            took = true;
        }
    }
    key = PhonemeKey(zelvar::makePhonemeCode(symbol), static_cast<int32_t>(alt));
    text = s;
    return true;
}

bool parseOneCharPhoneme(const char*& text, PhonemeKey& key) {
    const char c = text[0];
    if (c == '\0')
        return false;
    const char* at = std::strchr(kOneCharAlphabet, c);
    if (at == nullptr)
        return false;
    // The position serves as the number. The letter a is then moved to 24, the number of {.
    int id = static_cast<int>(at - kOneCharAlphabet);
    if (c == 'a')
        id = 24;
    const char* s = text + 1;
    // The backtick selects the next number, which turns @ from 34 into 35.
    if (*s == '`') {
        ++id;
        ++s;
    }
    if (*s == '\\')
        ++s;
    int alt = 0;
    // A single digit is the variant, so p3 is variant 3 of p; a second digit is left unread.
    if (std::isdigit(static_cast<unsigned char>(*s)))
        alt = *s++ - '0';
    // Numbers above 35 stay as they are, so that isMarker can recognise them.
    key = PhonemeKey(id <= 35 ? zelvar::ID2xsampa(static_cast<unsigned>(id)) : id, alt);
    text = s;
    return true;
}

// The one-character alphabet's template markers keep their raw numbers.
bool isMarker(const PhonemeKey& k, int marker) {
    return k.id == marker;
}

// Returns the fallback when no number can be read, and end then points back at s.
double readNumber(const char* s, double fallback, const char** end = nullptr) {
    const char* e = s;
    const double v = zelvar::PStrtod(s, &e);
    if (end != nullptr)
        *end = e;
    return e == s ? fallback : v;
}

// A segment recorded for replay: written still holds the ? markers, so each replay can put another
// phoneme in their place.
struct TemplateEntry {
    SegmentKey written;
    SegmentInfoCv2 segment;
};

// A code holds up to four characters; the first zero ends it.
std::string codeText(int32_t code) {
    std::string out;
    for (int n = 0; n < 4; ++n) {
        const char c = zelvar::phonemeCodeChar(code, n);
        if (c == '\0')
            break;
        out += c;
    }
    return out;
}

// Expects folder in lower case already. The last matching name wins, and 0 is returned when none
// matches, the same as for a match on the first name.
int folderIndex(const std::vector<std::string>& names, const std::string& folder) {
    int found = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string lower;
        zelvar::lowercase(names[i], lower);
        if (lower == folder)
            found = static_cast<int>(i);
    }
    return found;
}

} // namespace

bool parsePhoneme(const char*& text, PhonemeKey& key, bool xsampa) {
    if (text == nullptr)
        return false;
    return xsampa ? parseXsampaPhoneme(text, key) : parseOneCharPhoneme(text, key);
}

// Reads an optional left context with its separator, one or two key phonemes, then up to two
// phonemes of right context. In the one-character alphabet s_tAk gives left context s, key t to A
// and right context k. Without a second phoneme the key holds the first one twice and diphone
// stays false. After a false result the cursor may already have moved past the first phoneme.
bool parseSegmentDiphone(const char*& text, SegmentKey& key, SegmentContextInfoCv2& context,
                         bool& diphone, bool xsampa) {
    if (text == nullptr || *text == '/')
        return false;
    PhonemeKey p1;
    if (!parsePhoneme(text, p1, xsampa))
        return false;
    key = SegmentKey(p1, p1);
    diphone = false;
    auto ends = [](char c) { return c == '\0' || c == '%' || c == '/'; };
    if (ends(*text))
        return true;
    // In this alphabet a dot after the first phoneme is just skipped; in X-SAMPA it is the
    // separator itself.
    if (!xsampa && *text == '.') {
        ++text;
        if (*text == '\0')
            return true;
    }
    const char separator = xsampa ? '.' : '_';
    if (*text == separator) {
        ++text;
        if (*text == '\0')
            return true;
        PhonemeKey p2;
        if (!parsePhoneme(text, p2, xsampa))
            return false;
        // The phoneme read first was only context, so the key starts again from the one after the
        // separator.
        context.left = p1;
        key = SegmentKey(p2, p2);
    }
    PhonemeKey second;
    if (parsePhoneme(text, second, xsampa)) {
        key.second = second;
        diphone = true;
    }
    PhonemeKey right;
    if (parsePhoneme(text, right, xsampa)) {
        context.right = right;
        if (parsePhoneme(text, right, xsampa))
            context.secondRight = right;
    }
    if (*text == '+')
        ++text;
    return true;
}

// Walks tokens separated by white space and ignores those that start with neither a slash nor a
// percent sign. Tags such as /r only set flags, while /d writes to the segmenter straight away.
void parseSegmentProperties(const char* text, const SegmentKey& key, PhonemeInfoCv2& phoneme,
                            SegmentTagsCv2& tags, bool xsampa, WaveSegmenterCv2& segmenter) {
    if (text == nullptr)
        return;
    const char* s = text;
    while (true) {
        while (isBlank(*s))
            ++s;
        if (*s == '\0')
            return;
        const char* token = s;
        while (*s != '\0' && !isBlank(*s))
            ++s;
        if (token[0] == '%') {
            // A label ending in %500 1500 2500 3500 gives the four formants. A value that is
            // missing or unreadable keeps what was there before.
            float* f = phoneme.formants.formants;
            const char* cursor = token + 1;
            f[0] = static_cast<float>(readNumber(cursor, f[0], &cursor));
            // The next three values come from the following three tokens.
            const char* next = s;
            for (int n = 1; n < 4; ++n) {
                while (isBlank(*next))
                    ++next;
                if (*next == '\0')
                    break;
                f[n] = static_cast<float>(readNumber(next, f[n]));
                while (*next != '\0' && !isBlank(*next))
                    ++next;
            }
            phoneme.formants.given = 1;
            // The formants end the label, so tags have to stand before the percent sign.
            return;
        }
        if (token[0] != '/' || token[1] == '\0')
            continue;
        switch (token[1]) {
        case 'b':
            tags.b = true;
            break;
        case 'r':
            tags.r = true;
            break;
        case 'i':
            tags.i = true;
            break;
        case 'p':
            tags.p = true;
            break;
        case 'u':
            tags.u = true;
            break;
        case 'n':
            phoneme.formants.noise = 1.0f;
            break;
        case 'f': {
            tags.frequencyGiven = true;
            tags.frequency = readNumber(token + 2, tags.frequency);
            break;
        }
        case 'd': {
            const char* a = token + 2;
            while (true) {
                while (isBlank(*a))
                    ++a;
                if (*a == '\0' || *a == '%' || *a == '/')
                    break;
                SegmentKey alias;
                SegmentContextInfoCv2 context;
                bool diphone = false;
                // An alias that can't be read ends the list; those before it are already stored.
                if (!parseSegmentDiphone(a, alias, context, diphone, xsampa))
                    break;
                SegmentInfoCv2 info;
                info.leftContext = context.left;
                info.rightContext = context.right;
                info.secondRightContext = context.secondRight;
                // An alias has no times of its own here; sourceKey names the labelled key it
                // stands for.
                info.sourceKey = key;
                segmenter.segments.emplace(alias, info);
                // A key part ends at white space; anything else it left is skipped.
                while (*a != '\0' && !isBlank(*a))
                    ++a;
            }
            // Scanning resumes where the list stopped, so the slash or percent sign that ended it
            // is read as the next token.
            s = a;
            break;
        }
        default:
            break;
        }
    }
}

// The first label of a phoneme wins; a later one is logged as DUPE and changes nothing.
bool insertPhoneme(WaveSegmenterCv2& segmenter, const std::pair<PhonemeKey, PhonemeInfoCv2>& entry,
                   const std::string& label, std::ostream* log) {
    const bool fresh = segmenter.phonemes.find(entry.first) == segmenter.phonemes.end();
    if (log != nullptr)
        *log << (fresh ? "NEW  phoneme " : "DUPE phoneme ") << codeText(entry.first.id)
             << " var:" << entry.first.alt << " label: " << label << "\n";
    if (fresh)
        segmenter.phonemes.insert(entry);
    return fresh;
}

// Appends one line for each of the 36 numbered phonemes that is absent or has no first formant.
// Phonemes outside that set are passed over, and text is not cleared first.
void getPhonemeStatsCv2(const WaveSegmenterCv2& segmenter, PhonemeStatsCv2& stats,
                        std::string& text) {
    stats = PhonemeStatsCv2{};
    for (const auto& [key, info] : segmenter.phonemes) {
        const unsigned id = zelvar::xsampa2ID(key.id);
        if (id >= 36)
            continue;
        ++stats.count[id];
        stats.hasFormants[id] = info.formants.formants[0] != 0.0f;
    }
    // The order must match the phoneme numbers. @ stands here twice, for 34 and 35, so their lines
    // read alike.
    static constexpr char kIds[] = "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@@";
    for (int i = 0; i < 36; ++i) {
        if (stats.count[i] == 0)
            text += std::string("Need phoneme ") + kIds[i] + "\n";
        else if (!stats.hasFormants[i])
            text += std::string("Need formants for ") + kIds[i] + "\n";
    }
}

// Goes through the recordings in order, opening each through open when it is given and through the
// handle's own function otherwise. The first failure ends the scan and the result is false, but
// what was gathered before it stays and is still sorted.
bool parseWaveSections(WaveSegmenterCv2& segmenter, std::vector<PseudoHaf>& recordings,
                       std::vector<PitchTrackOverrideCv2>& overrides,
                       std::vector<UsedSegmentCv2>& used, std::ostream* log, bool xsampa,
                       const std::function<bool(size_t)>& open) {
    const PitchSelectorCv2& sel = segmenter.pitchSelector;
    int64_t offset = 0;
    bool readable = true;
    for (size_t index = 0; index < recordings.size(); ++index) {
        PseudoHaf& rec = recordings[index];
        if (!(open ? open(index) : rec.open(&rec))) {
            logEngineNote(log, rec);
            readable = false;
            break;
        }
        if (rec.regionCount <= 0 || rec.regions == nullptr) {
            // A recording without labels still takes up its length on the joined axis; without
            // this the times of all later recordings would be too early.
            offset += rec.frameCount;
            rec.close(&rec);
            continue;
        }
        if (log != nullptr) {
            *log << "Scanning:" << rec.path << " which has " << rec.regionCount << " regions: ";
            for (int r = 0; r < rec.regionCount; ++r)
                *log << rec.regions[r].label << " ";
            *log << "\n";
        }
        std::string folder;
        // The name of the folder holding the recording, in lower case as folderIndex needs it,
        // selects the pitch folders.
        zelvar::lowercase(zelvar::getFileFromPath(zelvar::getPathFromFile(rec.path)), folder);
        const int diphoneFolder = folderIndex(sel.diphoneFolderNames, folder);
        const int loopFolder = folderIndex(sel.loopFolderNames, folder);

        // The template state starts afresh here, so a template can't be replayed in another
        // recording.
        PhonemeKey remembered(0, 0);
        bool templateActive = false;
        double templateStart = 0.0;
        std::vector<TemplateEntry> templ;
        const double rate = rec.sampleRate;
        for (int r = 0; r < rec.regionCount; ++r) {
            const HostAudioRegion& region = rec.regions[r];
            // One byte longer than the label and zeroed, so a label that fills its array still
            // ends.
            char labelBytes[sizeof region.label + 1] = {};
            std::memcpy(labelBytes, region.label, sizeof region.label);
            const std::string label = labelBytes;
            if (label.empty())
                continue;
            const double s =
                static_cast<double>(static_cast<int64_t>(region.start) + offset) / rate;
            const double e =
                static_cast<double>(static_cast<int64_t>(region.start + region.length) + offset) /
                rate;

            SegmentKey key(PhonemeKey(0, 0), PhonemeKey(0, 0));
            SegmentContextInfoCv2 context;
            bool diphone = false;
            PhonemeInfoCv2 phoneme;
            SegmentTagsCv2 tags;
            const char* cursor = label.c_str();
            const bool keyRead = parseSegmentDiphone(cursor, key, context, diphone, xsampa);
            // Runs even when no key was read, so a label of tags alone, such as /f220, still
            // yields its pitch override.
            parseSegmentProperties(cursor, key, phoneme, tags, xsampa, segmenter);
            if (tags.frequencyGiven) {
                // A pitch the analysis cannot step by (none, negative, endless, or a period
                // under four samples) would stall or flood the frame loop.
                if (std::isfinite(tags.frequency) && tags.frequency > 0.0 &&
                    tags.frequency <= rate / 4.0) {
                    overrides.push_back(PitchTrackOverrideCv2{s, e, tags.frequency});
                } else if (log != nullptr) {
                    *log << "ERROR: pitch override /f " << tags.frequency << " in " << rec.path
                         << " region \"" << label << "\" is not a pitch between 0 and "
                         << rate / 4.0 << " Hz; ignored\n";
                }
            }
            if (!keyRead)
                continue;
            // Copied before the markers are replaced; a template must store ? and not the phoneme
            // it stands for now.
            SegmentKey written = key;
            if (!xsampa) {
                // Suppose k: stands at 1.0 s and ?A at 1.2 to 1.3 s, which files k to A. A later
                // t* at 5.0 s then files t to A at 5.2 to 5.3 s, the same distance from its own
                // start.
                if (isMarker(key.second, kTemplateReplay)) {
                    remembered = key.first;
                    if (templ.empty()) {
                        templateActive = false;
                        continue;
                    }
                    for (const TemplateEntry& t : templ) {
                        SegmentInfoCv2 copy = t.segment;
                        copy.startTime += s - templateStart;
                        copy.endTime += s - templateStart;
                        SegmentKey k = t.written;
                        if (isMarker(k.first, kTemplateAny))
                            k.first = remembered;
                        if (isMarker(k.second, kTemplateAny))
                            k.second = remembered;
                        // The contexts come from the replaying label, not from the recorded one.
                        copy.leftContext = context.left;
                        copy.rightContext = context.right;
                        copy.secondRightContext = context.secondRight;
                        // Substitution can make both sides equal, as when ?A is replayed with A;
                        // such an entry is no transition and is dropped.
                        if (!(k.first == k.second)) {
                            used.push_back(UsedSegmentCv2{copy.startTime, copy.endTime});
                            copy.sourceKey = k;
                            copy.pitchFolderIndex = diphoneFolder;
                            segmenter.segments.emplace(k, copy);
                        }
                    }
                    // Ends the recording of entries but keeps the list, so several replays can
                    // follow one template.
                    templateActive = false;
                    continue;
                }
                if (isMarker(key.second, kTemplateStart)) {
                    remembered = key.first;
                    // A new start discards the entries of the previous template.
                    templ.clear();
                    templateStart = s;
                    templateActive = true;
                    continue;
                }
                if (isMarker(key.first, kTemplateAny))
                    key.first = remembered;
                if (isMarker(key.second, kTemplateAny))
                    key.second = remembered;
            }
            if (tags.u) {
                PhonemeInfoCv2 info;
                info.formants = phoneme.formants;
                info.soundKey = key.second;
                insertPhoneme(segmenter, {key.first, info}, label, log);
                continue;
            }
            used.push_back(UsedSegmentCv2{s, e});
            SegmentInfoCv2 segment;
            segment.leftContext = context.left;
            segment.rightContext = context.right;
            segment.secondRightContext = context.secondRight;
            segment.startTime = s;
            segment.endTime = e;
            // A single phoneme becomes a phoneme with its loop and also a segment from itself to
            // itself. A label that writes the same phoneme twice, such as AA, matches neither
            // branch and adds only a used stretch.
            if (key.first == key.second && !diphone) {
                PhonemeInfoCv2 info;
                info.formants = phoneme.formants;
                info.soundKey = key.first;
                info.loopStart = s;
                info.loopEnd = e;
                // The flags are stored in the order r, i, p, b, which differs from the order of
                // the cases in parseSegmentProperties.
                info.labelFlags[0] = tags.r;
                info.labelFlags[1] = tags.i;
                info.labelFlags[2] = tags.p;
                info.labelFlags[3] = tags.b;
                insertPhoneme(segmenter, {key.first, info}, label, log);
                // A zero source key sets these loop segments apart from transitions, which carry
                // their own key.
                segment.sourceKey = SegmentKey(PhonemeKey(0, 0), PhonemeKey(0, 0));
                segment.pitchFolderIndex = loopFolder;
                segmenter.segments.emplace(key, segment);
            } else if (diphone && !(key.first == key.second)) {
                segment.sourceKey = key;
                segment.pitchFolderIndex = diphoneFolder;
                segmenter.segments.emplace(key, segment);
                // Only transitions are recorded, with their real times; the replay turns them into
                // distances from templateStart.
                if (!xsampa && templateActive)
                    templ.push_back(TemplateEntry{written, segment});
            }
        }
        rec.close(&rec);
        // Uses the frame count after the close, which hafClose leaves readable.
        offset += rec.frameCount;
    }
    // The analysis walks both lists with cursors that only move forward.
    std::stable_sort(overrides.begin(), overrides.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::stable_sort(used.begin(), used.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    return readable;
}

// Prints a table with first phonemes as rows and second phonemes as columns, and an X where a
// segment exists. Rows and columns show only the first character of a code, so variants of one
// phoneme look alike although each has its own row.
void writeInventoryReport(std::ostream& log, const WaveSegmenterCv2& segmenter,
                          size_t overrideCount, size_t usedCount) {
    const std::string rule(78, '/');
    log << "parseWaveSections Done!\n"
        << "PitchTrackOverrides:" << overrideCount << "\n"
        << "UsedSegments: " << usedCount << "\n"
        << rule << "\n";
    PhonemeStatsCv2 stats;
    std::string text;
    getPhonemeStatsCv2(segmenter, stats, text);
    if (!text.empty())
        log << "ERROR: " << text << "\n";
    // The blank stands above the row letters, so the column letters line up with the marks.
    log << " ";
    for (const auto& [key, info] : segmenter.phonemes)
        log << zelvar::phonemeCodeChar(key.id, 0);
    log << "\n";
    for (const auto& [row, rowInfo] : segmenter.phonemes) {
        log << zelvar::phonemeCodeChar(row.id, 0);
        for (const auto& [column, columnInfo] : segmenter.phonemes)
            log << (segmenter.segments.count(SegmentKey(row, column)) != 0 ? 'X' : ' ');
        log << "\n";
    }
    log << rule << "\n";
    log.flush();
}

} // namespace acme
