// The engine's custom-data blocks (one per type, shared by every instance that lists the type,
// kept after instances are gone) and the editor's side of their protocol.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/custom_data.h"

namespace zelvar::engine {

class BlockStore {
public:
    // The block of a known type, created zero-filled with its type word and the fresh byte set on
    // first use; null for an unknown type.
    void* block(int32_t type);
    bool has(int32_t type) const { return blocks_.count(type) != 0; }

    Vimo::effect_plugin::LyrebindTData* text(int32_t type); // 36979 or 36980
    Vimo::effect_plugin::LyrebindPData* table();            // 36981

    // Editor side. The text is written whole with its NUL, then the edited bit is posted.
    bool editText(int32_t type, std::string_view text, std::string& error);
    // Requests a jump to a line (bit 1), or to a line that also becomes the start line (bit 2).
    bool requestLine(int32_t type, int line, bool makeStartLine, std::string& error);
    // True once after a plugin has published rewritten texts (the editor then reloads them).
    bool takeReload(int32_t type);

private:
    struct alignas(16) Block {
        uint8_t bytes[Vimo::effect_plugin::CUSTOM_DATA_SIZE];
    };
    std::map<int32_t, std::unique_ptr<Block>> blocks_;
};

} // namespace zelvar::engine
