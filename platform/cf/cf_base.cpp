/*
 * Reference counting for the library's objects through plain functions that accept null.
 */
#include "platform/cf/cf_base.h"

CFTypeRef CFRetain(CFTypeRef object) {
    if (object)
        object->retain();
    return object;
}

void CFRelease(CFTypeRef object) {
    // Only the caller that takes the count from 1 to 0 gets true, so one thread alone deletes.
    if (object && object->release())
        delete object;
}

CFTypeID CFGetTypeID(CFTypeRef object) {
    return object ? static_cast<CFTypeID>(object->type()) : 0;
}

CFIndex CFGetRetainCount(CFTypeRef object) {
    return object ? object->count() : 0;
}
