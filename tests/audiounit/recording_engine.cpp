// A VIMO engine for tests: it answers every opcode the Audio Unit sends with values the tests
// choose, and logs each call as one line. Channel c of every render is filled with c + 1;
// opcode 31 echoes the input events into the output block unless a test set others. Tests
// reach its control functions (te_*) through dlopen(RTLD_NOLOAD) once the unit has loaded it.
#include "audiounit/engine_protocol.h"
#include "audiounit/sync_info.h"

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define TE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Descriptor {
    zelvar::EngineParameterInfo info{};
    std::string name, values;
    bool hasValues = false;
    int32_t status = 0;
};

struct ViewObject {
    double x, y, width, height;
};

struct Instance {
    std::map<int32_t, float> parameters;
    std::map<int32_t, uint64_t> vendor;
};

std::recursive_mutex gLock; // the unit may call from several threads at once
std::vector<std::string> gCalls;
std::string gVersion = "1056";
std::map<int32_t, Descriptor> gDescriptors;
std::string gState = "engine-state";
std::string gRestored;
int32_t gVendorAnswer = 0;
bool gOverrideOutput = false;
std::vector<zelvar::MIDIEvent> gOutput;
std::vector<zelvar::MIDIEvent> gLastInput;
int gLastChannels = 0;
zelvar::SyncInfo gLastSync;
zelvar::VimoHostOpcodeProc gHost = nullptr;
void* gHostData = nullptr;
int gInstances = 0;
ViewObject gViewObject{0, 0, 400, 300};

void record(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gCalls.push_back(line);
}

std::string fmt(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

void render(zelvar::MIDIEventBlock* in, float** outputs, int channels, int frames) {
    gLastInput.assign(in ? in->events : nullptr, in ? in->events + in->count : nullptr);
    gLastChannels = 0;
    for (int c = 0; c < channels && outputs; ++c) {
        if (!outputs[c])
            break;
        ++gLastChannels;
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = static_cast<float>(c + 1);
    }
}

int gChannels = 2;

} // namespace

TE_EXPORT int32_t vimoOpcode(void* target, int32_t opcode, void* p1, void* p2, void* p3, int32_t i1,
                             int32_t i2, int32_t i3, float f) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    auto* inst = static_cast<Instance*>(target);
    switch (opcode) {
    case 8:
        record("8");
        std::strncpy(static_cast<char*>(p1), gVersion.c_str(), 39);
        return 0;
    case 9: {
        auto* info = static_cast<zelvar::EngineInitInfo*>(p1);
        record("9 channels=" + std::to_string(info->channels) +
               " compat=" + std::to_string(info->compat) + " dir=" + info->dataDir);
        gChannels = static_cast<int>(info->channels);
        *static_cast<void**>(p2) = new Instance;
        ++gInstances;
        return 0;
    }
    case 10:
        record("10");
        delete inst;
        --gInstances;
        return 0;
    case 11:
        record("11 " + std::to_string(i1) + " " + std::to_string(i2));
        return 0;
    case 12:
        record("12");
        return 0;
    case 13:
        record("13 " + std::to_string(i1));
        return 0;
    case 15:
        record("15 frames=" + std::to_string(i1));
        render(static_cast<zelvar::MIDIEventBlock*>(p1), static_cast<float**>(p2), gChannels, i1);
        gLastSync = *static_cast<zelvar::SyncInfo*>(p3);
        return 0;
    case 31: {
        auto* info = static_cast<zelvar::EngineRenderInfo*>(p1);
        record("31 frames=" + std::to_string(info->frames));
        render(info->midiIn, info->outputs, gChannels, info->frames);
        gLastSync = *info->sync;
        const std::vector<zelvar::MIDIEvent>& out = gOverrideOutput ? gOutput : gLastInput;
        info->midiOut->count = out.size();
        std::copy(out.begin(), out.end(), info->midiOut->events);
        return 0;
    }
    case 16: {
        record("16 " + std::to_string(i1));
        auto it = inst->parameters.find(i1);
        if (it == inst->parameters.end())
            return 1;
        *static_cast<float*>(p1) = it->second;
        return 0;
    }
    case 17:
        record("17 " + std::to_string(i1) + " " + fmt(f));
        inst->parameters[i1] = f;
        return 0;
    case 18:
        record("18");
        *static_cast<const char**>(p1) = gState.data();
        *static_cast<int64_t*>(p2) = static_cast<int64_t>(gState.size());
        return 0;
    case 19:
        record("19 " + std::to_string(i1));
        gRestored.assign(static_cast<const char*>(p1), static_cast<size_t>(i1));
        return 0;
    case 21:
    case 22:
        record(std::to_string(opcode) + (p1 ? " view" : " none"));
        return 0;
    case 23: {
        record("23 path=" + std::string(static_cast<const char*>(p1)) +
               " i2=" + std::to_string(i2) + (p3 ? " instance" : " none"));
        *static_cast<void**>(p2) = new int(0);
        return 0;
    }
    case 24:
        record("24");
        delete static_cast<int*>(target);
        return 0;
    case 25:
        record("25 i1=" + std::to_string(i1) + " flags=" + std::to_string(i3) + " scale=" + fmt(f) +
               (p1 ? " host" : " none"));
        return 0;
    case 27:
        record("27");
        *static_cast<int32_t*>(p1) = static_cast<int32_t>(gViewObject.height);
        *static_cast<int32_t*>(p2) = static_cast<int32_t>(gViewObject.width);
        return 0;
    case 28:
        record("28");
        *static_cast<ViewObject**>(p1) = &gViewObject;
        return 0;
    case 30:
        record("30 " + std::to_string(i1));
        if (gVendorAnswer != 0)
            return gVendorAnswer;
        // The same call reads and writes: an even id is read by the host, an odd one set.
        if (i1 % 2 == 0)
            std::memcpy(p1, &inst->vendor[i1], 8);
        else
            std::memcpy(&inst->vendor[i1], p1, 8);
        return 0;
    case 32:
        record("32 " + std::to_string(i1));
        gHost = reinterpret_cast<zelvar::VimoHostOpcodeProc>(p1);
        gHostData = p2;
        return 0;
    case 34:
        record("34 " + std::to_string(i1));
        gHost = nullptr;
        gHostData = nullptr;
        return 0;
    case 37: {
        record("37 " + std::to_string(i1));
        auto it = gDescriptors.find(i1);
        if (it == gDescriptors.end())
            return 0;
        *static_cast<zelvar::EngineParameterInfo**>(p1) = &it->second.info;
        return it->second.status;
    }
    default:
        record("? " + std::to_string(opcode));
        return -1;
    }
}

