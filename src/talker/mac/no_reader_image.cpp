// Built when the 68000 tools are missing: the voice has no reader program and stays silent.
#include "talker/mac/macintalk_emulator.h"

const uint8_t* acme::macintalkReaderImage(size_t& size) {
    size = 0;
    return nullptr;
}
