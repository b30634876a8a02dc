// Region labels of the recordings, read by the voice compilers of both generations. The first
// input byte picks the generation (bit 1) and the alphabet (bit 0: X-SAMPA); each following line
// is the label of one region of a single recording.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cantovox/wave_segmenter.h"
#include "fuzz/fuzz_support.h"
#include "singer/compiler/recording_handle.h"
#include "singer/compiler/recording_labels.h"

namespace {

constexpr double kRate = 16000.0;
constexpr uint64_t kRegionFrames = 1000;

// Filled by the entry point and lent to the compilers by openRecording as a raw pointer, so it
// must not grow once parsing starts.
std::vector<acme::HostAudioRegion> gRegions;

bool openRecording(acme::PseudoHaf* rec) {
    rec->ok = 1;
    rec->sampleRate = kRate;
    // Spans every region: three regions give 3000 frames, and the last one ends at 2000 + 750 =
    // 2750.
    rec->frameCount = static_cast<int64_t>(gRegions.size() * kRegionFrames);
    rec->regions = gRegions.data();
    rec->regionCount = static_cast<int32_t>(gRegions.size());
    return true;
}

bool closeRecording(acme::PseudoHaf*) {
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte carries the flags, so an empty input has nothing to run.
    if (size == 0 || size > 4096)
        return 0;
    // A first byte of '1' (0x31) selects X-SAMPA with the second generation, '2' (0x32) the first
    // generation without X-SAMPA.
    const bool xsampa = (data[0] & 1) != 0;
    const bool firstGeneration = (data[0] & 2) != 0;
    // Longer labels are cut here, so the copy never touches the array's last byte.
    const size_t maxLabel = sizeof(acme::HostAudioRegion::label) - 1;
    gRegions.clear();
    std::string_view rest = zelvar::fuzz::asText(data + 1, size - 1);
    while (!rest.empty() && gRegions.size() < 64) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // "a\n\nb" gives the labels "a", "" and "b"; a final newline adds no empty label, because
        // the loop stops once rest is empty.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        acme::HostAudioRegion region;
        region.start = gRegions.size() * kRegionFrames;
        // 750 of every 1000 frames, which leaves a gap of 250 before the next region starts.
        region.length = kRegionFrames * 3 / 4;
        std::memcpy(region.label, line.data(), std::min(line.size(), maxLabel));
        gRegions.push_back(region);
    }

    std::vector<acme::PseudoHaf> recordings(1);
    recordings[0].path = "/voice/diphones/take.zwav";
    recordings[0].open = openRecording;
    recordings[0].close = closeRecording;
    std::ostringstream log;
    if (firstGeneration) {
        acme::WaveSegmenter segmenter;
        std::vector<acme::PitchTrackOverride> overrides;
        std::vector<acme::UsedSegment> used;
        segmenter.parseWaveSections(recordings, overrides, used, &log, xsampa, 0);
        segmenter.createFallbackMap();
    } else {
        acme::WaveSegmenterCv2 segmenter;
        std::vector<acme::PitchTrackOverrideCv2> overrides;
        std::vector<acme::UsedSegmentCv2> used;
        acme::parseWaveSections(segmenter, recordings, overrides, used, &log, xsampa);
        segmenter.createFallbackMap();
    }
    return 0;
}
