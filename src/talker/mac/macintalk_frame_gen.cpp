/*
 * Turns a stream of phonemes in context into frames of formants, amplitudes, noise and pitch, one
 * frame per generate call. startPhoneme picks a phoneme number, lets the substitution rules
 * replace it or append others, and stores the result as the newest group, while the group before
 * it becomes the pending one. Segments then run from the pending phoneme through its appended
 * numbers to the newest phoneme, so a start begins with the transition out of the previous sound.
 * generate reads the targets, lengths and tick that startPhonemeSegment sets, and moves on to the
 * next queued segment by itself.
 */
#include "talker/mac/macintalk_frame_gen.h"

#include "phonetics/phoneme.h"
#include "talker/mac/render_loop.h"

#include <algorithm>

namespace acme {

using zelvar::makePhonemeCode;

namespace {

constexpr int32_t C(const char* s) {
    return makePhonemeCode(s);
}

// The round trip through the phoneme id gives codes that share an id one common code, so the
// context tests below need to name just that one.
int32_t baseCode(int32_t code) {
    return zelvar::ID2xsampa(zelvar::xsampa2ID(code));
}

bool vowel(int32_t code) {
    return zelvar::isAVowel(zelvar::phoneme_t(code));
}

template <size_t N> bool oneOf(int32_t code, const char* const (&set)[N]) {
    for (const char* s : set)
        if (code == C(s))
            return true;
    return false;
}

} // namespace

// ---- smoother -----------------------------------------------------------------------------

uint32_t MacintalkWeirdSmoother::interpolateF2(uint32_t x, uint32_t p, uint32_t q, uint32_t r) {
    // The weights add up to 8 (three past outputs, x twice, then p, q and r), so the shift by 3 is
    // a true average and a steady input passes unchanged.
    const uint32_t out = (h[0] + h[1] + h[2] + 2 * x + p + q + r) >> 3;
    h[2] = h[1];
    h[1] = h[0];
    h[0] = out;
    return out;
}

uint32_t MacintalkWeirdSmoother::interpolateF3(uint32_t x, uint32_t p, uint32_t q, uint32_t r) {
    // Here the weights add up to 16: one each for r and h[2], two each for h[0], h[1], p and q,
    // and six for x.
    const uint32_t out = (r + h[2] + 2 * (h[1] + h[0] + 3 * x + p + q)) >> 4;
    h[2] = h[1];
    h[1] = h[0];
    h[0] = out;
    return out;
}

uint32_t MacintalkWeirdSmoother::takeInput(uint32_t x) {
    if (x == 0)
        return fresh ? 0 : h[0]; // no value: the last output stands in
    // The first real value fills the whole history, so the output starts at that value instead of
    // climbing from zero: with x = 100 the F2 average is (600 + 200) >> 3 = 100. Zeros before it
    // give 0 and leave the smoother fresh.
    if (fresh) {
        std::fill(std::begin(h), std::end(h), x);
        fresh = false;
    }
    return x;
}

void MacintalkWeirdSmoother::push(uint32_t out) {
    for (int i = 5; i > 0; --i)
        h[i] = h[i - 1];
    h[0] = out;
}

uint32_t MacintalkWeirdSmoother::interpolateF2NoLag(uint32_t x) {
    x = takeInput(x);
    // Six past outputs and a double x make eight parts, so a jump in the input shows a quarter of
    // its size in the first frame.
    const uint32_t out = (h[0] + h[1] + h[2] + h[3] + h[4] + h[5] + 2 * x) >> 3;
    push(out);
    return out;
}

uint32_t MacintalkWeirdSmoother::interpolateF3NoLag(uint32_t x) {
    x = takeInput(x);
    const uint32_t out = (h[4] + h[5] + 2 * (h[0] + h[1] + h[2] + h[3] + 3 * x)) >> 4;
    push(out);
    return out;
}

// ---- generator ----------------------------------------------------------------------------

int MacintalkFrameGen::interpolator(int a, int b, int length, int t) {
    // A zero length must be caught before the division below. Past the end the result stays at b,
    // which lets a segment hold its target for as long as needed.
    if (length == 0 || t >= length)
        return b;
    if (t == 0)
        return a;
    // The slope is cut to 1/32 steps before it is multiplied by t. From 10 to 20 over 3 ticks, t =
    // 1 gives (106 + 320) >> 5 = 13 and t = 2 gives 16.
    return ((((b - a) * 32) / length) * t + a * 32) >> 5;
}

// Assigning a new object clears the smoothers, groups and pitch state, but also nulls the table
// pointers, so the classic tables have to be selected again afterwards.
void MacintalkFrameGen::init() {
    *this = MacintalkFrameGen{};
    useTables(false);
}

// All ten pointers change together because a row number must mean the same sound in each table.
// Targets already loaded keep their values until the next segment starts.
void MacintalkFrameGen::useTables(bool v0) {
    properties = v0 ? cV0PhonemeProperties : cPhonemeProperties;
    formants = v0 ? cV0PhonemeFormants : cPhonemeFormants;
    amplitudes = v0 ? cV0PhonemeAmplitudes : cPhonemeAmplitudes;
    lengthStandard = v0 ? cV0PhonemeLengthStandard : cPhonemeLengthStandard;
    lengthMin = v0 ? cV0PhonemeLengthMin : cPhonemeLengthMin;
    lengthUnder = v0 ? cV0PhonemeInterpLenUnder : cPhonemeInterpLenUnder;
    lengthSelec = v0 ? cV0PhonemeInterpLenSelec : cPhonemeInterpLenSelec;
    noise = v0 ? cV0PhonemeNoise : cPhonemeNoise;
    priority = v0 ? cV0PhonemePriority : cPhonemePriority;
    midpoint = v0 ? cV0PhonemeInterpMidpoint : cPhonemeInterpMidpoint;
}

bool MacintalkFrameGen::classHolds(int cls, int32_t code) {
    switch (cls) {
    case 2: {
        // This class is a complement: it holds for whatever is not listed.
        static const char* const s[] = {"#", "p", "t", "k", "b", "d", "g", "f", "T", "s", "S", "h"};
        return !oneOf(code, s);
    }
    case 4: {
        static const char* const s[] = {"E", "{", "A", "@`", "s"};
        return oneOf(code, s);
    }
    case 5: {
        static const char* const s[] = {"V", "O", "U", "@", "o", "u", "w", "l", "r\\"};
        return oneOf(code, s);
    }
    case 6: {
        static const char* const s[] = {"u", "w"};
        return oneOf(code, s);
    }
    case 8: {
        static const char* const s[] = {"#", "p", "t", "k", "b", "d", "g", "m", "n", "N"};
        return oneOf(code, s);
    }
    case 13:
        return code == C("h");
    case 18: {
        static const char* const s[] = {"t", "d", "s", "z", "T", "D"};
        return oneOf(code, s);
    }
    case 19:
        return code == C("#");
    case 23: {
        static const char* const s[] = {"f", "m", "v", "p", "b"};
        return oneOf(code, s);
    }
    case 24: {
        static const char* const s[] = {"k", "g", "S", "Z", "N"};
        return oneOf(code, s);
    }
    // Unlisted numbers answer false, and the rule table relies on this: its always-true byte asks
    // for class 31 with the answer "no".
    default:
        return false;
    }
}

// Tests are packed one per byte, lowest byte first, and all of them must pass. 0xE6 is the last
// byte, wants "yes" and names class 6, so it passes for "u" and "w". A byte without bit 6 tests
// nothing.
bool MacintalkFrameGen::conditionsHold(uint32_t word, int32_t code) const {
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = (word >> (8 * i)) & 0xFF;
        if ((b & 0x40) != 0) {
            const bool wanted = (b & 0x20) != 0;
            if (classHolds(static_cast<int>(b & 31), code) != wanted)
                return false;
        }
        if ((b & 0x80) != 0)
            break;
    }
    return true;
}

