// Test effect: passes events through, halves its audio, links all three shared blocks and plays
// the plugin's side of the text blocks' protocol; logs every call.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/custom_data.h"
#include "sdk/module_exports.h"
#include "spy_log.h"

using namespace zelvar::VIMOPluginSDK;
using namespace zelvar::Vimo::effect_plugin;

namespace {

#ifdef SPY_MIDI_ONLY
// Built a second time as a MIDI-only effect, the sequencer's shape: no audio ports, no blocks.
const ModuleDescription kDescription{"com.zelvar.test.spy-midi", "Spy MIDI", kEffectPlugin};
constexpr int32_t kAudioPorts = 0;
#else
const int32_t kTypes[] = {kLyricTextBlock, kPhoneticTextBlock, kPhonemeTableBlock};
const ModuleDescription kDescription{"com.zelvar.test.spy-effect", "Spy Effect", kEffectPlugin,
                                     kTypes, 3};
constexpr int32_t kAudioPorts = 1;
#endif

class SpyEffect : public EffectPlugin {
public:
    explicit SpyEffect(Host* h) : EffectPlugin(h) {
        capabilityMask = 4;
        numAudioIns = kAudioPorts;
        numAudioOuts = kAudioPorts;
        numMIDIIns = 1;
        numMIDIOuts = 1;
        firstLatency = 11;
        secondLatency = 22;
    }
    ~SpyEffect() override {
        log_.line("delete");
        for (LyrebindTData* t : {lyric_, phonetic_}) {
            if (t)
                t->header.kept = 1;
        }
    }
    int32_t initEx(const char* init, const char* extra) override {
        log_.open(init);
        log_.line("initEx %s %s", init ? init : "(null)", extra ? extra : "(null)");
        return extra && *extra ? std::atoi(extra) : 1;
    }
    void idle() override { log_.line("idle"); }
    void start() override { log_.line("start"); }
    void stop() override { log_.line("stop"); }
    void setDSPInfo(const DSPInfo* info) override {
        EffectPlugin::setDSPInfo(info);
        log_.line("dsp rate=%g int=%d block=%d flags=%d%d%d%d%d", dspInfo.sampleRate,
                  dspInfo.sampleRateInt, dspInfo.blockSize, dspInfo.flags[0], dspInfo.flags[1],
                  dspInfo.flags[2], dspInfo.flags[3], dspInfo.flags[4]);
    }
    void getDefaults(HDMIDIEvents* events) override {
        if (events)
            events->push(HDMIDIEvent(kController, 7, 0.5f, 0));
    }
    void setCustomDataLink(const CustomDataLink* link) override {
        EffectPlugin::setCustomDataLink(link);
        auto* header = link ? static_cast<CustomDataHeader*>(link->block()) : nullptr;
        if (header == nullptr)
            return;
        log_.line("link %d fresh=%d kept=%d", header->type, header->fresh, header->kept);
        if (header->type == kPhonemeTableBlock) {
            table_ = reinterpret_cast<LyrebindPData*>(header);
            if (header->fresh) {
                table_->init();
                table_->clear();
            }
            return;
        }
        auto* t = reinterpret_cast<LyrebindTData*>(header);
        (header->type == kLyricTextBlock ? lyric_ : phonetic_) = t;
        if (header->kept) {
            header->kept = 0;
        } else if (header->fresh) {
            t->init(header->type == kLyricTextBlock);
            t->clear();
        }
    }
    void process(float** audio, int32_t frames, const HDMIDIEvents* in, HDMIDIEvents* out,
                 const SyncInfo* sync) override {
        if (kAudioPorts == 0)
            log_.line("audio=%s", audio ? "array" : "null");
        if (kAudioPorts > 0 && audio && audio[0]) {
            for (int32_t i = 0; i < frames; ++i)
                audio[0][i] *= 0.5f;
        }
        for (uint64_t i = 0; i < in->size(); ++i)
            out->push(in->events[i]);
        if (log_.on())
            logBlock(frames, in, sync);
        serveRequests();
    }

private:
    void logBlock(int32_t frames, const HDMIDIEvents* in, const SyncInfo* sync) {
        std::string offsets;
        for (uint64_t i = 0; i < in->size(); ++i) {
            if (i)
                offsets += ',';
            offsets +=
                std::to_string(in->events[i].number) + "@" + std::to_string(in->events[i].offset);
        }
        log_.line("process frames=%d events=%llu [%s] playing=%d", frames,
                  static_cast<unsigned long long>(in->count), offsets.c_str(),
                  sync ? sync->playing : -1);
    }
    // An edited lyric becomes its upper-cased phonetic text and one table record per byte.
    void serveRequests() {
        for (LyrebindTData* t : {lyric_, phonetic_}) {
            if (t == nullptr)
                continue;
            const int32_t bits = t->takeRequest();
            if (bits == 0)
                continue;
            log_.line("request %d bits=%d line=%d text=%.*s", t->header.type, bits,
                      t->requestedLine, static_cast<int>(t->textView().size()),
                      t->textView().data());
            if ((bits & kRequestTextEdited) && t == lyric_ && phonetic_ && table_) {
                std::string upper(lyric_->textView());
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                phonetic_->setText(upper);
                table_->clear();
                for (char c : upper) {
                    if (table_->count < LyrebindPData::kMaxRecords && c != '\n') {
                        table_->records[table_->count++] =
                            Phoneme{zelvar::makePhonemeCode(std::string(1, c)), 0, 0, 0, 0};
                    }
                }
                for (int i = 0; i < LyrebindPData::kMaxLines; ++i)
                    table_->lineStarts[i] = i ? table_->count : 0;
                lyric_->header.changeCounter++;
                lyric_->publishReload();
                phonetic_->publishReload();
            }
        }
    }

    SpyLog log_;
    LyrebindTData* lyric_ = nullptr;
    LyrebindTData* phonetic_ = nullptr;
    LyrebindPData* table_ = nullptr;
};

} // namespace

ZV_VIMO_MODULE(SpyEffect, kDescription)
