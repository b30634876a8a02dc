// Test instrument: no blocks, records its slot settings and answers events with a note echo.
#include "sdk/module_exports.h"
#include "spy_log.h"

using namespace zelvar::VIMOPluginSDK;

namespace {

const ModuleDescription kDescription{"com.zelvar.test.spy-instrument", "Spy Instrument",
                                     kInstrumentPlugin};

class SpyInstrument : public InstrumentPlugin {
public:
    explicit SpyInstrument(Host* h) : InstrumentPlugin(h) {
        numAudioOuts = 2;
        numMIDIIns = 1;
    }
    ~SpyInstrument() override { log_.line("delete"); }
    int32_t initEx(const char* init, const char*) override {
        log_.open(init);
        log_.line("initEx host=%d", getHostSDKVersion());
        return 1;
    }
    void start() override { log_.line("start"); }
    void stop() override { log_.line("stop"); }
    void getDefaults(HDMIDIEvents*) override {}
    void setCustomDataLink(const CustomDataLink*) override { log_.line("link"); }
    void setInstrumentSlotSetting(const InstrumentSlotSetting* s) override {
        if (s)
            log_.line("slot type=%d value=%g", s->type, s->value);
    }
    void process(float** audio, int32_t frames, const HDMIDIEvents* in, HDMIDIEvents*,
                 const SyncInfo*) override {
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < frames; ++i)
                audio[c][i] = static_cast<float>(c + 1);
        }
        log_.line("process frames=%d events=%llu", frames,
                  static_cast<unsigned long long>(in->size()));
    }

private:
    SpyLog log_;
};

} // namespace

ZV_VIMO_MODULE(SpyInstrument, kDescription)