int MacintalkFrameGen::choosePhoneme(int32_t own, int32_t pp, int32_t p, int32_t n, int32_t nn) {
    const int32_t c = baseCode(own);
    auto is = [](int32_t code, const char* s) { return code == C(s); };
    if (is(c, "g"))
        return 72;
    if (is(c, "S"))
        return is(p, "t") ? 57 : 49;
    if (is(c, "D"))
        return 55;
    if (is(c, "I")) {
        // These numbers pair with those chosen for the vowel before: "A" before "I" gives 27 and
        // this "I" gives 28, likewise 25 with 26 and 29 with 30. Changing one side alone splits
        // the pair.
        if (is(p, "A"))
            return 28;
        if (is(p, "e"))
            return 26;
        if (is(p, "o"))
            return 30;
        return is(n, "r\\") && !vowel(nn) ? 9 : 10;
    }
    if (is(c, "N"))
        return 44;
    if (is(c, "O"))
        return 15;
    if (is(c, "E"))
        return 11;
    if (is(c, "@`"))
        return 19;
    if (is(c, "A"))
        return is(n, "I") ? 27 : 13;
    // This matches the "t" case below: in vowel, "t", "@", "n" the "t" becomes 47 and the "@"
    // becomes 43, the number "n" itself uses.
    if (is(c, "@"))
        return (vowel(pp) || is(pp, "n")) && is(p, "t") && is(n, "n") ? 43 : 17;
    if (is(c, "Z"))
        return is(p, "d") ? 60 : 53;
    if (is(c, "d")) {
        if (is(n, "Z") || is(n, "r\\"))
            return 59;
        if (is(n, "@"))
            return vowel(p) ? 46 : 69;
        return 69;
    }
    if (is(c, "e"))
        return 25;
    if (is(c, "f"))
        return 50;
    if (is(c, "b"))
        return 66;
    if (is(c, "U"))
        return is(p, "{") ? 32 : is(p, "o") ? 34 : 16;
    if (is(c, "V"))
        return 14;
    if (is(c, "T"))
        return 51;
    if (is(c, "p"))
        return 81;
    if (is(c, "k"))
        return 87;
    if (is(c, "m"))
        return 42;
    if (is(c, "l"))
        return vowel(n) ? 39 : 24;
    if (is(c, "n"))
        return 43;
    if (is(c, "o"))
        return is(n, "U") ? 33 : is(n, "I") ? 29 : 22;
    if (is(c, "i"))
        return 9;
    if (is(c, "j"))
        return 41;
    // The raw code is needed here, since the base code is already "h" and no longer tells "X" and
    // "x" apart from it.
    if (is(c, "h"))
        return is(own, "X") || is(own, "x") ? 65 : 61;
    if (is(c, "u")) {
        static const char* const s[] = {"t", "d", "s", "z", "T", "D"};
        return oneOf(p, s) ? 20 : 35;
    }
    if (is(c, "w"))
        return 40;
    if (is(c, "v"))
        return 54;
    if (is(c, "z")) {
        static const char* const s[] = {"f", "T", "s", "S", "v", "D", "z", "Z"};
        return oneOf(n, s) ? 48 : 52;
    }
    if (is(c, "{"))
        return is(n, "U") ? 31 : 12;
    if (is(c, "s"))
        return 48;
    if (is(c, "t")) {
        if (is(n, "S") || is(n, "r\\"))
            return 56;
        if (is(n, "@") && (vowel(p) || is(p, "n"))) {
            if (is(nn, "n"))
                return 47;
            return vowel(p) ? 46 : 84;
        }
        return 84;
    }
    if (is(c, "r\\"))
        return vowel(n) ? 38 : 23;
    return kUnknownPhoneme;
}

