#include "singer/compiler/recording_handle.h"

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

bool hafClose(PseudoHaf* h) {
    if (h == nullptr || h->record == nullptr || h->host == nullptr || h->host->callback == nullptr)
        return true;
    h->host->callback(h->host, kHostReleaseAudioFile, 0, h->record);
    h->ok = 0;
    h->samples = nullptr;
    h->regions = nullptr;
    return true;
}

} // namespace acme
