// The dispatch, process and render entries. Each opcode belongs to plugin kinds; an opcode sent
// to a plugin of another kind does nothing, so no call ever reaches an operation the plugin's
// class does not have.
#include "sdk/plugin.h"
#include "sdk/source_plugin.h"

namespace zelvar::VIMOPluginSDK {

namespace {

Plugin* pluginOf(PluginStruct* ps) {
    return ps ? ps->plugin : nullptr;
}

// An instrument is also accepted as an effect. The cast is unchecked, so kind() must match the
// object's real class.
EffectPlugin* asEffect(Plugin* p) {
    return p && (p->kind() == kEffectPlugin || p->kind() == kInstrumentPlugin)
               ? static_cast<EffectPlugin*>(p)
               : nullptr;
}

InstrumentPlugin* asInstrument(Plugin* p) {
    return p && p->kind() == kInstrumentPlugin ? static_cast<InstrumentPlugin*>(p) : nullptr;
}

SourcePlugin* asSource(Plugin* p) {
    return p && p->kind() == kSourcePlugin ? static_cast<SourcePlugin*>(p) : nullptr;
}

// A null destination drops the result, so callers may pass null for an answer they do not want.
void put(int32_t* where, int32_t v) {
    if (where)
        *where = v;
}

void put(void* where, int32_t v) {
    put(static_cast<int32_t*>(where), v);
}

// Opcodes whose data is a record the operation works on: without one there is nothing to do,
// and no plugin has to guard against a null record itself.
bool needsRecord(PluginOpcodes1 opcode) {
    // kOpInitEx is not listed because its case tests the record itself. Opcodes left out here can
    // reach the plugin with null data.
    switch (opcode) {
    case kOpSetDSPInfo:
    case kOpGetDefaults:
    case kOpStartSession:
    case kOpEndSession:
    case kOpSetCustomDataLink:
    case kOpSetInstrumentSlotSetting:
        return true;
    default:
        return false;
    }
}

} // namespace

// Works in two stages. The first switch handles opcodes for every kind, for sources and for
// instruments alone, and returns from each; what is left goes on to the effect operations. The
// roles of data and value change with the opcode: either can be input, output or a string, so each
// case casts them its own way.
void plugin_dispatch1(PluginStruct* ps, PluginOpcodes1 opcode, void* data, int32_t* value) {
    Plugin* p = pluginOf(ps);
    if (p == nullptr || (data == nullptr && needsRecord(opcode)))
        return;
    EffectPlugin* effect = asEffect(p);
    switch (opcode) {
    // Both arguments are read as strings here, value included, and the result of initEx is
    // dropped; kOpInitEx hands it back in its record.
    case kOpInit:
        p->initEx(static_cast<const char*>(data), reinterpret_cast<const char*>(value));
        return;
    case kOpIdle:
        p->idle();
        return;
    case kOpInitEx:
        if (auto* r = static_cast<InitExRecord*>(data)) {
            r->result = static_cast<uint32_t>(p->initEx(r->init, r->extra));
        }
        return;
    case kOpStartSession:
        // For this opcode value carries a string, not a number.
        if (SourcePlugin* s = asSource(p)) {
            s->startSession(static_cast<RenderingSession*>(data),
                            reinterpret_cast<const char*>(value));
        }
        return;
    case kOpEndSession:
        if (SourcePlugin* s = asSource(p))
            s->endSession(static_cast<RenderingSession*>(data));
        return;
    case kOpSetInstrumentSlotSetting:
        if (InstrumentPlugin* i = asInstrument(p)) {
            i->setInstrumentSlotSetting(static_cast<const InstrumentSlotSetting*>(data));
        }
        return;
    default:
        break;
    }
    // Source plugins stop here, so the cases below can use effect without testing it.
    if (effect == nullptr)
        return;
    switch (opcode) {
    case kOpSetDSPInfo:
        effect->setDSPInfo(static_cast<const DSPInfo*>(data));
        break;
    case kOpGetNumAudioIns:
        put(value, effect->getNumAudioIns());
        break;
    case kOpGetNumAudioOuts:
        put(value, effect->getNumAudioOuts());
        break;
    case kOpGetNumMIDIIns:
        put(value, effect->getNumMIDIIns());
        break;
    case kOpGetNumMIDIOuts:
        put(value, effect->getNumMIDIOuts());
        break;
    // Runs opposite to the count queries above: value holds the question and data receives 1 or 0.
    // With a null value nothing is asked and data stays unwritten.
    case kOpCapableOf:
        if (value)
            put(data, effect->capableOf(static_cast<uint32_t>(*value)) ? 1 : 0);
        break;
    case kOpStart:
        effect->start();
        break;
    case kOpStop:
        effect->stop();
        break;
    case kOpGetDefaults:
        effect->getDefaults(static_cast<HDMIDIEvents*>(data));
        break;
    // The record travels in value and the answer goes to data. A null record is passed on, so the
    // plugin has to expect one.
    case kOpGetParameterDetails:
        put(data, effect->getParameterDetails(reinterpret_cast<ParameterDetails*>(value)) ? 1 : 0);
        break;
    case kOpSetIOConfig:
        effect->setIOConfig(static_cast<ChannelInfo*>(data), value);
        break;
    // Both pointers go through unchecked, so an implementation must allow for null in either.
    case kOpGetLatency:
        effect->getLatency(static_cast<LatencyInfo*>(data), value);
        break;
    case kOpSetCustomDataLink:
        effect->setCustomDataLink(static_cast<const CustomDataLink*>(data));
        break;
    default: // 13, 14, 16 and anything above 21
        break;
    }
}

// Instruments are processed here too, through their effect side. For a source or a null plugin the
// call returns with the audio and the output events untouched.
void plugin_process(PluginStruct* ps, float** audio, int32_t frames, const HDMIDIEvents* in,
                    HDMIDIEvents* out, const SyncInfo* sync) {
    if (EffectPlugin* effect = asEffect(pluginOf(ps)))
        effect->process(audio, frames, in, out, sync);
}

// Returns 0 both when the plugin is not a source and when its render reports false, so the caller
// cannot tell the two apart.
int32_t plugin_render(PluginStruct* ps, RenderingSession* session, int32_t frames) {
    SourcePlugin* s = asSource(pluginOf(ps));
    return s ? (s->render(session, frames) ? 1 : 0) : 0;
}

} // namespace zelvar::VIMOPluginSDK