// Makes sure the pending group belongs to the context at hand. If the base code in keys[3] is not
// the one started last, a start with a rearranged key runs first, and the second start then moves
// that group into the pending place.
void MacintalkFrameGen::startPhoneme(const ContextKey& key) {
    if (baseCode(key.keys[3].id) != lastCode) {
        ContextKey around{};
        around.keys[0] = key.keys[0];
        around.keys[1] = key.keys[4];
        around.keys[2] = key.keys[1];
        around.keys[3] = key.keys[0];
        around.keys[4] = key.keys[3];
        startPhonemeInternal(around);
    }
    startPhonemeInternal(key);
}

void MacintalkFrameGen::startPhonemeInternal(const ContextKey& key) {
    if (properties == nullptr)
        useTables(false);
    const int32_t own = key.keys[ContextKey::kCurrent].id;
    const int32_t c = baseCode(own);
    const int32_t p = baseCode(key.keys[ContextKey::kPrevious].id);
    const int32_t pp = baseCode(key.keys[ContextKey::kBeforePrevious].id);
    const int32_t n = baseCode(key.keys[ContextKey::kNext].id);
    const int32_t nn = baseCode(key.keys[ContextKey::kAfterNext].id);

    int list[1 + kMaxAppended] = {choosePhoneme(own, pp, p, n, nn)};
    int size = 1;
    // size grows inside the loop, so appended numbers go through the rules too, still tested
    // against the context of the original phoneme.
    for (int i = 0; i < size; ++i) {
        for (int r = 0; r < kRuleCount; ++r) {
            const uint8_t* rule = cSubstitutionRules[r];
            const auto word = [rule](int at) {
                return static_cast<uint32_t>(rule[at]) | static_cast<uint32_t>(rule[at + 1]) << 8 |
                       static_cast<uint32_t>(rule[at + 2]) << 16 |
                       static_cast<uint32_t>(rule[at + 3]) << 24;
            };
            // A '0' in byte 1 limits the rule to phonemes after "s". Rules apply in order to the
            // current number: 81 after "s" becomes 80 and so misses the later rule for 81, while
            // elsewhere it stays 81 and gains 82.
            if (rule[0] == list[i] && (rule[1] != '0' || p == C("s")) &&
                conditionsHold(word(8), c) && conditionsHold(word(12), p) &&
                conditionsHold(word(16), n)) {
                if (rule[4] != 255)
                    list[i] = rule[4];
                // The size check drops appends once the list is full, which also ends the loop if
                // a rule appends a number that matches it again.
                if (rule[6] != 255 && size < 1 + kMaxAppended)
                    list[size++] = rule[6];
            }
            if (rule[3] == 0)
                break;
        }
    }

    lastCode = c;
    // The old group has to be saved before newGroup is cleared, as its phoneme and appended
    // numbers are what the coming segments play.
    pendingGroup = newGroup;
    newGroup = Group{};
    newGroup.phoneme = list[0];
    newGroup.count = size - 1;
    for (int i = 1; i < size; ++i)
        newGroup.extra[i - 1] = list[i];
    nasalNext = n == C("m") || n == C("n") || n == C("N");
    startPhonemeSegment(true);
}

