/*
 * Derives a block's bar and loop fields from the transport values and converts musical distances
 * to samples. Positions and lengths are in quarters. The caller fills in the host's values first;
 * prepare then stores the block size and rate, has valid check the record, and computes the rest.
 * The two free functions work on their arguments alone and share the bar length and sample
 * conversion helpers.
 */
#include "audiounit/sync_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace zelvar {

namespace {

// 6/8 gives 3 quarters; a zero or negative part falls back to 4 unless the quotient is positive
// and finite, so callers can divide by the result.
double barLength(double numerator, double denominator) {
    const double l = numerator * 4.0 / denominator;
    return l > 0 && std::isfinite(l) ? l : 4.0;
}

// Truncated toward zero; negative and non-finite counts are 0 (converting them is undefined).
int64_t toSamples(double quarters, double sampleRate, double tempo) {
    // One quarter at 120 per minute and 44100 Hz is 22050 samples. The upper bound below stays
    // just under the int64_t maximum.
    const double s = quarters * sampleRate / (tempo / 60.0);
    if (!std::isfinite(s) || s < 0 || s >= 9.2e18)
        return 0;
    return static_cast<int64_t>(s);
}

} // namespace

SyncInfo::SyncInfo() {
    clear();
    prepare(256, 44100.0, nullptr, true);
}

void SyncInfo::clear() {
    // Works because the members are plain data; one with its own constructor must not be added.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    tempo = 120.0;
    numerator = 4;
    denominator = 4;
}

// Bar length, block size and rate are stored before the check, as valid reads them, so they change
// even when the result is false.
bool SyncInfo::prepare(int16_t frames, double rate, std::string* text, bool quiet) {
    barLengthQuarters = denominator > 0 ? numerator * 4.0 / denominator : 4.0;
    blockFrames = frames;
    sampleRate = rate;
    const int32_t code = valid();
    if (code != 0) {
        if (!quiet && text)
            log(code, *text);
        return false;
    }
    const int64_t toBar =
        samplesToNextBar(tempo, ppqPos, barStartPos, numerator, denominator, sampleRate);
    samplesToBar = toBar > INT32_MAX ? INT32_MAX : static_cast<int32_t>(toBar);
    blockLengthQuarters = blockFrames * (tempo / 60.0) / sampleRate;
    // A stopped transport passes valid with a zero tempo or rate, so the division can fail.
    if (!std::isfinite(blockLengthQuarters))
        blockLengthQuarters = 0;
    // Being exactly on the bar start counts. Otherwise the block must run past the next one: in
    // 4/4 from 0, position 3.99 plus 0.0116 passes 4.
    if (ppqPos == barStartPos)
        barInBlock = 1;
    else
        barInBlock = ppqPos + blockLengthQuarters > barStartPos + barLengthQuarters ? 1 : 0;
    if (cycling == 0)
        loopEndInBlock = 0;
    else if (ppqPos == loopStart)
        loopEndInBlock = 1;
    else
        loopEndInBlock = ppqPos + blockLengthQuarters > loopEnd ? 1 : 0;
    return true;
}

// The first failed check decides the code. A stopped transport, or a position beyond the bar's
// end, returns 0 before the loop fields are examined.
int32_t SyncInfo::valid() {
    if (playing == 0)
        return 0;
    if (sampleRate <= 0)
        return 1;
    if (tempo <= 0)
        return 3;
    if (numerator <= 0)
        return 5;
    if (denominator <= 0)
        return 6;
    if (barStartPos > ppqPos)
        return 7;
    if (ppqPos > barStartPos + barLengthQuarters)
        return 0;
    if (cycling == 0)
        return 0;
    if (loopEnd < 0)
        return 9;
    if (loopStart < 0)
        return 10;
    // The previous block's length: this block's is derived only after the check.
    if (loopStart > ppqPos + blockLengthQuarters || ppqPos > loopEnd || loopStart > loopEnd)
        cycling = 0;
    return 0;
}

bool SyncInfo::log(int32_t code, std::string& text) const {
    std::ostringstream s;
    s << std::setw(2) << code << " ppq:" << std::setw(10) << ppqPos << " L:" << std::setw(10)
      << blockLengthQuarters << " D:" << std::setw(12) << ppqPos - lastLoggedPpq
      << " bar:" << std::setw(6) << barStartPos << " (" << numerator << "/" << denominator << ")"
      << " bpm:" << std::setw(6) << tempo << " play:" << int(playing != 0)
      << " loop:" << int(cycling != 0) << " diff:" << int(transportChanged != 0)
      << " sr:" << sampleRate << " sl:" << std::setw(5) << blockFrames << " sp:" << samplePos
      << " ls:" << loopStart << " le:" << loopEnd;
    text = s.str();
    // Updated after the text is built, since D is the distance from the previously logged
    // position.
    lastLoggedPpq = ppqPos;
    return code == 0;
}

int64_t samplesToNextBar(double tempo, double ppqPos, double barStartPos, double numerator,
                         double denominator, double sampleRate) {
    const double l = barLength(numerator, denominator);
    // In 4/4 from 0 at 9.5, d starts at -5.5; adding ceil(1.375) * 4 = 8 leaves 2.5 quarters.
    double d = barStartPos == ppqPos ? 0 : barStartPos + l - ppqPos;
    if (!std::isfinite(d))
        return 0;
    // Whole bars at once: a position far from the bar start must not loop for long.
    if (d < 0)
        d += std::ceil(-d / l) * l;
    if (d > l)
        d -= std::ceil((d - l) / l) * l;
    // These loops correct what rounding may leave over.
    while (d < 0)
        d += l;
    while (d > l)
        d -= l;
    return toSamples(d, sampleRate, tempo);
}

int64_t samplesToNextBeat(double tempo, double ppqPos, double barStartPos, double numerator,
                          double denominator, double sampleRate) {
    const double l = barLength(numerator, denominator);
    // A beat is a quarter here, cut short by the bar's end: in 7/8 from 0 at 3.25 the target is
    // 3.5, not 4. On a whole quarter the result is 0.
    const double next = std::min(std::ceil(ppqPos), barStartPos + l);
    return toSamples(next - ppqPos, sampleRate, tempo);
}

} // namespace zelvar
