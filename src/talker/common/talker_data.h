#pragma once

#include <string>
#include <vector>

namespace zelvar {
struct phoneme_t;
}

namespace acme {

// The converted text of one line; the plugin holds 128 of them.
class TalkerData {
public:
    TalkerData() = default;
    TalkerData(const TalkerData&) = delete;
    TalkerData& operator=(const TalkerData&) = delete;
    virtual ~TalkerData() = default;

    // Converts the line's text for speaking (MacinTalk and Atari ST voices).
    virtual void convert(const std::string& text) = 0;

    // The MIDI talker's conversion: the line's syllables from the pronunciation reader, `count`
    // of them. The plugin always passes 0 as the unnamed integer. The base does nothing.
    virtual void convertEx(const std::string& text,
                           std::vector<std::vector<zelvar::phoneme_t>>& syllables, int, int count) {
        (void)text;
        (void)syllables;
        (void)count;
    }

    // Characters the highlight of this line covers; 0 means nothing to speak.
    virtual int getNbChars() { return static_cast<int>(text.size()); }

    // The line's text, for voices that keep it here.
    std::string text;
};

} // namespace acme
