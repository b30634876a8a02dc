#pragma once

namespace acme {

// The performance controls handed to every generate call.
struct TalkerCCs {
    float pitch = 0.0f; // cents relative to key 60: pitch bend x bend range + key offset
    float cc12 = 0.5f;  // speaking rate: 0 four times slower, 0.5 normal, 1 four times faster
    float cc111 = 0.5f; // intonation depth: 0 flat, 0.5 as built, 1 doubled
};

} // namespace acme
