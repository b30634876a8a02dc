// SamplerAU: parameters, properties, saved state and the engine's calls back.
#include "audiounit/sampler_au.h"

#include "audiounit/cocoa_view.h"
#include "base/log_line.h"
#include "base/string_utils.h"
#include "platform/aukit/au_events.h"
#include "platform/cf/property_list.h"

#include <cstdio>
#include <cstring>
#include <sstream>

using zelvar::brassoon::conf;

namespace {

// The name fits the record's 52 bytes, cut at a character boundary and NUL-terminated.
void setName(AudioUnitParameterInfo& info, const std::string& name) {
    // cfNameString receives the whole name; the fixed record receives what fits. The flags are
    // added with |=, so the caller must have cleared info.flags beforehand, as GetParameterInfo
    // does.
    info.cfNameString = name;
    size_t n = std::min(name.size(), sizeof info.name - 1);
    // Steps back while the first byte left out is a UTF-8 continuation byte. In a 60-byte name
    // with a two-byte character at offsets 50 and 51, n starts at 51, name[51] is a continuation,
    // and n drops to 50, so the character is left out whole. A name that fits is not touched.
    while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(info.name, name.data(), n);
    info.name[n] = '\0';
    info.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
}

bool validUTF8(const std::string& s) {
    // Walks the string one character at a time: the lead byte gives the number of continuation
    // bytes and the first bits of the code point. A stray continuation byte or a lead of 0xF8 and
    // above fails. The empty string is valid.
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte would be at i + extra. With 6 bytes in the string, a
        // three-byte character starting at 4 would need offset 6, so it is rejected before the
        // loop reads past the end.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t d = static_cast<uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29
            // = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra. It rejects overlong
        // forms: C0 AF decodes to 0x2F, which is below 0x80 and belongs in one byte. Surrogates
        // and values above 0x10FFFF are refused too.
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string pointerText(const void* p) {
    // hostCallback puts this text in front of its log lines, so that units sharing one log can be
    // told apart.
    std::ostringstream s;
    s << p;
    return s.str();
}

} // namespace

OSStatus SamplerAU::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                     AudioUnitParameterInfo& info) {
    if (scope != kAudioUnitScope_Global || id >= conf.parameterCount)
        return kAudioUnitErr_InvalidParameter;
    // Cleared first because setName and the engine branch below both add their bits with |=.
    info.flags = 0;
    if (haveEngine()) {
        // Remembers whether the latest description came from the engine or was made up here.
        // GetParameter reads it to decide whose value to return.
        mLocalParamInfo = false;
        zelvar::EngineParameterInfo* d = nullptr;
        const int32_t r =
            engine(zelvar::kVimoParameterInfo, &d, nullptr, nullptr, static_cast<int32_t>(id));
        // An error code is logged but does not decide the outcome: d does. If the engine leaves d
        // null, control falls through to the placeholder description at the end.
        if (r != 0)
            zelvar::logError("engine error:" + std::to_string(r));
        if (d) {
            if (d->name && d->name[0])
                setName(info, d->name);
            switch (d->kind) {
            case 0:
                info.unit = kAudioUnitParameterUnit_Generic;
                break;
            case 1:
            case 3:
                info.unit = kAudioUnitParameterUnit_Indexed;
                break;
            case 2:
                info.unit = kAudioUnitParameterUnit_Boolean;
                break;
            default:
                break;
            }
            info.minValue = d->minValue;
            info.maxValue = d->maxValue;
            info.defaultValue = d->defaultValue;
            // Added with |= so that the name flags set by setName survive.
            info.flags |= kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                          kAudioUnitParameterFlag_IsHighResolution;
            return noErr;
        }
    } else {
        mLocalParamInfo = true;
    }
    // The placeholder for a unit without an engine or a parameter the engine does not describe: id
    // 7 becomes "p007" with a range of 0 to 1. The 8-byte buffer holds "p", up to six digits and
    // the NUL.
    char name[8];
    std::snprintf(name, sizeof name, "p%03u", static_cast<unsigned>(id));
    setName(info, name);
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0;
    info.maxValue = 1;
    info.defaultValue = 0;
    return noErr;
}

