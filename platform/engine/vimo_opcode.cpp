#include "platform/engine/vimo_opcode.h"

#include "audiounit/engine_protocol.h"
#include "audiounit/sync_info.h"
#include "platform/cf/property_list.h"
#include "platform/engine/block_store.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace sdk = zelvar::VIMOPluginSDK;
namespace blocks = zelvar::Vimo::effect_plugin;
using zelvar::engine::BlockStore;
using zelvar::engine::EngineHost;
using zelvar::engine::PluginInstance;
using zelvar::engine::PluginModule;

constexpr const char* kVersion = "1906";
constexpr int kLevelParameter = 0;

struct ViewHandle {
    double x = 0, y = 0, width = 640, height = 480; // read by the bridge as its frame
};

// Instrument modules are loaded once per process and kept, as the engine keeps its plugins.
PluginModule* moduleAt(const std::string& path, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<PluginModule>> modules;
    std::lock_guard<std::mutex> hold(lock);
    auto it = modules.find(path);
    if (it != modules.end())
        return it->second.get();
    auto m = PluginModule::load(path, error);
    PluginModule* raw = m.get();
    if (m)
        modules[path] = std::move(m);
    return raw;
}

class Instance {
public:
    Instance(int channels, const char* dataDir) : channels_(channels) {
        const std::string dir = dataDir ? dataDir : "";
        zelvar::cf::PlistValue setup;
        if (dir.empty() ||
            zelvar::cf::readPlistFile(dir + "/VimoSetup.xml", setup) !=
                zelvar::cf::PlistFileStatus::Read ||
            !setup.isDictionary())
            return;
        auto text = [&](const char* key) {
            const zelvar::cf::PlistValue* v = setup.find(key);
            return v && v->isString() ? v->text() : std::string();
        };
        std::string path = text("instrument");
        if (path.empty())
            return;
        if (path[0] != '/')
            path = dir + "/" + path;
        init_ = text("init");
        lyrics_ = text("text");
        module_ = moduleAt(path, error_);
        if (!module_)
            failure_ = "the instrument " + path + " did not load: " + error_;
    }
    ~Instance() {
        if (plugin_)
            plugin_->stop();
    }

    // Opcode 11: (re)starts the instrument for this rate and block size.
    void configure(int rate, int maxFrames) {
        if (!module_ || rate <= 0 || maxFrames <= 0)
            return;
        failure_.clear();
        plugin_.reset();
        plugin_ = PluginInstance::create(*module_, host_, error_);
        if (!plugin_) {
            fail("instrument did not start", error_);
            return;
        }
        if (const int32_t status = plugin_->initialize(init_.c_str()); status != 1) {
            fail("instrument did not start",
                 "it refused its start \"" + init_ + "\" (status " + std::to_string(status) + ")");
            return;
        }
        block_ = std::min(maxFrames, 4096);
        if (!plugin_->setDSPInfo(sdk::DSPInfo::make(rate, block_), error_) ||
            !plugin_->linkBlocks(store_, error_) ||
            (!lyrics_.empty() && !store_.editText(blocks::kLyricTextBlock, lyrics_, error_)) ||
            !plugin_->start(error_)) {
            fail("instrument did not start", error_);
            return;
        }
        events_.reserve(zelvar::MIDIEventBlock::kCapacity);
        message(0, "instrument ready", module_->info().name);
    }

    void stop() { flush_ = true; }

    void render(const zelvar::MIDIEventBlock* in, zelvar::MIDIEventBlock* out, float** outputs,
                const zelvar::SyncInfo* sync, int frames) {
        if (out)
            out->count = 0;
        sdk::SyncInfo sdkSync;
        static_assert(sizeof sdkSync == sizeof *sync);
        if (sync)
            std::memcpy(static_cast<void*>(&sdkSync), sync, sizeof sdkSync);
        const float level = parameter(kLevelParameter, 1.0f);
        const uint64_t n =
            in ? std::min<uint64_t>(in->count, zelvar::MIDIEventBlock::kCapacity) : 0;
        size_t next = 0;
        for (int done = 0; done < frames;) {
            const int chunk = plugin_ ? std::min(block_, frames - done) : frames - done;
            events_.clear();
            if (flush_ && plugin_) {
                flush_ = false;
                events_.emplace_back(sdk::kController, 123, 0.0f, 0);
            }
            while (next < n && in->events[next].deltaFrames < done + chunk) {
                convert(in->events[next], done);
                ++next;
            }
            const float* voice = nullptr;
            if (plugin_ && plugin_->process(chunk, events_.data(), events_.size(), sdkSync)) {
                voice = plugin_->audioChannel(0);
                if (out)
                    passOut(*out, done);
            }
            for (int c = 0; c < channels_; ++c) {
                if (!outputs || !outputs[c])
                    continue;
                for (int i = 0; i < chunk; ++i)
                    outputs[c][done + i] = voice ? voice[i] * level : 0.0f;
            }
            done += chunk;
        }
    }

