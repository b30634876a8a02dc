// The region labels of the first-generation singer's recordings and the scan that turns them
// into its inventory, the pitch overrides and the spans the compiler analyses.
//
// Unlike the second generation, a phoneme labelled twice stops the compile, "/b" is off unless a
// label sets it, a phoneme region goes into the phoneme map only (the loop plays from its loop
// times), and a label that names a phoneme twice ("aa") is a diphone to itself.

#include "cantovox/wave_segmenter.h"

#include "base/number_parse.h"
#include "phonetics/phoneme.h"
#include "singer/compiler/recording_handle.h"
#include "singer/compiler/recording_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace acme {

namespace {

// Base-identifier labels use the second generation's one-character symbols: positions 0 to 35
// are the base identifiers, then these template markers.
constexpr int kMarkerAny = 36;    // "?": stands for the template's marker phoneme
constexpr int kMarkerReplay = 37; // "*": replays the template with this region's phoneme
constexpr int kMarkerStart = 38;  // ":": starts a template

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* skipBlanks(const char* s) {
    while (isBlank(*s))
        ++s;
    return s;
}

const char* skipWord(const char* s) {
    while (*s != '\0' && !isBlank(*s))
        ++s;
    return s;
}

// An X-SAMPA symbol with its diacritics.
bool parseXsampa(const char*& text, PhonemeKey& key) {
    const char* s = text;
    const char c = s[0];
    const bool plain =
        isLetter(c) || (c >= '1' && c <= '9') || (c != '\0' && std::strchr("{}@?&#", c) != nullptr);
    const bool withBackslash = c != '\0' && std::strchr("<>!|=", c) != nullptr && s[1] == '\\';
    if (!plain && !withBackslash)
        return false;
    char symbol[8] = {};
    int n = 0;
    symbol[n++] = c;
    ++s;
    if (s[0] == '`' && s[1] == '\\') {
        symbol[n++] = '\\';
        symbol[n++] = '`';
        s += 2;
    } else if (s[0] == '`') {
        symbol[n++] = '`';
        ++s;
    }
    if (*s == '\\') {
        symbol[n++] = '\\';
        ++s;
        if (c == '|' && *s == '|') {
            symbol[n++] = '|';
            ++s;
            if (*s == '\\') {
                symbol[n++] = '\\';
                ++s;
            }
        } else if (*s == '`') {
            symbol[n++] = '`';
            ++s;
        }
    }
    // A code holds four characters; makePhonemeCode pads with blanks and drops any fifth.
    const int32_t code = zelvar::makePhonemeCode(std::string_view(symbol, static_cast<size_t>(n)));

    int64_t subtype = 0;
    for (;;) {
        if (*s == '~') {
            subtype += 8;
            ++s;
        } else if (*s == '*') {
            ++s;
            int64_t number = 0;
            while (isDigit(*s)) {
                // Absurd counts stop growing instead of overflowing.
                if (number < 1000000000)
                    number = number * 10 + (*s - '0');
                ++s;
            }
            subtype += number;
        } else if (s[0] == '_' && s[1] == 'h') {
            subtype += 16;
            s += 2;
        } else if (*s == ':') {
            ++s;
            if (*s == '\\')
                ++s;
        } else if (*s == '\'' || *s == '=') {
            ++s;
        } else if (s[0] == '_' && s[1] != '\0' &&
                   std::strchr("<>+-0^}AacdeGjklmNnOoqrtvwXx\"", s[1]) != nullptr) {
            s += 2;
        } else if (s[0] == '_' && s[1] == '?' && s[2] == '\\') {
            s += 3;
        } else {
            break;
        }
        subtype = std::min<int64_t>(subtype, INT32_MAX);
    }
    key = PhonemeKey(code, static_cast<int32_t>(subtype));
    text = s;
    return true;
}

bool endsSegment(char c) {
    return c == '\0' || c == '%' || c == '/';
}

// Where a template diphone waits for the "*" region that replays it.
struct PendingDiphone {
    SegmentKey written; // as the label wrote it, "?" phonemes still in place
    SegmentContextInfo context;
    SegmentKey source;
    double start = 0.0, end = 0.0;
    const float* loopEq = nullptr;
    const float* startEq = nullptr;
};

// The pitches an override may set: from the pitch tracker's lowest limit up to a period of four
// samples. "/f 0" would give an endless period and a negative pitch a period that walks
// backwards, either of which would keep the compiler from ever finishing; a pitch near 0 would
// make every analysed period (and its LPC window) as long as the recording.
constexpr double kLowestOverridePitch = 10.0;

bool usablePitch(double pitch, double rate) {
    return std::isfinite(pitch) && pitch >= kLowestOverridePitch && pitch <= rate / 4.0;
}

} // namespace

