// The outgoing stream: per slice of at most 128 frames one full set of controllers, the note-off
// of note 60 when a release has faded, and the highlight and current-line fields of the texts.
#include <algorithm>
#include <cmath>

#include "lyrebind/lyrebind_plugin.h"

namespace acme {

using zelvar::VIMOPluginSDK::kController;
using zelvar::VIMOPluginSDK::kNoteOff;

namespace {

// Longer blocks are cut into slices of this size: 300 frames run as 128, 128 and 44, so
// controllers and smoothing move on at least that often.
constexpr int kSliceFrames = 128;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Moves value toward target by at most step, never past it.
float approach(float value, float target, float step) {
    if (value < target)
        return std::min(value + step, target);
    if (value > target)
        return std::max(value - step, target);
    return value;
}

} // namespace

void LyrebindPlugin::emit(HDMIDIEvents* out, int32_t status, int32_t number, float value,
                          int32_t offset) {
    out->push(HDMIDIEvent(status, number, value, offset));
}

// The counters go up only when a field has really changed, so repeated calls with the same state
// leave both blocks untouched. incrementTime calls this once per block, before its slices.
void LyrebindPlugin::updateTextBlockFields() {
    // While a jump is pending, the line it leads to is shown instead of the line being sung.
    const uint8_t shown = static_cast<uint8_t>(pending ? pendingLine : line);
    // Only the lyric block is compared, because the loop below writes the same line to both blocks
    // together.
    if (shown != lyricBlock->currentLine) {
        for (LyrebindTData* b : {lyricBlock, phoneticBlock}) {
            b->currentLine = shown;
            b->setCurrentLineCounter(b->currentLineCounter() + 1);
        }
    }

    // Two positions make one syllable: positions 6 and 7 both give syllable 3.
    const int k = position / 2;
    const bool inLine = line >= 0 && line < kLines;
    // The range checks must stand before getLineNbSyllables and before the lookups in update,
    // since line and k index fixed-size arrays there.
    const bool sounding =
        inLine && k >= 0 && k < LineSyllableInfo::kMaxSyllables && k < getLineNbSyllables(line);
    const int8_t highlightLine = static_cast<int8_t>(line);
    auto update = [&](LyrebindTData* b, const std::array<LineSyllableInfo, kLines>& ranges) {
        // With no syllable sounding the range becomes 0 to 0, which replaces the last highlight.
        const int16_t start = sounding ? ranges[line].start[k] : 0;
        const int16_t end = sounding ? ranges[line].end[k] : 0;
        if (b->highlightLine != highlightLine || b->highlightStart != start ||
            b->highlightEnd != end) {
            b->highlightLine = highlightLine;
            b->highlightStart = start;
            b->highlightEnd = end;
            b->setHighlightCounter(b->highlightCounter() + 1);
        }
    };
    update(lyricBlock, lyricPositions);
    update(phoneticBlock, phoneticPositions);
}

void LyrebindPlugin::incrementTime(int frames, double sampleRate, int offset, HDMIDIEvents* out) {
    advanced = false;
    updateTextBlockFields();

    // A rate that is zero, negative, infinite or NaN counts as one second per frame, which keeps
    // dt finite and above zero for the filters below.
    const double dt = (std::isfinite(sampleRate) && sampleRate > 0.0) ? 1.0 / sampleRate : 1.0;
    int remaining = frames;
    while (remaining > 0) {
        const int n = std::min(remaining, kSliceFrames);
        const float h = static_cast<float>(n * dt);

        // The mode changes here only with no key held and with either idle mode already on or the
        // envelope run out, so a sounding note finishes in the mode it began in.
        if (heldKeys.empty() && (idleMode || envelope <= 0.0))
            idleMode = idleModeEnabled && !keyMappedMode;

        const float l = expression + wheelToTimbre * modulation;
        // With levelSwell 1, an l of 0, 0.5 or 1 gives a gain of 0, 1 or 2; with levelSwell 0 the
        // gain stays 1.
        const float m = levelSwell * 2.0f * (l - 0.5f) + 1.0f;

        if (!idleMode) {
            emit(out, kController, 64, 0.0f, offset);
            float lyricPosition;
            if (keyMappedMode) {
                lyricPosition = static_cast<float>(
                    (static_cast<double>(keyMappedPhoneme) - 128.0) * 256.0 + keyMappedOffset);
            } else {
                lyricPosition = static_cast<float>(line * 256.0 + position * 0.5);
            }
            emit(out, kController, 1203, lyricPosition, offset);

            const float f = envelope <= 0.0  ? 0.0f
                            : envelope < 1.0 ? static_cast<float>(envelope * envelope)
                                             : 1.0f;
            // velocityToLevel blends between no effect and the squared velocity. At velocity 0.5
            // and full envelope, an amount of 0 gives 1, 0.5 gives 0.625 and 1 gives 0.25.
            const float target = ((velocity * velocity - 1.0f) * velocityToLevel + 1.0f) * f;
            // The level moves by at most 10 per second, so going from 0 to 1 takes a tenth of a
            // second.
            level = approach(level, target, 10.0f * h);

            // The two pieces meet at 2 for a smoothing of 0.2. The cutoff below falls from 20000
            // Hz at 0 to 200 Hz at 0.2 and 2 Hz at 1.
            const float p = levelSmoothing < 0.2f ? levelSmoothing * 10.0f
                                                  : (levelSmoothing - 0.2f) * 2.5f + 2.0f;
            // The weight follows from the slice length h, so a short last slice smooths in
            // proportion to its time. Level and timbre share it.
            const float w = std::min(
                1.0f, static_cast<float>(1.0 - std::exp(-kTwoPi * 20000.0 * std::pow(0.1, p) * h)));
            levelStage1 += (level * m - levelStage1) * w;
            levelStage2 += (levelStage1 - levelStage2) * w;
            emit(out, kController, 1200, levelStage2, offset);

            const float timbreIn = l + velocityToTimbre * velocity * f;
            // After a reset both stages start at the input itself, so the timbre does not slide in
            // from an old value.
            if (timbreReset) {
                timbreReset = false;
                timbreStage1 = timbreStage2 = timbreIn;
            } else {
                timbreStage1 += (timbreIn - timbreStage1) * w;
                timbreStage2 += (timbreStage1 - timbreStage2) * w;
            }

            const float r = (legato && legatoGlide) ? legatoGlideRate : glideRate;
            // At velocityToGlide 1, velocity 0 quarters the rate, 0.5 leaves it and 1 makes it
            // four times as fast. A softness of 1 multiplies it by 5, which offsets part of the
            // slower filter below.
            const float a = r * std::pow(4.0f, (velocity - 0.5f) * 2.0f * velocityToGlide) *
                            (4.0f * glideSoftness * glideSoftness + 1.0f);
            // A glide over glideDistance takes 1 / a seconds, so a rate of 10 gives 0.1 seconds
            // however wide the distance.
            pitch = approach(pitch, pitchTarget, h * glideDistance * a);
            // The 0.01 keeps the divisor above zero at softness 0, where b comes close to 1 and
            // the filter hardly delays the glide.
            const float b = std::min(
                1.0f, 1.0f - std::exp(-kTwoPi * a * h / (glideSoftness * 2.0f * kPi + 0.01f)));
            pitchStage1 += (pitch - pitchStage1) * b;
            pitchStage2 += (pitchStage1 - pitchStage2) * b;
            emit(out, kController, 1201, keyMappedMode ? 0.0f : pitchStage2, offset);

            // timbreSplit shares the depth out: 0.25 sends three quarters to 1209 and one quarter
            // to 1212.
            emit(out, kController, 1209,
                 timbreABase + timbreDepth * timbreStage2 * (1.0f - timbreSplit), offset);
            emit(out, kController, 1212, timbreBBase + timbreDepth * timbreStage2 * timbreSplit,
                 offset);
            for (int c = 1213; c <= 1216; ++c)
                emit(out, kController, c, 0.0f, offset);
            emit(out, kController, 1217, velocityTo1217 * (velocity - 0.5f), offset);
        } else {
            emit(out, kController, 64, 0.0f, offset);
            emit(out, kController, 1203,
                 static_cast<float>(line * 256.0 + (position & ~1) * 0.5 + 0.25), offset);
            emit(out, kController, 1200, m, offset);
            emit(out, kController, 1201, 0.0f, offset);
            emit(out, kController, 1209, timbreABase + timbreDepth * l * (1.0f - timbreSplit),
                 offset);
            emit(out, kController, 1212, timbreBBase + timbreDepth * l * timbreSplit, offset);
            // In idle mode the velocity amounts themselves go out, not values worked out from a
            // velocity, and the smoothing stages above stand still.
            emit(out, kController, 1213, velocityToLevel, offset);
            emit(out, kController, 1214, velocityTo1217, offset);
            emit(out, kController, 1215, velocityToTimbre * (1.0f - timbreSplit), offset);
            emit(out, kController, 1216, velocityToTimbre * timbreSplit, offset);
            emit(out, kController, 1217, 0.0f, offset);
        }

        noteTime += h;
        float e = 0.0f;
        // The depth is 0 up to delay, then rises in a straight line to 1 at twice the delay: with
        // delay 0.5, a noteTime of 0.75 gives 0.5. A delay of 0 takes the first branch at once, so
        // the division is not reached.
        if (noteTime >= 2.0f * delay) {
            e = 1.0f;
        } else if (delay > 0.0f && noteTime > delay) {
            e = (noteTime - delay) / delay;
        }
        emit(out, kController, 1211, e, offset);

        // wheelWeight sets how much modulation counts: at 0 it is ignored, at 1 it scales the
        // depth fully.
        const float d = e * ((modulation - 1.0f) * wheelWeight + 1.0f);
        emit(out, kController, 1204, base1204 + d * depth1204, offset);
        emit(out, kController, 1205, d * depth1205, offset);
        emit(out, kController, 1206, d * depth1206, offset);
        emit(out, kController, 1207, d * depth1207, offset);
        float releaseTime = 0.0f;
        // The time is the inverse of the rate, held at 1000 for rates of 0.001 or less, which also
        // avoids dividing by zero. Outside idle mode 0 is sent.
        if (idleMode && idleModeEnabled)
            releaseTime = releaseRate <= 0.001 ? 1000.0f : static_cast<float>(1.0 / releaseRate);
        emit(out, kController, 1208, releaseTime, offset);
        emit(out, kController, 1210, d * depth1210, offset);

        offset += n;

        // The test for an envelope above 0 makes the note-off go out once per release. As offset
        // has already moved on, offset - 1 is the last frame of this slice. An enabled idle mode
        // that is not yet active ends the envelope at once, even under hold.
        if (!idleMode && envelope > 0.0 && envelope <= 1.0) {
            if (!hold)
                envelope -= h * releaseRate;
            if (idleModeEnabled)
                envelope = 0.0;
            if (envelope <= 0.0) {
                envelope = 0.0;
                emit(out, kNoteOff, 60, 0.5f, offset - 1);
            }
        }
        remaining -= n;
    }
}

} // namespace acme
