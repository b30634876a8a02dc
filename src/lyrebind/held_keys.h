// The keys held down, in press order, in fixed storage: the audio thread never allocates for
// them. When all 128 places are taken the oldest key gives way to the new one.
#pragma once

#include <cstdint>

namespace acme {

class HeldKeys {
public:
    static constexpr int kCapacity = 128;

    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    int32_t back() const { return keys_[count_ - 1]; }
    void clear() { count_ = 0; }

    void push(int32_t key) {
        if (count_ == kCapacity) {
            for (int i = 1; i < count_; ++i)
                keys_[i - 1] = keys_[i];
            --count_;
        }
        keys_[count_++] = key;
    }

    // Removes every occurrence of the key.
    void remove(int32_t key) {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            if (keys_[i] != key)
                keys_[kept++] = keys_[i];
        }
        count_ = kept;
    }

private:
    int32_t keys_[kCapacity] = {};
    int count_ = 0;
};

} // namespace acme