TE_EXPORT void te_reset() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gCalls.clear();
}

// Everything a test may have set or left behind, back as a fresh process has it: the engine
// stays loaded for the whole test program, so each test starts from here.
TE_EXPORT void te_restart() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gCalls.clear();
    gVersion = "1056";
    gDescriptors.clear();
    gState = "engine-state";
    gRestored.clear();
    gVendorAnswer = 0;
    gOverrideOutput = false;
    gOutput.clear();
    gLastInput.clear();
    gLastChannels = 0;
    gLastSync = zelvar::SyncInfo{};
    gViewObject = ViewObject{0, 0, 400, 300};
    gChannels = 2;
}

TE_EXPORT int te_call_count() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return static_cast<int>(gCalls.size());
}

// Line n of the log, or null.
TE_EXPORT const char* te_call(int n) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return n >= 0 && n < static_cast<int>(gCalls.size()) ? gCalls[static_cast<size_t>(n)].c_str()
                                                         : nullptr;
}

TE_EXPORT void te_set_version(const char* text) {
    gVersion = text;
}

TE_EXPORT void te_set_descriptor(int32_t id, int32_t kind, float lo, float hi, float def,
                                 const char* name, const char* values, int32_t status) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    Descriptor& d = gDescriptors[id];
    d.name = name ? name : "";
    d.hasValues = values != nullptr;
    d.values = values ? values : "";
    d.status = status;
    d.info = {};
    d.info.kind = kind;
    d.info.minValue = lo;
    d.info.maxValue = hi;
    d.info.defaultValue = def;
    d.info.name = name ? d.name.c_str() : nullptr;
    d.info.valueNames = d.hasValues ? d.values.c_str() : nullptr;
}

TE_EXPORT void te_set_state(const char* bytes, int length) {
    gState.assign(bytes, static_cast<size_t>(length));
}

TE_EXPORT const char* te_restored(int* length) {
    *length = static_cast<int>(gRestored.size());
    return gRestored.data();
}

TE_EXPORT void te_set_vendor_answer(int32_t status) {
    gVendorAnswer = status;
}

TE_EXPORT void te_set_output(const zelvar::MIDIEvent* events, int count) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gOverrideOutput = true;
    gOutput.assign(events, events + count);
}

// The events of the last render, and how many channel pointers it got.
TE_EXPORT int te_last_input(zelvar::MIDIEvent* out, int room) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    const int n = static_cast<int>(gLastInput.size());
    for (int i = 0; i < n && i < room; ++i)
        out[i] = gLastInput[static_cast<size_t>(i)];
    return n;
}

TE_EXPORT int te_last_channels() {
    return gLastChannels;
}

// The transport record of the last render.
TE_EXPORT void te_last_sync(zelvar::SyncInfo* out) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    *out = gLastSync;
}

TE_EXPORT int te_instances() {
    return gInstances;
}

// Calls the registered host callback as an engine thread would; -1 when none is registered.
// The call is made under the engine's lock, so that once opcode 34 has returned no callback is
// still running (the promise the unit relies on when it closes its log).
TE_EXPORT int32_t te_fire_host(int32_t opcode, const char* p1, const char* p2, int32_t i1,
                               int32_t i2) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    if (!gHost)
        return -1;
    return gHost(opcode, const_cast<char*>(p1), const_cast<char*>(p2), i1, i2, 0, 0, gHostData);
}