    float parameter(int id, float fallback) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = parameters_.find(id);
        return it == parameters_.end() ? fallback : it->second;
    }
    int32_t getParameter(int id, float* value) {
        if (id != kLevelParameter)
            return 1;
        *value = parameter(id, 1.0f);
        return 0;
    }
    void setParameter(int id, float value) {
        std::lock_guard<std::mutex> hold(lock_);
        parameters_[id] = value;
    }
    // The state: one "id=value" line per parameter.
    void saveState(const uint8_t** bytes, int64_t* length) {
        std::lock_guard<std::mutex> hold(lock_);
        std::ostringstream s;
        for (auto& [id, v] : parameters_)
            s << id << '=' << v << '\n';
        state_ = s.str();
        *bytes = reinterpret_cast<const uint8_t*>(state_.data());
        *length = static_cast<int64_t>(state_.size());
    }
    void restoreState(const char* bytes, int length) {
        std::istringstream s(std::string(bytes, static_cast<size_t>(std::max(length, 0))));
        std::string line;
        while (std::getline(s, line)) {
            int id = 0;
            float v = 0;
            char eq = 0;
            std::istringstream l(line);
            if (l >> id >> eq >> v && eq == '=')
                setParameter(id, v);
        }
    }
    int32_t vendor(int id, void* data) {
        if (!data)
            return 1;
        std::lock_guard<std::mutex> hold(lock_);
        // The same call reads and writes: odd ids are set by the host, even ids read.
        if (id % 2)
            std::memcpy(&vendor_[id], data, 8);
        else
            std::memcpy(data, &vendor_[id], 8);
        return 0;
    }

    void registerHost(zelvar::VimoHostOpcodeProc proc, void* data) {
        std::lock_guard<std::mutex> hold(lock_);
        hostProc_ = proc;
        hostData_ = data;
    }
    // A failure from before the host registered its callback reaches it now: a host that
    // configures first would otherwise play silence without a word.
    void reportFailure() {
        if (!failure_.empty())
            message(2, "instrument failed", failure_);
    }
    void message(int severity, const std::string& title, const std::string& content) {
        zelvar::VimoHostOpcodeProc proc;
        void* data;
        {
            std::lock_guard<std::mutex> hold(lock_);
            proc = hostProc_;
            data = hostData_;
        }
        if (proc)
            proc(zelvar::kVimoHostMessage, const_cast<char*>(title.c_str()),
                 const_cast<char*>(content.c_str()), severity, 0, 0, 0, data);
    }

private:
    void fail(const std::string& title, const std::string& why) {
        failure_ = title + ": " + why;
        message(2, title, why);
        plugin_.reset();
    }
    void convert(const zelvar::MIDIEvent& e, int chunkStart) {
        const int offset = std::max(0, e.deltaFrames - chunkStart);
        const uint8_t type = e.status & 0xF0;
        const float value = e.data2 / 127.0f;
        switch (type) {
        case 0x90:
            if (e.data2 > 0) {
                events_.emplace_back(sdk::kNoteOn, e.data1, value, offset);
                break;
            }
            [[fallthrough]];
        case 0x80:
            events_.emplace_back(sdk::kNoteOff, e.data1, 0.0f, offset);
            break;
        case 0xB0:
            events_.emplace_back(sdk::kController, e.data1, value, offset);
            break;
        case 0xC0:
            events_.emplace_back(sdk::kProgramChange, e.data1, 0.0f, offset);
            break;
        case 0xE0:
            events_.emplace_back(sdk::kPitchBend, 0,
                                 static_cast<float>((e.data2 << 7) | e.data1) / 16383.0f, offset);
            break;
        default:
            break;
        }
    }
    // The instrument's own MIDI (notes and controllers of the MIDI range) goes back out.
    void passOut(zelvar::MIDIEventBlock& out, int chunkStart) {
        const sdk::HDMIDIEvents& o = plugin_->output();
        for (uint64_t i = 0; i < o.size() && out.count < zelvar::MIDIEventBlock::kCapacity; ++i) {
            const sdk::HDMIDIEvent& e = o.events[i];
            if (e.number < 0 || e.number > 127)
                continue;
            uint8_t status = 0;
            if (e.status == sdk::kNoteOn)
                status = 0x90;
            else if (e.status == sdk::kNoteOff)
                status = 0x80;
            else if (e.status == sdk::kController)
                status = 0xB0;
            else
                continue;
            zelvar::MIDIEvent m{};
            m.status = status;
            m.data1 = static_cast<uint8_t>(e.number);
            m.data2 = static_cast<uint8_t>(std::clamp(e.value, 0.0f, 1.0f) * 127.0f + 0.5f);
            m.deltaFrames = chunkStart + e.offset;
            out.events[out.count++] = m;
        }
    }

    int channels_;
    std::string init_, lyrics_, error_;
    std::string failure_; // why the instrument does not play, kept for the host
    PluginModule* module_ = nullptr;
    EngineHost host_;
    BlockStore store_;
    std::unique_ptr<PluginInstance> plugin_;
    int block_ = 256;
    bool flush_ = false;
    std::vector<sdk::HDMIDIEvent> events_;
    std::mutex lock_;
    std::map<int, float> parameters_;
    std::map<int, uint64_t> vendor_;
    std::string state_;
    zelvar::VimoHostOpcodeProc hostProc_ = nullptr;
    void* hostData_ = nullptr;
};

