// The lyric sequencer: an effect plugin that turns the shared lyric text into the shared phoneme
// table and phonetic text, writes phonetic edits back into the lyrics (with a one-step undo), and
// steps through the syllables as notes arrive, emitting note 60 and the extended controllers that
// drive a singing voice.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lyrebind/held_keys.h"
#include "lyrebind/undo_state.h"
#include "phonetics/dict_reader.h"
#include "phonetics/phoneme.h"
#include "sdk/custom_data.h"
#include "sdk/plugin.h"

namespace acme {

using zelvar::LineSyllableInfo;
using zelvar::PhonemeSyllables;
using zelvar::Vimo::effect_plugin::LyrebindPData;
using zelvar::Vimo::effect_plugin::LyrebindTData;
using zelvar::VIMOPluginSDK::CustomDataLink;
using zelvar::VIMOPluginSDK::HDMIDIEvent;
using zelvar::VIMOPluginSDK::HDMIDIEvents;
using zelvar::VIMOPluginSDK::SyncInfo;

class LyrebindPlugin : public zelvar::VIMOPluginSDK::EffectPlugin {
public:
    static constexpr int kLines = 128;
    static constexpr int kLowestNote = 24;

    explicit LyrebindPlugin(zelvar::VIMOPluginSDK::Host* host);
    ~LyrebindPlugin() override;

    int32_t initEx(const char* init, const char* extra) override;
    void start() override {}
    void stop() override { envelope = 0.0; }
    void getDefaults(HDMIDIEvents* events) override;
    void process(float** audio, int32_t frames, const HDMIDIEvents* in, HDMIDIEvents* out,
                 const SyncInfo* sync) override;
    void setCustomDataLink(const CustomDataLink* link) override;

    // Does nothing; kept for the interface.
    void setParameter(int, float) {}

    // Text conversion (lyric path, phonetic-edit path, undo).
    void updateSeqData(bool force);
    void regenPhonemeDB(const std::vector<PhonemeSyllables>& lines);
    static bool compareXsampaLine(const zelvar::Vimo::effect_plugin::Phoneme* records, int count,
                                  const PhonemeSyllables& syllables);
    static bool compareXsampaSyllables(const PhonemeSyllables& a, const PhonemeSyllables& b,
                                       int& equalCount, bool fromBack);
    static void appendSyllableToString(const zelvar::PhonemeSyllable& syllable, std::string& out);
    void splicePhoneticChanges(const char* lyricLine, const char* phoneticLine, std::string& out,
                               LineSyllableInfo* positions);
    void undo();

    // Note and controller handling.
    void processNoteEvent(const HDMIDIEvent* event, HDMIDIEvents* out);
    void trigLine(int line, int position);
    void wrapSequence();
    int getLineNbSyllables(int line) const;

    // Performance stream over a span of frames.
    void incrementTime(int frames, double sampleRate, int offset, HDMIDIEvents* out);

    // Read access for tools and tests.
    bool isKeyMapped() const { return keyMappedMode; }
    int currentLine() const { return line; }
    int currentPosition() const { return position; }
    bool hasReader() const { return reader != nullptr; }
    const LineSyllableInfo& lyricPositionsOf(int i) const { return lyricPositions[i]; }
    const LineSyllableInfo& phoneticPositionsOf(int i) const { return phoneticPositions[i]; }

private:
    void resetToStartValues();
    bool blocksLinked() const { return lyricBlock && phoneticBlock && tableBlock; }
    void convertLyrics();
    void convertPhoneticEdit();
    void takeSnapshot(bool phoneticChanged);
    LyrebindUndoState& currentSnapshot();
    LyrebindUndoState& otherSnapshot();
    void publish();
    void startSyllable();
    void handleController(const HDMIDIEvent& e, float v);
    void transportStart();
    void updateTextBlockFields();
    void emit(HDMIDIEvents* out, int32_t status, int32_t number, float value, int32_t offset);
    // Writes the given lines into the table, whole lines only while they fit.
    void writeTable(const std::vector<PhonemeSyllables>& lines);
    // Phonetic lines the table accounts for: up to and including its last line with records.
    int tableLineCount() const;

    HDMIDIEvents defaults; // always empty

    LyrebindTData* lyricBlock = nullptr;
    LyrebindTData* phoneticBlock = nullptr;
    LyrebindPData* tableBlock = nullptr;
    std::unique_ptr<zelvar::DictReader> reader;

    HeldKeys heldKeys;
    std::array<LineSyllableInfo, kLines> lyricPositions;
    std::array<LineSyllableInfo, kLines> phoneticPositions;

    float pitch = 0;
    float pitchTarget = 0;
    float glideDistance = 100;
    float glideRate = 10;
    float legatoGlideRate = 10;
    float pitchStage1 = 0, pitchStage2 = 0;
    float velocity = 0; // no note yet: silent, never undefined
    float level = 0;
    float levelStage1 = 0, levelStage2 = 0;
    float timbreStage1 = 0, timbreStage2 = 0;
    bool timbreReset = true;
    float depth1206 = 3.0f;
    float base1204 = 3.5f;
    float depth1204 = 3.0f;
    float depth1205 = 50.0f;
    float delay = 0.0f;
    float wheelWeight = 1.0f;
    float depth1207 = 0.3f;
    float depth1210 = 0.0f;
    float modulation = 0;
    float expression = 0;
    float noteTime = 0;
    bool hold = false;
    int32_t position = 0;
    int32_t line = 0;
    bool pending = true;
    int32_t pendingPosition = 0;
    int32_t pendingLine = 0;
    bool advanced = false;
    bool repeatLine = false;
    double envelope = 0.0;
    double releaseRate = 1.0;
    bool idleMode = false;
    bool idleModeEnabled = false;
    bool firstNote = true;
    bool legato = false;
    bool legatoGlide = false;
    float timbreABase = 0;
    float timbreBBase = 0;
    float timbreSplit = 0; // no controller 108 yet: all timbre on 1209
    float wheelToTimbre = 0;
    float levelSwell = 1.0f;
    float timbreDepth = 1.0f;
    bool keyMappedMode = false;
    int32_t keyMappedPhoneme = 0;
    int32_t keyMappedOffset = 0;
    int32_t startLine = 0;
    int32_t lowestNote = kLowestNote;
    bool playing = false;
    float velocityToLevel = 1.0f;
    float velocityToGlide = 0;
    float velocityTo1217 = 0;
    float velocityToTimbre = 0;
    float glideSoftness = 0;
    float levelSmoothing = 1.0f;

    std::array<std::unique_ptr<LyrebindUndoState>, 2> snapshots;
};

} // namespace acme
