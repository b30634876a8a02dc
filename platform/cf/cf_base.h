// Reference-counted objects of the CoreFoundation subset: every object starts with one
// reference owned by its creator and dies when the last one is released.
#pragma once

#include <atomic>
#include <cstdint>

namespace zelvar::cf {

enum TypeID : unsigned long {
    kStringTypeID = 1,
    kURLTypeID = 2,
    kNumberTypeID = 3,
    kBundleTypeID = 4,
};

class Object {
public:
    explicit Object(TypeID type) : type_(type) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    TypeID type() const { return type_; }
    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference.
    bool release() const { return refs_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    long count() const { return refs_.load(std::memory_order_relaxed); }

private:
    TypeID type_;
    mutable std::atomic<long> refs_{1};
};

} // namespace zelvar::cf

using CFTypeRef = const zelvar::cf::Object*;
using CFIndex = long;
using CFTypeID = unsigned long;

// Adds a reference; returns its argument.
CFTypeRef CFRetain(CFTypeRef object);
// Drops a reference, destroying the object with the last one. Null is ignored.
void CFRelease(CFTypeRef object);
// 0 for null.
CFTypeID CFGetTypeID(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
