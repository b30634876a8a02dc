#include "tests/talker/plugin/recording_voice.h"

#include <cstdio>
#include <memory>
#include <new>

#include "talker/plugin/talker_plugin.h"

namespace talker_test {

VoiceLog& voiceLog() {
    static VoiceLog log;
    return log;
}

// Joins the calls with single spaces, leaving out words that start with "gen" or "conv" unless
// asked for. With both flags false, "conv0 line0 on gen@0+64:60" becomes "line0 on".
std::string VoiceLog::joined(bool withGenerate, bool withConversions) const {
    std::string s;
    for (const std::string& c : calls) {
        if (!withGenerate && c.rfind("gen", 0) == 0)
            continue;
        if (!withConversions && c.rfind("conv", 0) == 0)
            continue;
        if (!s.empty())
            s += ' ';
        s += c;
    }
    return s;
}

namespace {

class RecordingLine : public acme::TalkerData {
public:
    RecordingLine(int n, bool listed) : number(n), listed(listed) {}
    void convert(const std::string& t) override {
        text = t;
        record(t);
    }
    void convertEx(const std::string& t, std::vector<std::vector<zelvar::phoneme_t>>& syllables,
                   int, int count) override {
        text = t;
        // Has to run before the count is stored, since it is what makes the counts vector long
        // enough to index.
        record(t);
        // The count handed over must be the number of syllables handed over.
        voiceLog().counts[number] = count == static_cast<int>(syllables.size()) ? count : -1;
    }
    const int number;
    const bool listed; // conversions also go into the call list

private:
    void record(const std::string& t) {
        VoiceLog& log = voiceLog();
        // Clearing the log empties these vectors while the lines live on, so the sizes are checked
        // at every conversion and not once at construction.
        if (log.conversions.size() < acme::kTalkerLines)
            log.conversions.resize(acme::kTalkerLines);
        if (log.texts.size() < acme::kTalkerLines)
            log.texts.resize(acme::kTalkerLines);
        if (log.counts.size() < acme::kTalkerLines)
            log.counts.resize(acme::kTalkerLines);
        ++log.conversions[number];
        log.texts[number] = t;
        // The per-line totals above are kept for every voice; only an on-demand voice also shows
        // where a conversion falls among the other calls.
        if (listed)
            log.calls.push_back("conv" + std::to_string(number));
    }
};

class RecordingEngine : public acme::TalkerBase {
public:
    void generate(float* samples, zelvar::VIMOPluginSDK::HDMIDIEvents* events, int frames,
                  int offset, const acme::TalkerCCs& ccs) override {
        char word[64];
        // Offset 16, 48 frames and pitch 60 give "gen@16+48:60".
        std::snprintf(word, sizeof word, "gen@%d+%d:%g", offset, frames,
                      static_cast<double>(ccs.pitch));
        VoiceLog& log = voiceLog();
        log.calls.push_back(word);
        log.lastCc12 = ccs.cc12;
        log.lastCc111 = ccs.cc111;
        // A recognisable level, so tests see which part of the block was rendered.
        if (samples) {
            for (int i = 0; i < frames; ++i)
                samples[i] = 0.5f;
        }
        // The event carries the offset of the rendered segment, so a test can tell which segment
        // sent it.
        if (log.emitOnGenerate && events)
            events->push(zelvar::VIMOPluginSDK::HDMIDIEvent(176, 1203, 0.25f, offset));
    }
    void setSampleRate(double rate) override {
        voiceLog().sampleRate = rate;
        ++voiceLog().rateCalls;
    }
    void key(bool on) override { voiceLog().calls.push_back(on ? "on" : "off"); }
    void setLine(acme::TalkerData* line) override {
        // The cast holds because the builder below puts nothing but RecordingLine objects into the
        // lines.
        voiceLog().calls.push_back("line" +
                                   std::to_string(static_cast<RecordingLine*>(line)->number));
    }
    void textHasChanged() override { voiceLog().calls.push_back("text"); }
};

} // namespace

// Ignores the path and always succeeds, so tests need no voice data on disk. One flag drives both
// the plugin's on-demand mode and the listing of conversions, which keeps the two in step.
int buildRecordingVoice(acme::TalkerVoiceKind kind, const std::string&,
                        acme::TalkerVoiceParts& out) {
    out.convertOnDemand = kind == acme::TalkerVoiceKind::kMacinTalk;
    for (int i = 0; i < acme::kTalkerLines; ++i)
        out.lines[i] = std::make_unique<RecordingLine>(i, out.convertOnDemand);
    out.engine = std::make_unique<RecordingEngine>();
    return acme::kTalkerOk;
}

} // namespace talker_test
