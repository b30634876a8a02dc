// Where a voice begins after a pause in a recording: the joins out of silence start just before it.
#pragma once

#include <vector>

namespace zelvar::voicetools {

// Where the sound after a pause begins, in seconds: the first 5 ms window from the pause's middle
// to the middle of the next sound that stands 8 dB above the pause's median window and within
// 25 dB of the loudest window there, or the middle of the next sound when none does. Festival
// places the end of a pause up to 70 ms before the voice is heard, so its boundary alone would open
// a word with that silence.
double soundStart(const std::vector<float>& samples, int rate, double middle, double pauseEnd,
                  double to);

// The level of a span of a recording, in dB of full scale: of the whole span (mean power), or of
// its quietest 5 ms window. A speaker who stops the voice between two vowels (a glottal stop)
// falls 20 to 45 dB under them; one who glides from one to the other, a few.
double spanLevel(const std::vector<float>& samples, int rate, double from, double to);
double quietestLevel(const std::vector<float>& samples, int rate, double from, double to);

} // namespace zelvar::voicetools
