/*
 * Keeps one fixed-size block of shared memory per known type and lets the editor change it and
 * signal the change. Blocks appear on first access through block(), and text() and table() are
 * typed views of the same bytes. The editor's calls validate first, write the data next and post a
 * request bit last; takeReload reads the signal coming the other way. Nothing here locks, so calls
 * on one store must not overlap.
 */
#include "platform/engine/block_store.h"

#include <cstring>

namespace zelvar::engine {

using namespace Vimo::effect_plugin;

namespace {

bool isTextType(int32_t type) {
    return type == kLyricTextBlock || type == kPhoneticTextBlock;
}

} // namespace

void* BlockStore::block(int32_t type) {
    if (!isTextType(type) && type != kPhonemeTableBlock)
        return nullptr;
    auto it = blocks_.find(type);
    if (it == blocks_.end()) {
        auto b = std::make_unique<Block>();
        // Zeroed before the header is written, since the reverse order would wipe the type and the
        // fresh mark.
        std::memset(b->bytes, 0, sizeof b->bytes);
        auto* header = reinterpret_cast<CustomDataHeader*>(b->bytes);
        header->type = type;
        header->fresh = 1;
        it = blocks_.emplace(type, std::move(b)).first;
    }
    return it->second->bytes;
}

LyrebindTData* BlockStore::text(int32_t type) {
    return isTextType(type) ? static_cast<LyrebindTData*>(block(type)) : nullptr;
}

LyrebindPData* BlockStore::table() {
    return static_cast<LyrebindPData*>(block(kPhonemeTableBlock));
}

bool BlockStore::editText(int32_t type, std::string_view s, std::string& error) {
    LyrebindTData* t = text(type);
    if (t == nullptr) {
        error = "block type " + std::to_string(type) + " holds no text";
        return false;
    }
    // The text is stored NUL-terminated, so an embedded NUL would cut it short for whoever reads
    // it.
    if (s.find('\0') != std::string_view::npos) {
        error = "text contains a NUL byte";
        return false;
    }
    if (!t->setText(s)) {
        error = "text of " + std::to_string(s.size()) + " bytes does not fit in a block (at most " +
                std::to_string(LyrebindTData::kTextSize - 1) + ")";
        return false;
    }
    // Posted only after setText has succeeded, so a refused text leaves no request behind.
    t->postRequest(kRequestTextEdited);
    return true;
}

bool BlockStore::requestLine(int32_t type, int line, bool makeStartLine, std::string& error) {
    LyrebindTData* t = text(type);
    if (t == nullptr) {
        error = "block type " + std::to_string(type) + " holds no text";
        return false;
    }
    if (line < 0 || line >= LyrebindPData::kMaxLines) {
        error = "line " + std::to_string(line) + " is outside 0 to 127";
        return false;
    }
    // The bounds check above has to precede this narrowing, or a line such as 256 would become 0.
    // The line is stored before the bit that announces it.
    t->requestedLine = static_cast<uint8_t>(line);
    t->postRequest(makeStartLine ? kRequestGotoStartLine : kRequestGotoLine);
    return true;
}

bool BlockStore::takeReload(int32_t type) {
    // text() would create a missing block; testing has() first keeps a mere query from adding one.
    LyrebindTData* t = has(type) ? text(type) : nullptr;
    return t != nullptr && t->takeReload();
}

} // namespace zelvar::engine
