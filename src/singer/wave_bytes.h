#pragma once
// A voice's wave data: either bytes of its own (a voice being compiled or built) or a read-only
// view into the loaded voice file's mapping, which it keeps alive. Loading then costs no copy of
// the file's largest chunk. Reading never allocates; the first write to a view (non-const data,
// resize, insert...) copies it into bytes of its own first.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace acme {

class WaveBytes {
public:
    using value_type = unsigned char;
    using size_type = size_t;
    using iterator = const unsigned char*;
    using const_iterator = const unsigned char*;

    WaveBytes() = default;
    WaveBytes(const WaveBytes&) = default;
    WaveBytes& operator=(const WaveBytes&) = default;
    // A moved-from view is left empty, never pointing into a mapping it no longer keeps.
    WaveBytes(WaveBytes&& other) noexcept
        : own_(std::move(other.own_)), view_(std::exchange(other.view_, nullptr)),
          viewSize_(std::exchange(other.viewSize_, 0)), keeper_(std::move(other.keeper_)) {}
    WaveBytes& operator=(WaveBytes&& other) noexcept {
        own_ = std::move(other.own_);
        view_ = std::exchange(other.view_, nullptr);
        viewSize_ = std::exchange(other.viewSize_, 0);
        keeper_ = std::move(other.keeper_);
        return *this;
    }

    // Views size bytes at data, kept valid for as long as keeper (or a copy of it) lives.
    void view(const unsigned char* data, size_t size, std::shared_ptr<const void> keeper) {
        own_.clear();
        own_.shrink_to_fit();
        view_ = data;
        viewSize_ = size;
        keeper_ = std::move(keeper);
    }
    // True while the bytes are a view into a mapped file.
    bool isView() const { return view_ != nullptr; }

    const unsigned char* data() const { return view_ != nullptr ? view_ : own_.data(); }
    unsigned char* data() { return mutableBytes().data(); }
    size_t size() const { return view_ != nullptr ? viewSize_ : own_.size(); }
    bool empty() const { return size() == 0; }
    const unsigned char* begin() const { return data(); }
    const unsigned char* end() const { return data() + size(); }

    void clear() {
        dropView();
        own_.clear();
    }
    void reserve(size_t n) { mutableBytes().reserve(n); }
    void resize(size_t n) { mutableBytes().resize(n); }
    void resize(size_t n, unsigned char value) { mutableBytes().resize(n, value); }
    void push_back(unsigned char value) { mutableBytes().push_back(value); }
    template <class It> void assign(It first, It last) {
        dropView();
        own_.assign(first, last);
    }
    template <class It> void insert(const unsigned char* at, It first, It last) {
        const size_t offset = static_cast<size_t>(at - std::as_const(*this).data());
        std::vector<unsigned char>& bytes = mutableBytes();
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), first, last);
    }

    std::vector<unsigned char> toVector() const { return {begin(), end()}; }

    friend bool operator==(const WaveBytes& a, const WaveBytes& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void dropView() {
        view_ = nullptr;
        viewSize_ = 0;
        keeper_.reset();
    }
    std::vector<unsigned char>& mutableBytes() {
        if (view_ != nullptr) {
            std::vector<unsigned char> copy(view_, view_ + viewSize_);
            dropView();
            own_ = std::move(copy);
        }
        return own_;
    }

    std::vector<unsigned char> own_;
    const unsigned char* view_ = nullptr;
    size_t viewSize_ = 0;
    std::shared_ptr<const void> keeper_;
};

} // namespace acme
