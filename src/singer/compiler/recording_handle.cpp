/*
 * Opens and releases a recording by passing its record to the host callback, then copies the
 * answer into the handle. Samples and regions stay the engine's memory and may be used only
 * between a successful hafOpen and hafClose. The note functions read the record directly.
 */
#include "singer/compiler/recording_handle.h"

#include <cstring>

namespace acme {

bool hafOpen(PseudoHaf* h) {
    if (h == nullptr || h->record == nullptr || h->host == nullptr || h->host->callback == nullptr)
        return false;
    h->host->callback(h->host, kHostOpenAudioFile, 0, h->record);
    const HostAudioFile& r = *h->record;
    h->ok = static_cast<uint32_t>(r.ok != 0);
    if (h->ok == 0) {
        h->samples = nullptr;
        h->regions = nullptr;
        h->regionCount = 0;
        h->frameCount = 0;
        return false;
    }
    h->sampleRate = r.sampleRate;
    h->samples = r.samples;
    h->frameCount = r.frameCount;
    h->regionCount = r.regionCount;
    h->regions = r.regions;
    return true;
}

// parseWaveSections adds frameCount to its offset after closing, so that field must not be cleared
// here. A handle without a host counts as closed.
bool hafClose(PseudoHaf* h) {
    if (h == nullptr || h->record == nullptr || h->host == nullptr || h->host->callback == nullptr)
        return true;
    h->host->callback(h->host, kHostReleaseAudioFile, 0, h->record);
    h->ok = 0;
    h->samples = nullptr;
    h->regions = nullptr;
    return true;
}

std::string engineNote(const HostAudioFile& record) {
    // The length is bounded because a note may fill its array without a terminator.
    return std::string(record.note, strnlen(record.note, sizeof record.note));
}

void logRecordingNote(std::ostream* log, const std::string& path, const std::string& note) {
    if (log != nullptr && !note.empty())
        *log << "Recording " << path << " " << note << "\n";
}

void logEngineNote(std::ostream* log, const PseudoHaf& handle) {
    if (handle.record != nullptr)
        logRecordingNote(log, handle.path != nullptr ? handle.path : "",
                         engineNote(*handle.record));
}

} // namespace acme