// Fills one target: bytes 0 to 2 formants, 3 to 5 amplitudes, 6 noise, and 7 the neutral pitch
// 128.
void MacintalkFrameGen::loadTarget(uint8_t* target, int n) const {
    for (int k = 0; k < 3; ++k) {
        target[k] = formants[128 * k + n];
        target[3 + k] = amplitudes[128 * k + n];
    }
    target[6] = noise[n];
    target[7] = 128;
}

// With fromPending the segment leaves the pending phoneme; otherwise it leaves the number just
// reached. For "p" followed by "A", the first segment runs from 81 to 82 and the second from 82 to
// 13.
void MacintalkFrameGen::startPhonemeSegment(bool fromPending) {
    if (properties == nullptr)
        useTables(false);
    fromPhoneme = fromPending ? pendingGroup.phoneme : toPhoneme;
    if (pendingGroup.count > 0) {
        toPhoneme = pendingGroup.extra[0];
        std::copy(pendingGroup.extra + 1, pendingGroup.extra + kMaxAppended, pendingGroup.extra);
        pendingGroup.extra[kMaxAppended - 1] = 0;
        --pendingGroup.count;
        switch (toPhoneme) {
        case 36:
        case 47:
            segmentLength = 1;
            break;
        case 26:
        case 28:
        case 30:
        case 32:
        case 34:
            // The second number of a pair takes its length from the row before it, the first half
            // of the pair: 28 reads row 27.
            segmentLength = lengthStandard[toPhoneme - 1];
            break;
        case 82:
        case 83:
        case 85:
        case 86:
        case 88:
        case 89:
        case 91:
        case 92:
        case 94:
        case 95:
            // Half the standard length, rounded up: 82 has 4 and so lasts 2 ticks.
            segmentLength = (lengthStandard[toPhoneme] + 1) / 2;
            break;
        default:
            segmentLength = lengthStandard[toPhoneme];
            break;
        }
    } else {
        toPhoneme = newGroup.phoneme;
        // Zero marks an open-ended segment: generate stays on the new phoneme until the next
        // start.
        segmentLength = 0;
    }
    fromPhoneme &= 127;
    toPhoneme &= 127;
    loadTarget(targetFrom, fromPhoneme);
    loadTarget(targetTo, toPhoneme);

    // The sound with the higher priority sets the midpoint and both lengths; on a tie the new one
    // wins.
    const bool fromDominates = priority[fromPhoneme] > priority[toPhoneme];
    const uint8_t* dominant = fromDominates ? targetFrom : targetTo;
    const uint8_t* other = fromDominates ? targetTo : targetFrom;
    const int m = midpoint[fromDominates ? fromPhoneme : toPhoneme];
    // The midpoint takes m/32 of the dominant sound. Going from 13 to 48, F1 is 68 and 29 with m =
    // 24, so the result is ((-39 * 24) >> 5) + 68 = 38.
    for (int k = 0; k < 6; ++k)
        targetMid[k] = static_cast<uint8_t>((((dominant[k] - other[k]) * m) >> 5) + other[k]);
    targetMid[6] = other[6];
    targetMid[7] = 128;
    // A formant of 0 means no value, as in silence. Such a formant switches at the midpoint
    // instead of gliding through frequencies that belong to neither sound.
    for (int k = 0; k < 3; ++k)
        hold[k] = targetFrom[k] == 0 || targetTo[k] == 0;

    // The half next to the dominant sound gets the lengthSelec value and the other half the
    // lengthUnder value. From 13 to 48 that is 5 ticks, then 7.
    if (fromDominates) {
        firstLength = lengthSelec[fromPhoneme];
        secondLength = lengthUnder[fromPhoneme];
    } else {
        firstLength = lengthUnder[toPhoneme];
        secondLength = lengthSelec[toPhoneme];
    }
    tick = 0;
}

