/*
 * Keeps the process-wide list of event listeners and hands each event to them on the notifying
 * thread. A mutex guards the list, while delivery works from a copy taken under that mutex.
 */
#include "platform/aukit/au_events.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex gLock;
// Call with gLock held; the returned reference is to the shared list itself.
std::vector<std::pair<AUEventListenerProc, void*>>& listeners() {
    static std::vector<std::pair<AUEventListenerProc, void*>> list;
    return list;
}

} // namespace

OSStatus AUEventListenerNotify(void* /*sendingListener*/, void* /*sendingObject*/,
                               const AudioUnitEvent* event) {
    if (!event)
        return kAudio_ParamError;
    // Listeners are called outside the lock so that one may add or remove listeners.
    std::vector<std::pair<AUEventListenerProc, void*>> copy;
    {
        std::lock_guard<std::mutex> lock(gLock);
        copy = listeners();
    }
    // A listener removed during this loop is still called from the copy, so its userData must
    // outlive the round.
    for (auto& [proc, data] : copy)
        proc(data, event);
    return noErr;
}

bool AUEventListenerAdd(AUEventListenerProc proc, void* userData) {
    std::lock_guard<std::mutex> lock(gLock);
    // The pair is the key: one proc may be added again with different userData.
    for (auto& l : listeners()) {
        if (l.first == proc && l.second == userData)
            return false;
    }
    listeners().emplace_back(proc, userData);
    return true;
}

bool AUEventListenerRemove(AUEventListenerProc proc, void* userData) {
    std::lock_guard<std::mutex> lock(gLock);
    auto& list = listeners();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == proc && it->second == userData) {
            list.erase(it);
            return true;
        }
    }
    return false;
}