OSStatus SamplerAU::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID id,
                                             std::vector<std::string>* out) {
    if (id >= conf.parameterCount || !haveEngine())
        return kAudioUnitErr_InvalidProperty;
    zelvar::EngineParameterInfo* d = nullptr;
    const int32_t r =
        engine(zelvar::kVimoParameterInfo, &d, nullptr, nullptr, static_cast<int32_t>(id));
    if (r != 0)
        zelvar::logError("engine error:" + std::to_string(r));
    if (!d || !d->valueNames)
        return kAudioUnitErr_InvalidProperty;
    // A null out asks whether the parameter has value names at all, so the answer is given before
    // the list is built.
    if (!out)
        return noErr;
    std::vector<std::string> pieces;
    // "Off|Low|High" gives three names. Pieces that are not valid UTF-8 are left out, and clear()
    // makes the result replace whatever the caller's list held.
    zelvar::PSimpleStringTokenizer(d->valueNames, "|", pieces);
    out->clear();
    for (std::string& p : pieces) {
        if (validUTF8(p))
            out->push_back(std::move(p));
    }
    return noErr;
}

OSStatus SamplerAU::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue& value) {
    // The base class goes first: it rejects a bad request and leaves its own stored value in
    // place, which is the answer when the engine is not asked.
    const OSStatus s = MusicDeviceBase::GetParameter(id, scope, element, value);
    // The engine is asked unless the last description was the local placeholder and nothing has
    // been rendered since Reset or Initialize; in that case the host gets the base's stored value.
    // An engine error is logged and the call still returns noErr.
    if (s == noErr && haveEngine() && !(mLocalParamInfo && !mRenderedSinceReset)) {
        const int32_t r =
            engine(zelvar::kVimoGetParameter, &value, nullptr, nullptr, static_cast<int32_t>(id));
        if (r != 0)
            zelvar::logError("engine error:" + std::to_string(r));
    }
    return s;
}

OSStatus SamplerAU::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value,
                                 uint32_t bufferOffset) {
    // The base keeps a copy whether or not an engine exists, and Initialize replays that copy once
    // the engine is created. bufferOffset stops here: the engine receives the value at once,
    // without a position in the block.
    const OSStatus s = MusicDeviceBase::SetParameter(id, scope, element, value, bufferOffset);
    if (s == noErr && haveEngine()) {
        const int32_t r = engine(zelvar::kVimoSetParameter, nullptr, nullptr, nullptr,
                                 static_cast<int32_t>(id), 0, 0, value);
        if (r != 0)
            zelvar::logError("engine error:" + std::to_string(r));
    }
    return s;
}

bool SamplerAU::setupPath(std::string& path) const {
    // A path of up to 1,023 bytes passes, which leaves room for the NUL in the 1,024 bytes that
    // GetProperty fills.
    path = mBaseDir + "/VimoSetup.xml";
    // A cut path would name another file.
    return path.size() < kSetupPathSize;
}

OSStatus SamplerAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, uint32_t& size, bool& writable) {
    if (scope == kAudioUnitScope_Global) {
        // The sizes given here are what GetProperty writes into the host's buffer for the same id,
        // so the two switches must change together.
        switch (id) {
        case kAudioUnitProperty_CocoaUI:
            size = sizeof(AudioUnitCocoaViewInfo);
            writable = false;
            return noErr;
        case kAudioUnitProperty_MIDIOutputCallbackInfo:
            size = 8;
            writable = false;
            return conf.midiOutput ? noErr : kAudioUnitErr_InvalidProperty;
        case kAudioUnitProperty_MIDIOutputCallback:
            size = sizeof(AUMIDIOutputCallbackStruct);
            writable = true;
            return noErr;
        case kPropertyEntry:
        case kPropertyInstance:
            size = 8;
            writable = false;
            return noErr;
        case kPropertySetupPath: {
            size = kSetupPathSize;
            writable = false;
            std::string path;
            // The path is built just to learn whether it fits, so that a host is refused here with
            // the same error GetProperty would give.
            return setupPath(path) ? noErr : kAudioUnitErr_InvalidPropertyValue;
        }
        default:
            // Vendor ids start at 65536, above the unit's own 64000 to 64003, so the ranges cannot
            // meet. The id is accepted without asking the engine; reading or writing it without an
            // engine gives kAudioUnitErr_Uninitialized.
            if (id >= kFirstVendorProperty) {
                size = 8;
                writable = true;
                return noErr;
            }
        }
    }
    return MusicDeviceBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus SamplerAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* data) {
    if (scope == kAudioUnitScope_Global) {
        switch (id) {
        case kAudioUnitProperty_CocoaUI:
            return zelvar::brassoon::cocoaViewInfo(*static_cast<AudioUnitCocoaViewInfo*>(data));
        case kAudioUnitProperty_MIDIOutputCallbackInfo:
            // The host gets a pointer to a newly allocated list. The unit keeps no copy of that
            // pointer, so ownership passes to the caller.
            if (!conf.midiOutput)
                return kAudioUnitErr_InvalidProperty;
            *static_cast<std::vector<std::string>**>(data) =
                new std::vector<std::string>{"MIDI Out"};
            return noErr;
        case kPropertyEntry:
            // Copies the pointer itself, not what it points to. It is null when start-up did not
            // find the engine; the instance below is null until Initialize has created it.
            std::memcpy(data, &mEngineEntry, 8);
            return noErr;
        case kPropertyInstance:
            std::memcpy(data, &mEngineInstance, 8);
            return noErr;
        case kPropertySetupPath: {
            std::string path;
            if (!setupPath(path))
                return kAudioUnitErr_InvalidPropertyValue;
            // Zeroing the full size first supplies the terminator and leaves no old bytes of the
            // host's buffer behind the path.
            std::memset(data, 0, kSetupPathSize);
            std::memcpy(data, path.c_str(), path.size());
            return noErr;
        }
        default:
            if (id >= kFirstVendorProperty) {
                if (!haveEngine())
                    return kAudioUnitErr_Uninitialized;
                return engine(zelvar::kVimoVendorProperty, data, nullptr, nullptr,
                              static_cast<int32_t>(id)) == 0
                           ? noErr
                           : kAudioUnitErr_InvalidPropertyValue;
            }
        }
    }
    return MusicDeviceBase::GetProperty(id, scope, element, data);
}

