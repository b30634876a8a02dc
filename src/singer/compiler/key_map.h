#pragma once
// A map from MIDI keys to short phoneme groups read from a text file ("C4=a", "D#3=tS_m"), so
// that each key can trigger its own phonemes; keys the file leaves out play the base phonemes.

#include "phonetics/phoneme.h"

#include <string>

namespace acme {

struct WhackAMoleOverride {
    zelvar::phoneme_t leading;
    zelvar::phoneme_t main;
    zelvar::phoneme_t trailing;
};

class WhackAMoleKeyMap {
public:
    // Fills the entries of the keys the file names; an unreadable file changes nothing.
    void load(const std::string& path);
    // The mapped entry; else base phoneme key-37 for keys 37 to 72; else "#".
    void getWhackPhoneme(int key, WhackAMoleOverride& out) const;
    // One phoneme of phonetic text; 0 at the end, a line end or "_", which are not consumed.
    static zelvar::phoneme_t parseTextPhoneme(const char*& text);
    // The key of a note name (C4 = 48); outside 0 to 127 when the name names no key.
    static long keyOfName(const std::string& name);

private:
    WhackAMoleOverride table_[128] = {};
};

} // namespace acme
