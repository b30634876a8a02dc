/*
 * Drives one plugin through the record of entry points its module returns. The record is checked
 * at creation, and every later call goes through its dispatch, process or render entry. Effect
 * kinds take DSP info and block links, then start, process and stop; source plugins start a
 * session, render into it and end it, and each side refuses the other's calls. start() sizes the
 * audio buffers from the DSP info, which is therefore fixed until stop().
 */
#include "platform/engine/plugin_instance.h"

#include <algorithm>

namespace zelvar::engine {

using namespace VIMOPluginSDK;

namespace {

constexpr int32_t kMaxAudioPorts = 64;

} // namespace

std::unique_ptr<PluginInstance> PluginInstance::create(const PluginModule& module, EngineHost& host,
                                                       std::string& error) {
    const ModuleInfo& info = module.info();
    PluginStruct* ps = module.newInstanceEntry()(info.id.c_str(), host.host());
    const std::string what = "module " + module.path() + " ";
    if (ps == nullptr) {
        error = what + "refused to create plugin " + info.id;
        return nullptr;
    }
    // The record exists from here on, so each refusal hands it back to the module that created it.
    auto refuse = [&](const std::string& why) {
        error = what + why;
        module.deleteInstanceEntry()(ps);
        return nullptr;
    };
    // Checked before the other fields, since their layout can be relied on only when both sides
    // use the same SDK version.
    if (ps->version != kSDKVersion) {
        return refuse("created an instance of SDK version " + std::to_string(ps->version));
    }
    if (ps->plugin == nullptr)
        return refuse("created an instance without a plugin object");
    if (ps->dispatch == nullptr)
        return refuse("created an instance without a dispatch entry");
    if (info.kind == kSourcePlugin && ps->render == nullptr) {
        return refuse("created a source plugin without a render entry");
    }
    if (info.kind != kSourcePlugin && ps->process == nullptr) {
        return refuse("created an instance without a process entry");
    }
    // Only source plugins render; a render entry elsewhere means the record is not of the kind
    // the info record names.
    if (info.kind != kSourcePlugin && ps->render != nullptr) {
        return refuse("created an " + std::string(pluginKindName(info.kind)) +
                      " plugin with a render entry");
    }
    return std::unique_ptr<PluginInstance>(new PluginInstance(module, ps));
}

// Takes over ps. The event lists and the sort index get their full capacity here, so process()
// need not allocate them.
PluginInstance::PluginInstance(const PluginModule& module, PluginStruct* ps)
    : module_(module), ps_(ps), in_(new HDMIDIEvents()), out_(new HDMIDIEvents()),
      staged_(new HDMIDIEvents()), order_(HDMIDIEvents::kCapacity) {}

PluginInstance::~PluginInstance() {
    // Must come before the deletion, as stop() still dispatches through ps_.
    if (started_)
        stop();
    module_.deleteInstanceEntry()(ps_);
}

void PluginInstance::dispatch(PluginOpcodes1 opcode, void* data, int32_t* value) {
    ps_->dispatch(ps_, opcode, data, value);
}

int32_t PluginInstance::initialize(const char* init, const char* extra) {
    InitExRecord r;
    r.init = init;
    r.extra = extra;
    dispatch(kOpInitEx, &r, nullptr);
    // The answer comes back in the record, not through the value pointer.
    return static_cast<int32_t>(r.result);
}

int32_t PluginInstance::query(PluginOpcodes1 opcode) {
    // A plugin that leaves the value alone counts as having answered 0.
    int32_t v = 0;
    dispatch(opcode, nullptr, &v);
    return v;
}

bool PluginInstance::setDSPInfo(const DSPInfo& info, std::string& error) {
    if (!isEffectKind()) {
        error = "a source plugin takes no DSP info";
        return false;
    }
    // Written as a negation so that a NaN sample rate is refused too.
    if (!(info.sampleRate > 0) || info.blockSize <= 0 || info.blockSize > kMaxBlockFrames) {
        error = "DSP info needs a positive sample rate and a block size of 1 to " +
                std::to_string(kMaxBlockFrames);
        return false;
    }
    if (started_) {
        error = "DSP info cannot change while the plugin runs";
        return false;
    }
    dsp_ = info;
    // Passes the stored copy, so the pointer the plugin receives does not depend on the caller's
    // info staying alive.
    dispatch(kOpSetDSPInfo, &dsp_, nullptr);
    return true;
}

bool PluginInstance::linkBlocks(BlockStore& store, std::string& error) {
    if (!isEffectKind()) {
        error = "a source plugin links no blocks";
        return false;
    }
    for (int32_t type : module_.info().blockTypes) {
        // The link lives only for this dispatch, so a plugin has to take what it needs from it
        // during the call.
        CustomDataLink link;
        link.setBlock(store.block(type));
        dispatch(kOpSetCustomDataLink, &link, nullptr);
    }
    return true;
}

bool PluginInstance::start(std::string& error) {
    if (!isEffectKind()) {
        error = "a source plugin is not started";
        return false;
    }
    if (started_)
        return true;
    const int32_t ins = query(kOpGetNumAudioIns);
    const int32_t outs = query(kOpGetNumAudioOuts);
    // Checked before the counts are used to size memory.
    if (ins < 0 || outs < 0 || ins > kMaxAudioPorts || outs > kMaxAudioPorts) {
        error = "plugin reports " + std::to_string(ins) + " audio inputs and " +
                std::to_string(outs) + " outputs, at most " + std::to_string(kMaxAudioPorts) +
                " each";
        return false;
    }
    // Inputs and outputs share one set of channels, so the larger count decides. With 2 inputs, 1
    // output and blocks of 512 frames, audio_ holds 1024 floats and channel 1 begins at 512.
    const int channels = std::max(ins, outs);
    const size_t frames = static_cast<size_t>(dsp_.blockSize);
    audio_.assign(frames * static_cast<size_t>(channels), 0.0f);
    channels_.assign(static_cast<size_t>(channels), nullptr);
    for (int c = 0; c < channels; ++c)
        channels_[c] = audio_.data() + frames * static_cast<size_t>(c);
    dispatch(kOpStart, nullptr, nullptr);
    started_ = true;
    return true;
}

bool PluginInstance::process(int frames, const HDMIDIEvent* events, size_t count,
                             const SyncInfo& sync) {
    if (!started_ || frames <= 0 || frames > dsp_.blockSize || (events == nullptr && count > 0))
        return false;
    // Events of one offset keep their given order: sort positions by (offset, position).
    HDMIDIEvents& staged = *staged_;
    staged.count = 0;
    bool sorted = true;
    for (size_t i = 0; i < count; ++i) {
        HDMIDIEvent e = events[i];
        // Offsets outside the block move to its nearest edge: in a block of 64 frames, 100 becomes
        // 63 and -5 becomes 0.
        e.offset = std::clamp(e.offset, 0, frames - 1);
        if (!staged.push(e)) {
            // This event and all after it are counted as dropped, but the block is still processed
            // with those staged so far.
            dropped_ += count - i;
            break;
        }
        if (i > 0 && staged.events[i - 1].offset > e.offset)
            sorted = false;
    }
    HDMIDIEvents& in = *in_;
    in.count = staged.count;
    if (sorted) {
        std::copy_n(staged.events, staged.count, in.events);
    } else {
        for (uint16_t i = 0; i < staged.count; ++i)
            order_[i] = i;
        // Sorting 16-bit positions avoids moving whole events about, and the position as tie-break
        // gives a stable order without the buffer std::stable_sort may allocate. Offsets 5, 0, 5
        // give the order 1, 0, 2.
        std::sort(order_.begin(), order_.begin() + static_cast<ptrdiff_t>(staged.count),
                  [&](uint16_t a, uint16_t b) {
                      const int32_t oa = staged.events[a].offset, ob = staged.events[b].offset;
                      return oa != ob ? oa < ob : a < b;
                  });
        for (uint64_t i = 0; i < staged.count; ++i)
            in.events[i] = staged.events[order_[i]];
    }
    // Cleared for each block, so events from the previous one are not reported again.
    out_->count = 0;
    // A plugin without audio ports still gets a valid (empty) channel array, never a null one.
    ps_->process(ps_, channels_.empty() ? noChannels_ : channels_.data(), frames, in_.get(),
                 out_.get(), &sync);
    // The plugin writes this count itself; the cap keeps readers of the list within its array.
    if (out_->count > HDMIDIEvents::kCapacity)
        out_->count = HDMIDIEvents::kCapacity;
    return true;
}

void PluginInstance::stop() {
    if (!started_)
        return;
    dispatch(kOpStop, nullptr, nullptr);
    started_ = false;
}

bool PluginInstance::startSession(SessionBuffer& voice, const char* text, std::string& error) {
    if (isEffectKind()) {
        error = "only a source plugin renders voices";
        return false;
    }
    voice.prepareBlock();
    // The text travels in the slot that other opcodes use for an integer answer, hence the casts.
    dispatch(kOpStartSession, voice.session(), reinterpret_cast<int32_t*>(const_cast<char*>(text)));
    return true;
}

bool PluginInstance::render(SessionBuffer& voice, int frames, std::string& error, int offset) {
    if (isEffectKind()) {
        error = "only a source plugin renders voices";
        return false;
    }
    // Compares with the room left rather than adding offset and frames, which could overflow. In a
    // voice of 512 frames at offset 384, 128 frames fit and 129 are refused.
    if (offset < 0 || frames < 0 || frames > voice.maxFrames() - offset) {
        error = "block of " + std::to_string(frames) + " frames at " + std::to_string(offset) +
                " exceeds the voice's " + std::to_string(voice.maxFrames());
        return false;
    }
    voice.prepareBlock(offset);
    // The render entry reports failure by returning 0.
    if (ps_->render(ps_, voice.session(), frames) == 0) {
        error = "plugin failed to render";
        return false;
    }
    return true;
}

bool PluginInstance::endSession(SessionBuffer& voice, std::string& error) {
    if (isEffectKind()) {
        error = "only a source plugin renders voices";
        return false;
    }
    dispatch(kOpEndSession, voice.session(), nullptr);
    return true;
}

} // namespace zelvar::engine