OSStatus SamplerAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* data, uint32_t size) {
    if (scope == kAudioUnitScope_Global) {
        if (id == kAudioUnitProperty_OfflineRender) {
            if (size != sizeof(uint32_t))
                return kAudioUnitErr_InvalidPropertyValue;
            uint32_t v = 0;
            std::memcpy(&v, data, sizeof v);
            // Kept in the unit even without an engine, because Initialize and ChangeStreamFormat
            // send it again after they configure the engine.
            mOffline = v != 0;
            if (haveEngine()) {
                // The engine is stopped before its offline mode changes, so the switch does not
                // fall in the middle of sounding notes.
                engine(zelvar::kVimoStop);
                engine(zelvar::kVimoSetOffline, nullptr, nullptr, nullptr, mOffline ? 1 : 0);
            }
            // The base is told as well, but its result is not used: the mode has already been
            // taken over, so the host gets noErr.
            MusicDeviceBase::SetProperty(id, scope, element, data, sizeof(uint32_t));
            return noErr;
        }
        if (id == kAudioUnitProperty_MIDIOutputCallback) {
            // Half a record would leave half of the previous callback in place.
            if (size != sizeof(AUMIDIOutputCallbackStruct))
                return kAudioUnitErr_InvalidPropertyValue;
            std::memcpy(&mMidiOutCallback, data, sizeof mMidiOutCallback);
            return noErr;
        }
        if (id >= kFirstVendorProperty) {
            if (!haveEngine())
                return kAudioUnitErr_Uninitialized;
            // The engine reads 8 bytes whatever the host gave.
            if (size != 8)
                return kAudioUnitErr_InvalidPropertyValue;
            const int32_t r = engine(zelvar::kVimoVendorProperty, const_cast<void*>(data), nullptr,
                                     nullptr, static_cast<int32_t>(id));
            if (r != 0) {
                zelvar::logError("set vendor specific engine error:" + std::to_string(r));
                return kAudioUnitErr_InvalidPropertyValue;
            }
            return noErr;
        }
    }
    return MusicDeviceBase::SetProperty(id, scope, element, data, size);
}

OSStatus SamplerAU::SaveState(zelvar::cf::PlistValue& state) {
    const OSStatus s = MusicDeviceBase::SaveState(state);
    if (s == noErr && haveEngine()) {
        // The engine hands out a pointer and a length, and the bytes are copied into the property
        // list here. If it fails or returns nothing, the state is saved without "VimoData" and the
        // call still succeeds.
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        if (engine(zelvar::kVimoGetState, &bytes, &length) == 0 && length > 0 && bytes)
            state.set("VimoData",
                      zelvar::cf::PlistValue::data(std::string(reinterpret_cast<const char*>(bytes),
                                                               static_cast<size_t>(length))));
    }
    return s;
}