bool WaveSegmenter::parsePhoneme(const char*& text, PhonemeKey& key, bool useXsampaIds) const {
    if (text == nullptr)
        return false;
    return useXsampaIds ? parseXsampa(text, key) : acme::parsePhoneme(text, key, false);
}

bool WaveSegmenter::parseSegmentDiphone(const char*& text, SegmentKey& key,
                                        SegmentContextInfo& context, bool& isDiphone,
                                        bool useXsampaIds) const {
    isDiphone = false;
    if (text == nullptr || *text == '/')
        return false;
    if (!parsePhoneme(text, key.second, useXsampaIds))
        return false;
    key.first = key.second;
    if (endsSegment(*text))
        return true;

    bool separator = false;
    if (useXsampaIds) {
        separator = *text == '.';
    } else {
        if (*text == '.')
            ++text; // "O.t" is the diphone O-t
        separator = *text == '_';
    }
    if (separator) {
        ++text;
        if (*text == '\0')
            return true;
        context.left = key.second;
        parsePhoneme(text, key.second, useXsampaIds);
        key.first = key.second;
    }
    if (parsePhoneme(text, key.second, useXsampaIds))
        isDiphone = true;
    parsePhoneme(text, context.right, useXsampaIds);
    parsePhoneme(text, context.secondRight, useXsampaIds);
    if (*text == '+')
        ++text;
    return true;
}

void WaveSegmenter::parseSegmentProperties(const char* text, const SegmentKey& key,
                                           PhonemeInfo& info, SegmentTags& tags,
                                           bool useXsampaIds) {
    if (text == nullptr)
        return;
    const char* s = text;
    for (;;) {
        s = skipBlanks(s);
        if (*s == '\0')
            return;
        if (*s == '%') {
            info.formants.given = 1;
            // Four numbers as "%f" reads them; the first one that does not read ends the list and
            // keeps the default of that formant and the ones after it.
            const char* at = s + 1;
            for (float& formant : info.formants.formants) {
                const char* end = at;
                const double v = zelvar::PStrtod(at, &end);
                if (end == at)
                    break;
                formant = static_cast<float>(v);
                at = end;
            }
            return;
        }
        if (s[0] == '/' && isLetter(s[1])) {
            const char flag = s[1];
            switch (flag) {
            case 'u':
                tags.u = 1;
                break;
            case 'r':
                tags.r = 1;
                break;
            case 'i':
                tags.i = 1;
                break;
            case 'p':
                tags.p = 1;
                break;
            case 'b':
                tags.b = 1;
                break;
            case 'n':
                info.formants.noise = 1.0f;
                break;
            case 'f': {
                tags.f = 1;
                const char* end = s + 2;
                const double v = zelvar::PStrtod(s + 2, &end);
                if (end != s + 2)
                    tags.value = v;
                break;
            }
            default:
                break;
            }
            s = skipWord(s);
            if (flag != 'd')
                continue;
            // The aliases after "/d": each plays the label's own diphone.
            for (;;) {
                s = skipBlanks(s);
                if (endsSegment(*s))
                    break;
                SegmentKey alias;
                SegmentContextInfo context;
                bool aliasIsDiphone = false;
                if (!parseSegmentDiphone(s, alias, context, aliasIsDiphone, useXsampaIds))
                    break;
                SegmentInfo entry;
                entry.context = context;
                entry.source = key;
                diphones.emplace(alias, entry);
            }
            continue;
        }
        s = skipWord(s);
    }
}

bool WaveSegmenter::parseSegmentLabel(const char* label, SegmentKey& key, PhonemeInfo& info,
                                      SegmentTags& tags, SegmentContextInfo& context,
                                      bool& isDiphone, bool useXsampaIds) {
    info = PhonemeInfo{};
    tags = SegmentTags{};
    context = SegmentContextInfo{};
    isDiphone = false;
    if (label == nullptr || *label == '\0')
        return false;
    const char* cursor = label;
    const bool found = parseSegmentDiphone(cursor, key, context, isDiphone, useXsampaIds);
    parseSegmentProperties(cursor, key, info, tags, useXsampaIds);
    return found;
}

