// Test source plugin: records what each session holds and writes a ramp into the output. With the
// init string "-" it keeps no log and says each render on standard output instead, as a plugin's
// log lines go there.
#include <cstdio>
#include <string>

#include "sdk/custom_data.h"
#include "sdk/module_exports.h"
#include "spy_log.h"

using namespace zelvar::VIMOPluginSDK;
using namespace zelvar::Vimo::effect_plugin;

namespace {

// Answers a host's calls with a known ramp of samples and with text that a test can compare.
// initEx decides where the text goes, to the log opened from its first argument or, for renders,
// to standard output, and the session calls then act on that choice. The session is lent by the
// caller: startSession marks it started, and render reads its controls and key and fills its
// output.
const ModuleDescription kDescription{"com.zelvar.test.spy-source", "Spy Source", kSourcePlugin};

class SpySource : public SourcePlugin {
public:
    ~SpySource() override { log_.line("delete"); }
    int32_t initEx(const char* init, const char*) override {
        // The null test comes first because building a std::string from a null pointer is
        // undefined.
        toStandardOutput_ = init != nullptr && std::string(init) == "-";
        if (toStandardOutput_)
            return 1;
        log_.open(init);
        log_.line("initEx host=%d", getHostSDKVersion());
        return 1;
    }
    void startSession(RenderingSession* s, const char* text) override {
        s->started = 1;
        const int32_t table = s->phonemeTable ? s->phonemeTable->header.type : 0;
        log_.line("startSession text=%s rate=%g freq=%g table=%d key=%u", text ? text : "(null)",
                  s->sampleRate, s->frequencyFactor1 * s->frequencyFactor2, table, *s->keyState);
    }
    void endSession(RenderingSession*) override { log_.line("endSession"); }
    bool render(RenderingSession* s, int32_t frames) override {
        // An empty block leaves before logRender, which reads the lyric control at index frames -
        // 1.
        if (frames <= 0)
            return true;
        if (log_.on())
            logRender(s, frames);
        if (toStandardOutput_) {
            std::printf("render frames=%d\n", frames);
            std::fflush(stdout);
        }
        // Counting from 1 keeps a written sample apart from a zeroed one: three frames give 1, 2,
        // 3.
        for (int32_t i = 0; i < frames; ++i)
            s->output[i] = static_cast<float>(i + 1);
        return true;
    }

private:
    void logRender(const RenderingSession* s, int32_t frames) {
        std::string neutral;
        for (int c = 0; c < kSessionControlSlots; ++c) {
            if (c == kCtlLyricPosition)
                continue;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%g", neutral.empty() ? "" : ",", s->controls[c][0]);
            neutral += buf;
        }
        log_.line("render frames=%d lyric=%g key=%u streams=%s", frames,
                  s->controls[kCtlLyricPosition][frames - 1], *s->keyState, neutral.c_str());
    }

    SpyLog log_;
    bool toStandardOutput_ = false;
};

} // namespace

ZV_VIMO_MODULE(SpySource, kDescription)