OSStatus SamplerAU::RestoreState(const zelvar::cf::PlistValue& state) {
    // The base restores its part first, and if it refuses the state the engine is left as it was.
    const OSStatus s = MusicDeviceBase::RestoreState(state);
    if (s != noErr)
        return s;
    const zelvar::cf::PlistValue* data = state.find("VimoData");
    // The entry may be missing, since SaveState leaves it out without an engine. The length
    // crosses to the engine as an int32_t, so larger data is skipped instead of being given a
    // wrong length.
    if (data && data->kind() == zelvar::cf::PlistValue::Kind::Data && haveEngine() &&
        data->text().size() <= INT32_MAX) {
        engine(zelvar::kVimoSetState, const_cast<char*>(data->text().data()), nullptr, nullptr,
               static_cast<int32_t>(data->text().size()));
    }
    return s;
}

void SamplerAU::postParameterEvent(uint32_t type, AudioUnitParameterID id) {
    // e{} zeroes the fields not set here. The event says which parameter is meant but carries no
    // value, so a listener has to read it back, which leads to GetParameter. The two null
    // arguments name no sending listener, so none is left out.
    AudioUnitEvent e{};
    e.mEventType = static_cast<AudioUnitEventType>(type);
    e.mUnit = GetComponentInstance();
    e.mId = id;
    e.mScope = kAudioUnitScope_Global;
    e.mElement = 0;
    AUEventListenerNotify(nullptr, nullptr, &e);
}

int32_t SamplerAU::hostCallback(int32_t opcode, void* p1, void* p2, int32_t i1, int32_t i2, int32_t,
                                float) {
    const std::string self = pointerText(this);
    // Titles and contents may arrive as null; they are logged as empty text, because building a
    // std::string from a null pointer is undefined.
    auto text = [](void* p) {
        return p ? std::string(static_cast<const char*>(p)) : std::string();
    };
    switch (opcode) {
    case zelvar::kVimoHostMessage: {
        static const char* const kSeverity[] = {
            "VIMO INFO: Title:", "VIMO WARNING: Title:", "VIMO ERROR: Title:"};
        // i1 picks the severity text, so it is range-checked before it is used as an index.
        // Another value logs nothing and is still answered with 0.
        if (i1 >= 0 && i1 <= 2)
            zelvar::logInfo(self + " " + kSeverity[i1] + text(p1) + " Content:" + text(p2));
        return 0;
    }
    case zelvar::kVimoHostProgressOpen:
        zelvar::logInfo(self + " VIMO ProgressDialog: OPEN: Title:" + text(p1) +
                        " elements:" + std::to_string(i1));
        return 0;
    case zelvar::kVimoHostProgressClose:
        zelvar::logInfo(self + " VIMO ProgressDialog: CLOSE!");
        return 0;
    case zelvar::kVimoHostSlotChanged:
        zelvar::logInfo(self + " VIMO Slot:" + std::to_string(i1) +
                        " was changed, need to update display");
        if (haveEngine()) {
            // A changed slot can alter many parameters at once, so a value change is posted for
            // each one the engine describes. This calls the engine from inside its own callback,
            // so it must be able to answer kVimoParameterInfo at that moment.
            for (AudioUnitParameterID id = 0; id < conf.parameterCount; ++id) {
                zelvar::EngineParameterInfo* d = nullptr;
                engine(zelvar::kVimoParameterInfo, &d, nullptr, nullptr, static_cast<int32_t>(id));
                if (d)
                    postParameterEvent(kAudioUnitEvent_ParameterValueChange, id);
            }
        }
        {
            // The parameter list itself may differ as well, for example in names or ranges. The
            // change is announced both as an event and through PropertyChanged, which serve
            // different kinds of listener.
            AudioUnitEvent e{};
            e.mEventType = kAudioUnitEvent_PropertyChange;
            e.mUnit = GetComponentInstance();
            e.mId = kAudioUnitProperty_ParameterList;
            e.mScope = kAudioUnitScope_Global;
            AUEventListenerNotify(nullptr, nullptr, &e);
        }
        PropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
        return 0;
    case zelvar::kVimoHostParameterEdited:
        if (i1 == 0 && i2 >= 0) {
            const auto id = static_cast<AudioUnitParameterID>(i2);
            // Begin, change and end are posted together, so a host recording automation sees one
            // finished gesture for the edit and is not left with an open one.
            postParameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, id);
            postParameterEvent(kAudioUnitEvent_ParameterValueChange, id);
            postParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, id);
        }
        return 0;
    // These two are accepted without any action. They need their own cases because the default
    // would log them as unknown and answer 2.
    case zelvar::kVimoHostAccepted1002:
    case zelvar::kVimoHostAccepted2004:
        return 0;
    default:
        zelvar::logInfo(self + " QDN_HostOpcode unknown id:" + std::to_string(opcode));
        return 2;
    }
}