bool MacintalkFrameGen::isClosed(int n) const {
    const uint32_t bits = properties[n & 127];
    return (bits & (1u << 9)) == 0 && (bits & ((1u << 12) | (1u << 13))) != 0;
}

bool MacintalkFrameGen::isInLateTransition() const {
    // The null test must come first because isVowel reads the table. The two extra ticks skip the
    // frames in which amplitudes may still be opening after a closure.
    return properties != nullptr && isVowel(toPhoneme) && tick >= firstLength + 2;
}

void MacintalkFrameGen::generate(MacintalkFormantFrame& frame) {
    if (properties == nullptr)
        useTables(false);
    // The change of segment comes before anything is read, since it resets tick and replaces the
    // targets and lengths used below.
    if (segmentLength != 0 && tick >= segmentLength)
        startPhonemeSegment(false);

    const bool firstHalf = tick < firstLength;
    const uint8_t* a = firstHalf ? targetFrom : targetMid;
    const uint8_t* b = firstHalf ? targetMid : targetTo;
    const uint8_t* side = firstHalf ? targetFrom : targetTo;
    const int length = firstHalf ? firstLength : secondLength;
    const int t = firstHalf ? tick : tick - firstLength;
    const int half = firstHalf ? fromPhoneme : toPhoneme;

    for (int k = 0; k < 3; ++k) {
        frame.b[k] = hold[k] ? side[k] : static_cast<uint8_t>(interpolator(a[k], b[k], length, t));
        // Amplitudes are interpolated on the 0 to 31 scale and only then mapped through expTable,
        // where 26 becomes 18.
        frame.b[3 + k] = exponentAmp(interpolator(a[3 + k], b[3 + k], length, t));
    }
    // The noise byte packs a table number and a level, so it switches at the midpoint.
    // Interpolating halfway between 0x27 and 0x13 would give 0x1D, a level neither sound has.
    frame.b[6] = side[6];
    int pitch = interpolator(a[7], b[7], length, t);
    // The weight is the number of sixteenths of the gap that the pitch average closes per frame:
    // 12 follows quickly, while 2 lets an offset last.
    int weight = 12;
    const uint32_t bits = properties[half];
    if ((bits & ((1u << 11) | (1u << 12) | (1u << 16))) != 0) {
        pitch -= 6;
        weight = 2;
    } else if ((bits & (1u << 10)) != 0) {
        pitch += 10;
        weight = 2;
    } else if (half == kUnknownPhoneme) {
        pitch = 230;
        weight = 2;
    }

    // Amplitudes fade into and out of closures; the noise fades with them.
    const auto halveNoise = [&frame] {
        frame.b[6] = static_cast<uint8_t>((frame.b[6] & 0xF0) | ((frame.b[6] & 15) >> 1));
    };
    const auto quarterNoise = [&frame] {
        // Halving, then halving again with rounding up, turns level 7 into 2; the table number in
        // the high bits stays.
        const int level = (((frame.b[6] & 15) >> 1) + 1) >> 1;
        frame.b[6] = static_cast<uint8_t>((frame.b[6] & 0xF0) | level);
    };
    const auto scaleAmps = [&frame](int shift) {
        for (int k = 3; k < 6; ++k)
            frame.b[k] = shift < 0 ? 0 : static_cast<uint8_t>(frame.b[k] >> shift);
    };
    // A vowel running into a closure drops to half amplitude and then to silence in the last two
    // ticks of the first half. The block for leaving a closure mirrors this in the first two ticks
    // of the second half.
    if ((properties[fromPhoneme] & 4u) != 0 && isClosed(toPhoneme)) {
        if (tick == firstLength - 2)
            scaleAmps(1);
        else if (tick == firstLength - 1)
            scaleAmps(-1);
    }
    if (isClosed(toPhoneme)) {
        if (tick == firstLength + 1)
            halveNoise();
        else if (tick == firstLength)
            quarterNoise();
    }
    if ((properties[toPhoneme] & 4u) != 0 && isClosed(fromPhoneme)) {
        if (tick == firstLength)
            scaleAmps(-1);
        else if (tick == firstLength + 1)
            scaleAmps(1);
    }
    if (isClosed(fromPhoneme)) {
        if (tick == firstLength - 2)
            halveNoise();
        else if (tick == firstLength - 1)
            quarterNoise();
    }

    // F2 and F3 are smoothed here, before the nasal changes, so values those changes overwrite do
    // not enter the smoother history.
    frame.b[1] = static_cast<uint8_t>(smoothF2.interpolateF2NoLag(frame.b[1]));
    frame.b[2] = static_cast<uint8_t>(smoothF3.interpolateF3NoLag(frame.b[2]));
    const int smoothed = static_cast<int>(
        smoothPitch.interpolateF2NoLag(static_cast<uint32_t>(std::clamp(pitch, 0, 255))));

    if (isNasal(half)) {
        const int row = (half + 54) & 127;
        for (int k = 0; k < 3; ++k) {
            frame.b[k] = formants[128 * k + row];
            frame.b[3 + k] = amplitudes[128 * k + row];
        }
    } else if (isVowel(fromPhoneme) && isNasal(toPhoneme)) {
        // Before a nasal the vowel's F1 goes up and its first amplitude goes down, more strongly
        // after the first tick.
        frame.b[0] = static_cast<uint8_t>(frame.b[0] + (tick == 0 ? 6 : 9));
        frame.b[3] = static_cast<uint8_t>(frame.b[3] / (tick == 0 ? 2 : 4));
    } else if (isVowel(toPhoneme) && nasalNext && tick > 7) {
        // When the phoneme after the vowel is a nasal, the same colouring starts at tick 8 and
        // deepens at tick 26: an amplitude of 18 becomes 17, then 16.
        if (tick > 25) {
            frame.b[0] = static_cast<uint8_t>(frame.b[0] + 6);
            frame.b[3] = static_cast<uint8_t>(frame.b[3] - frame.b[3] / 8);
        } else {
            frame.b[0] = static_cast<uint8_t>(frame.b[0] + 4);
            frame.b[3] = static_cast<uint8_t>(frame.b[3] - frame.b[3] / 16);
        }
    }

    // pitchAccumulator is a running average scaled by 65536; the 64-bit type keeps the weighted
    // product from overflowing.
    const int64_t target = static_cast<int64_t>(smoothed) * 65536;
    pitchAccumulator += static_cast<int32_t>(
        (((static_cast<int64_t>(weight) * (target - pitchAccumulator)) >> 3) + 1) >> 1);
    // The output is 128 plus the smoothed pitch minus its average, so a lasting offset fades out.
    // With the average at 128, weight 2 and a smoothed pitch of 122, the average moves to 127.25
    // and the byte is 123.
    frame.b[7] = static_cast<uint8_t>((smoothed - 128 - ((pitchAccumulator >> 15) + 1) / 2) & 255);
    ++tick;
}

} // namespace acme