zelvar::EngineParameterInfo gLevelInfo = [] {
    zelvar::EngineParameterInfo i{};
    i.kind = 0;
    i.minValue = 0;
    i.maxValue = 1;
    i.defaultValue = 1;
    i.name = "Level";
    return i;
}();

} // namespace

int32_t vimoOpcode(void* target, int32_t opcode, void* p1, void* p2, void* p3, int32_t i1,
                   int32_t i2, int32_t, float f) {
    auto* inst = static_cast<Instance*>(target);
    switch (opcode) {
    case zelvar::kVimoVersion:
        if (!p1)
            return 1;
        std::strcpy(static_cast<char*>(p1), kVersion);
        return 0;
    case zelvar::kVimoCreate: {
        auto* info = static_cast<const zelvar::EngineInitInfo*>(p1);
        if (!info || !p2 || info->channels <= 0 || info->channels > 32)
            return 1;
        *static_cast<void**>(p2) = new Instance(static_cast<int>(info->channels), info->dataDir);
        return 0;
    }
    case zelvar::kVimoDestroyView:
        delete static_cast<ViewHandle*>(target);
        return 0;
    case zelvar::kVimoCreateView:
        if (!p2)
            return 1;
        *static_cast<void**>(p2) = new ViewHandle;
        return 0;
    case zelvar::kVimoViewSize: {
        auto* v = static_cast<ViewHandle*>(target);
        if (!v || !p1 || !p2)
            return 1;
        *static_cast<int32_t*>(p1) = static_cast<int32_t>(v->height);
        *static_cast<int32_t*>(p2) = static_cast<int32_t>(v->width);
        return 0;
    }
    case zelvar::kVimoViewObject:
        if (!target || !p1)
            return 1;
        *static_cast<ViewHandle**>(p1) = static_cast<ViewHandle*>(target);
        return 0;
    case zelvar::kVimoPlaceView:
        return target ? 0 : 1;
    default:
        break;
    }
    if (!inst)
        return 1;
    switch (opcode) {
    case zelvar::kVimoDestroy:
        delete inst;
        return 0;
    case zelvar::kVimoConfigure:
        inst->configure(i1, i2);
        return 0;
    case zelvar::kVimoStop:
        inst->stop();
        return 0;
    case zelvar::kVimoSetOffline:
    case zelvar::kVimoAttachView:
    case zelvar::kVimoDetachView:
        return 0;
    case zelvar::kVimoRender:
        inst->render(static_cast<const zelvar::MIDIEventBlock*>(p1), nullptr,
                     static_cast<float**>(p2), static_cast<const zelvar::SyncInfo*>(p3), i1);
        return 0;
    case zelvar::kVimoRenderEx: {
        auto* r = static_cast<zelvar::EngineRenderInfo*>(p1);
        if (!r)
            return 1;
        inst->render(r->midiIn, r->midiOut, r->outputs, r->sync, r->frames);
        return 0;
    }
    case zelvar::kVimoGetParameter:
        return p1 ? inst->getParameter(i1, static_cast<float*>(p1)) : 1;
    case zelvar::kVimoSetParameter:
        inst->setParameter(i1, f);
        return 0;
    case zelvar::kVimoGetState:
        if (!p1 || !p2)
            return 1;
        inst->saveState(static_cast<const uint8_t**>(p1), static_cast<int64_t*>(p2));
        return 0;
    case zelvar::kVimoSetState:
        if (p1)
            inst->restoreState(static_cast<const char*>(p1), i1);
        return 0;
    case zelvar::kVimoVendorProperty:
        return inst->vendor(i1, p1);
    case zelvar::kVimoRegisterHost:
        inst->registerHost(reinterpret_cast<zelvar::VimoHostOpcodeProc>(p1), p2);
        inst->message(0, "Vimo engine", "host callback registered");
        inst->reportFailure();
        return 0;
    case zelvar::kVimoUnregisterHost:
        inst->registerHost(nullptr, nullptr);
        return 0;
    case zelvar::kVimoParameterInfo:
        if (!p1)
            return 1;
        *static_cast<zelvar::EngineParameterInfo**>(p1) =
            i1 == kLevelParameter ? &gLevelInfo : nullptr;
        return 0;
    default:
        return 1;
    }
}
