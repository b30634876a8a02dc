#include "talker/plugin/talker_plugin.h"

#include <cmath>
#include <cstring>

#include "base/string_utils.h"
#include "phonetics/cmu_dict_reader.h"

namespace acme {

namespace sdk = zelvar::VIMOPluginSDK;

TalkerPlugin::TalkerPlugin(sdk::Host* host, TalkerVoiceBuilder builder)
    : InstrumentPlugin(host), builder_(builder ? builder : buildTalkerVoice) {
    capabilityMask = 4;
    numAudioIns = 0;
    numAudioOuts = 1;
    numMIDIIns = 1;
    numMIDIOuts = 1;
    for (int& k : heldKeys_)
        k = kNoKey;
}

TalkerPlugin::~TalkerPlugin() {
    // The next instance that links this block keeps its text.
    if (textBlock_)
        textBlock_->header.kept = 1;
    destroyVoice();
}

void TalkerPlugin::destroyVoice() {
    engine_.reset();
    for (auto& line : lines_)
        line.reset();
    dictReader_.reset();
    convertOnDemand_ = false;
    for (int i = 0; i < kTalkerLines; ++i) {
        awaitsConversion_[i] = false;
        awaitedLine_[i] = {};
    }
}

void TalkerPlugin::resetPerformance() {
    phraseStartedInSegment_ = false;
    startLine_ = 0;
    lowestNote_ = kLowestNote;
    currentLine_ = 0;
    linePending_ = true;
    pendingLine_ = 0;
    holdLine_ = false;
    wasPlaying_ = false;
    pitchBend_ = 0;
    bendRangeCents_ = kDefaultBendCents;
    cc12_ = 0.5f;
    keyPitchCents_ = 0;
    cc111_ = 0.5f;
    for (int& k : heldKeys_)
        k = kNoKey;
}

int32_t TalkerPlugin::initEx(const char* init, const char* /*second*/) {
    resetPerformance();
    // A second initialisation replaces the voice instead of leaking the first one.
    destroyVoice();
    midiTalkerMode_ = false;
    if (init == nullptr)
        return kTalkerBadInit;

    std::vector<std::string> parts;
    zelvar::PSimpleStringTokenizer(init, "|", parts);
    if (parts.size() < 2)
        return kTalkerBadInit;
    const TalkerVoiceKind kind = talkerVoiceKind(parts[0]);
    if (kind == TalkerVoiceKind::kMidiTalker) {
        midiTalkerMode_ = true;
        // The dictionary's extension picks the reader, as the lyric sequencer's does; the English
        // one keeps the stress and phrase marks that time and pitch the speech. The reader is
        // kept even when it does not open; a language without a reader in this build counts as a
        // dictionary that cannot be opened.
        dictReader_ = zelvar::makeReader(parts[1]);
        if (auto* english = dynamic_cast<zelvar::CMUDictReader*>(dictReader_.get()))
            english->keepStress = true;
        if (!dictReader_ || !dictReader_->open(parts[1]))
            return kTalkerMissingFile;
    }

    TalkerVoiceParts voice;
    const int status = builder_(kind, parts[1], voice);
    if (status != kTalkerOk)
        return status;
    for (int i = 0; i < kTalkerLines; ++i) {
        if (!voice.lines[i])
            return kTalkerNoMemory;
    }
    if (!voice.engine)
        return kTalkerNoMemory;
    emulator_ = std::move(voice.emulator);
    for (int i = 0; i < kTalkerLines; ++i)
        lines_[i] = std::move(voice.lines[i]);
    engine_ = std::move(voice.engine);
    convertOnDemand_ = voice.convertOnDemand;
    // Room for the longest line a text block holds: handing a line over on the audio thread
    // allocates nothing.
    if (convertOnDemand_)
        conversionText_.reserve(TextBlock::kTextSize);
    // The rate may have come before the voice existed; the voice must never run without it.
    if (rateUsable())
        engine_->setSampleRate(sampleRate_);
    return kTalkerOk;
}

bool TalkerPlugin::rateUsable() const {
    return std::isfinite(sampleRate_) && sampleRate_ > 0;
}

void TalkerPlugin::setDSPInfo(const sdk::DSPInfo* info) {
    if (info == nullptr)
        return;
    const double rate = info->sampleRate;
    // A NaN never equals the stored rate, so it always counts as a change.
    if (rate == sampleRate_)
        return;
    sampleRate_ = rate;
    // A rate that is not a positive number is kept, but never reaches the voice: the voice stays
    // silent until a usable rate arrives.
    if (engine_ && rateUsable())
        engine_->setSampleRate(sampleRate_);
}

void TalkerPlugin::getDefaults(HDMIDIEvents* out) {
    if (out)
        *out = defaultEvents_;
}

void TalkerPlugin::setInstrumentSlotSetting(const sdk::InstrumentSlotSetting* setting) {
    if (setting == nullptr || setting->type != sdk::InstrumentSlotSetting::kPitchBendRange)
        return;
    bendRangeCents_ =
        setting->value == -1.0 ? kDefaultBendCents : static_cast<float>(setting->value);
}

} // namespace acme
