// The MIDI talker: speaks a line through a singing synthesizer behind the engine. Each line's
// syllables get a speaking rhythm and an intonation; while a phrase plays, note 60 and the
// controllers 1203 (lyric position), 1200 (level) and 1201 (pitch offset) make the singer say it.
#pragma once

#include <string>
#include <vector>

#include "talker/common/talker_base.h"
#include "talker/common/talker_data.h"

namespace acme {

// A syllable's sounding part, in seconds of speaking time from the start of the line; its
// release part runs from its end to the next syllable's start.
struct MidiTalkerSyllableInfo {
    float start;
    float end;
};

class MidiTalkerData : public TalkerData {
public:
    static constexpr float kNoBoundary = 9999999.0f;
    static constexpr int kPointsPerSecond = 32;

    explicit MidiTalkerData(int line = 0) : lineIndex(line) {}

    void convert(const std::string& text) override;
    // Times the syllables from `first` on (at most `count`) and builds their pitch contour;
    // nothing happens when the text is the one converted last.
    void convertEx(const std::string& text, std::vector<std::vector<zelvar::phoneme_t>>& syllables,
                   int first, int count) override;
    int getNbChars() override;

    // The half-syllable position at speaking time t (2i in syllable i's sounding part, 2i + 1 in
    // its release); toNext receives the time to the next boundary or kNoBoundary.
    int getSylAtTime(float t, float& toNext) const;

    int lineIndex = 0;
    std::string convertedText;
    std::vector<MidiTalkerSyllableInfo> syllableTimes;
    std::vector<float> pitchPoints; // cents, point i at i / 32 s

private:
    // Closes the current phrase with a phrase end of the given kind, times it and builds its
    // contour.
    void endPhrase(int kind);
    void timePhrase(int kind);

    // The current phrase's syllables: accent codes (-1 for the phrase end) and vowel kinds.
    std::vector<int> accents_;
    std::vector<int> vowelKinds_;
    double time_ = 0; // speaking time at the end of the last phrase
};

class MidiTalker : public TalkerBase {
public:
    static constexpr int kMaxChunk = 64;
    static constexpr int kNote = 60;
    static constexpr int kLevelController = 1200;
    static constexpr int kPitchController = 1201;
    static constexpr int kPositionController = 1203;

    void generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* events, int frames,
                  int offset, const TalkerCCs& ccs) override;
    void setSampleRate(double rate) override;
    void key(bool on) override;
    void setLine(TalkerData* line) override;
    void textHasChanged() override;

    // Read-only views for tests.
    bool noteOn() const { return noteOn_; }
    float level() const { return level_; }
    float time() const { return time_; }

private:
    bool noteOn_ = false;
    float level_ = 0;
    bool releasing_ = false;
    MidiTalkerData* line_ = nullptr;
    double sampleRate_ = 0;
    double samplePeriod_ = 0;
    int lineNumber_ = 0;
    float time_ = 0;
};

} // namespace acme