bool WaveSegmenter::parseWaveSections(std::vector<PseudoHaf>& recordings,
                                      std::vector<PitchTrackOverride>& overrides,
                                      std::vector<UsedSegment>& used, std::ostream* log,
                                      bool useXsampaIds, uint32_t /*usePresetFormants*/) {
    int64_t offset = 0; // frames of the recordings before this one
    bool complete = true;
    for (PseudoHaf& rec : recordings) {
        if (rec.open == nullptr || !rec.open(&rec) || rec.ok == 0) {
            logEngineNote(log, rec);
            complete = false;
            break;
        }
        const double rate = rec.sampleRate;
        if (rec.regionCount <= 0 || rec.regions == nullptr || !(rate > 0.0) ||
            !std::isfinite(rate)) {
            offset += rec.frameCount;
            rec.close(&rec);
            continue;
        }
        if (log != nullptr)
            *log << "Scanning:" << (rec.path != nullptr ? rec.path : "") << " which has "
                 << rec.regionCount << " regions\n";

        PhonemeKey marker(0, 0);
        double markerTime = 0.0;
        bool recording = false;
        std::vector<PendingDiphone> pending;
        for (int32_t n = 0; n < rec.regionCount; ++n) {
            const HostAudioRegion& region = rec.regions[n];
            // The engine terminates labels; a record that does not is cut at its end.
            char label[sizeof region.label + 1] = {};
            std::memcpy(label, region.label, sizeof region.label);
            const auto start = static_cast<int64_t>(region.start);
            const auto length = static_cast<int64_t>(region.length);
            const double t0 = static_cast<double>(offset + start) / rate;
            const double t1 = static_cast<double>(offset + start + length) / rate;

            SegmentKey key;
            SegmentContextInfo context;
            bool isDiphone = false;
            SegmentTags tags;
            PhonemeInfo info;
            bool found = false;
            if (label[0] != '\0') {
                const char* cursor = label;
                found = parseSegmentDiphone(cursor, key, context, isDiphone, useXsampaIds);
                parseSegmentProperties(cursor, key, info, tags, useXsampaIds);
            }
            if (tags.f != 0) {
                if (usablePitch(tags.value, rate)) {
                    overrides.push_back(PitchTrackOverride{
                        t0, t0 + static_cast<double>(length) / rate, tags.value});
                } else if (log != nullptr) {
                    *log << "ERROR: region " << n + 1 << " \"" << label << "\" asks for the pitch "
                         << tags.value << " Hz, which is not between " << kLowestOverridePitch
                         << " and " << rate / 4.0 << " Hz; the pitch track stays\n";
                }
            }
            if (!found)
                continue;

            SegmentKey written = key;
            if (!useXsampaIds) {
                if (key.second.id == kMarkerStart) {
                    marker = key.first;
                    markerTime = t0;
                    pending.clear();
                    recording = true;
                    continue;
                }
                if (key.second.id == kMarkerReplay) {
                    marker = key.first;
                    recording = false;
                    const double d = t0 - markerTime;
                    for (const PendingDiphone& p : pending) {
                        SegmentKey k = p.written;
                        if (k.first.id == kMarkerAny)
                            k.first = marker;
                        if (k.second.id == kMarkerAny)
                            k.second = marker;
                        if (k.first == k.second)
                            continue;
                        used.push_back(UsedSegment{p.start + d, p.end + d});
                        SegmentInfo entry;
                        entry.context = context;
                        entry.source = k;
                        entry.start = p.start + d;
                        entry.end = p.end + d;
                        entry.loopEq = p.loopEq;
                        entry.startEq = p.startEq;
                        diphones.emplace(k, entry);
                    }
                    continue;
                }
                if (key.first.id == kMarkerAny)
                    key.first = marker;
                if (key.second.id == kMarkerAny)
                    key.second = marker;
            }

            if (tags.u == 0) {
                used.push_back(UsedSegment{t0, t1});
                if (key.first == key.second && !isDiphone) {
                    PhonemeInfo phoneme = info;
                    phoneme.substitute = key.first;
                    phoneme.loopStart = t0;
                    phoneme.loopEnd = t1;
                    phoneme.randomLoopStart = tags.r;
                    phoneme.noLoopFades = tags.i;
                    phoneme.fadeOut = tags.p;
                    phoneme.pingPong = tags.b;
                    if (!insertPhoneme(key.first, phoneme, label, log)) {
                        if (log != nullptr)
                            *log << "ABORTING at region " << n + 1 << " (one based)\n";
                        rec.close(&rec);
                        complete = false;
                        break;
                    }
                } else {
                    SegmentInfo entry;
                    entry.context = context;
                    entry.source = key;
                    entry.start = t0;
                    entry.end = t1;
                    diphones.emplace(key, entry);
                    if (recording)
                        pending.push_back(
                            PendingDiphone{written, context, key, t0, t1, nullptr, nullptr});
                }
            } else {
                PhonemeInfo phoneme;
                phoneme.formants = info.formants;
                phoneme.substitute = key.second;
                insertPhoneme(key.first, phoneme, label, log);
            }
        }
        if (!complete)
            break;
        offset += rec.frameCount;
        rec.close(&rec);
    }
    // The compiler walks both lists once, forward, in timeline order; a template replayed later
    // in a recording lands at earlier times, and recordings may list regions in any order, so
    // both lists are put in order of their start here rather than silently losing those spans.
    const auto byStart = [](const auto& a, const auto& b) { return a.start < b.start; };
    std::stable_sort(overrides.begin(), overrides.end(), byStart);
    std::stable_sort(used.begin(), used.end(), byStart);
    return complete;
}

} // namespace acme
