// The Talker: the instrument plugin that speaks the lines of the shared lyric-text block with one
// voice chosen at initialisation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonetics/dict_reader.h"
#include "phonetics/phoneme.h"
#include "sdk/custom_data.h"
#include "sdk/plugin.h"
#include "talker/plugin/talker_voices.h"

namespace acme {

// Status codes of initEx.
enum TalkerStatus : int32_t {
    kTalkerOk = 1,
    kTalkerBadInit = 6, // no string, no "|", or a voice this module cannot build
    kTalkerNoMemory = 8,
    kTalkerMissingFile = 11, // the MIDI talker's dictionary cannot be opened
};

// One of the two most recent texts converted; controller 119 restores the older one.
struct TextSnapshot {
    bool valid = false;
    bool older = false;
    char text[zelvar::Vimo::effect_plugin::LyrebindTData::kTextSize] = {};
};

class TalkerPlugin : public zelvar::VIMOPluginSDK::InstrumentPlugin {
public:
    using HDMIDIEvent = zelvar::VIMOPluginSDK::HDMIDIEvent;
    using HDMIDIEvents = zelvar::VIMOPluginSDK::HDMIDIEvents;
    using TextBlock = zelvar::Vimo::effect_plugin::LyrebindTData;
    using TableBlock = zelvar::Vimo::effect_plugin::LyrebindPData;

    static constexpr int kLowestNote = 24;
    static constexpr float kDefaultBendCents = 200.0f;
    static constexpr int kNoKey = 255;
    static constexpr int kHeldKeyPlaces = 8;

    explicit TalkerPlugin(zelvar::VIMOPluginSDK::Host* host,
                          TalkerVoiceBuilder builder = buildTalkerVoice);
    ~TalkerPlugin() override;

    int32_t initEx(const char* init, const char* second) override;
    void setDSPInfo(const zelvar::VIMOPluginSDK::DSPInfo* info) override;
    void getDefaults(HDMIDIEvents* out) override;
    void process(float** outputs, int32_t frames, const HDMIDIEvents* in, HDMIDIEvents* out,
                 const zelvar::VIMOPluginSDK::SyncInfo* sync) override;
    void setCustomDataLink(const zelvar::VIMOPluginSDK::CustomDataLink* link) override;
    void
    setInstrumentSlotSetting(const zelvar::VIMOPluginSDK::InstrumentSlotSetting* setting) override;

    // A note-on, note-off, or controller 120 or 123.
    void processNoteEvent(const HDMIDIEvent* e);
    // Answers the editor's request word and, when asked (or forced), converts all 128 lines.
    void updateSeqData(bool force);
    // Rewrites the phoneme table from the syllables of every line of the text.
    void regenPhonemeDB(const std::vector<zelvar::PhonemeSyllables>& lines);

    // Read-only views for the host and tests.
    double sampleRate() const { return sampleRate_; }
    bool midiTalkerMode() const { return midiTalkerMode_; }
    int currentLine() const { return currentLine_; }
    bool linePending() const { return linePending_; }
    int pendingLine() const { return pendingLine_; }
    int startLine() const { return startLine_; }
    float bendRangeCents() const { return bendRangeCents_; }
    float keyPitchCents() const { return keyPitchCents_; }
    int heldKey(int place) const { return heldKeys_[place]; }
    const TextSnapshot& snapshot(int i) const { return snapshots_[i]; }
    bool hasVoice() const { return engine_ != nullptr; }
    // Whether a line has a new text that its voice has not converted yet.
    bool lineAwaitsConversion(int line) const { return awaitsConversion_[line]; }

private:
    void resetPerformance();
    void destroyVoice();
    void linkTextBlock(TextBlock* block);
    void linkTableBlock(TableBlock* block);
    void convertLines(std::string_view text);
    void awaitLines(std::string_view text);
    // The characters a line's highlight covers, from its new text when it awaits conversion.
    int lineChars(int line);
    void convertIfAwaited(int line);
    void restorePreviousText();
    void handleEvent(const HDMIDIEvent& e, HDMIDIEvents* out);
    void renderSegment(float* samples, int frames, int offset, HDMIDIEvents* out);
    void selectLine(double line);
    void startPhrase();
    void removeHeldKey(int key);
    bool rateUsable() const;

    TalkerVoiceBuilder builder_;

    double sampleRate_ = 0;
    bool midiTalkerMode_ = false;
    bool phraseStartedInSegment_ = false;
    int currentLine_ = 0;
    bool linePending_ = true;
    int pendingLine_ = 0;
    bool holdLine_ = false;
    int startLine_ = 0;
    int lowestNote_ = kLowestNote;
    bool wasPlaying_ = false;
    float pitchBend_ = 0;
    float bendRangeCents_ = kDefaultBendCents;
    float cc12_ = 0.5f;
    float keyPitchCents_ = 0;
    float cc111_ = 0.5f;
    int heldKeys_[kHeldKeyPlaces];
    HDMIDIEvents defaultEvents_;
    // Stands in for a missing output list, so that a voice always has somewhere to append.
    HDMIDIEvents scratchEvents_;
    TextBlock* textBlock_ = nullptr;
    TableBlock* phonemeBlock_ = nullptr;
    TextSnapshot snapshots_[2];
    std::unique_ptr<TalkerEngine> emulator_; // outlives the lines that use it
    std::unique_ptr<TalkerData> lines_[kTalkerLines];
    std::unique_ptr<TalkerBase> engine_;
    std::unique_ptr<zelvar::DictReader> dictReader_; // the MIDI talker's pronunciation reader
    // A voice that converts on demand: the text a change brought, kept here (nothing is
    // allocated) until a phrase speaks each of its lines.
    bool convertOnDemand_ = false;
    bool awaitsConversion_[kTalkerLines] = {};
    std::string_view awaitedLine_[kTalkerLines]; // into awaitedText_
    char awaitedText_[zelvar::Vimo::effect_plugin::LyrebindTData::kTextSize] = {};
    std::string conversionText_; // the line handed to its voice
};

} // namespace acme
