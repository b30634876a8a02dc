// Parameter and property change notices, the platform's event-listener service. It is one
// shared library, so the host and every unit it loads meet in the same process-wide list.
#pragma once

#include "platform/aukit/au_types.h"

enum AudioUnitEventType : uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    AudioUnit mUnit;
    uint32_t mId; // parameter or property id
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

using AUEventListenerProc = void (*)(void* userData, const AudioUnitEvent* event);

extern "C" {
// Passes the event to every listener, in the order they were added. The sending listener
// and object are accepted for the platform's form; nothing filters on them.
__attribute__((visibility("default"))) OSStatus
AUEventListenerNotify(void* sendingListener, void* sendingObject, const AudioUnitEvent* event);
// Adds a listener (false when it is already there) and removes it again.
__attribute__((visibility("default"))) bool AUEventListenerAdd(AUEventListenerProc proc,
                                                               void* userData);
__attribute__((visibility("default"))) bool AUEventListenerRemove(AUEventListenerProc proc,
                                                                  void* userData);
}
