/*
 * Prepares the recordings of a compile and reports what stops it. The constructor builds path
 * texts, engine records and handles that point into one another, and check then probes each
 * recording through the host on workers and judges the results on the calling thread. The two
 * functions at the end put failures into the log, and one of them also keeps the first message for
 * the user.
 */
#include "singer/compiler/compile_recordings.h"

#include "base/text_conversion.h"
#include "sdk/plugin_info.h"
#include "singer/compiler/recording_workers.h"

#include <cmath>

namespace acme {

CompileRecordings::CompileRecordings(const std::vector<std::string>& paths, Host* host)
    : host_(host) {
    texts_.reserve(paths.size());
    for (const std::string& p : paths)
        texts_.push_back(zelvar::QVRSConv(p, 0));
    // Runs only after texts_ is complete: a vector that grew later could move its strings and
    // leave the path pointers dangling.
    for (const std::string& t : texts_) {
        auto r = std::make_unique<HostAudioFile>();
        r->sdkVersion = zelvar::VIMOPluginSDK::kSDKVersion;
        r->path = t.c_str();
        records_.push_back(std::move(r));
    }
    handles_.resize(records_.size());
    for (size_t i = 0; i < records_.size(); ++i) {
        PseudoHaf& h = handles_[i];
        h.path = texts_[i].c_str();
        h.open = hafOpen;
        h.close = hafClose;
        h.host = host;
        // The handle only borrows the record; records_ owns it on the heap, where its address
        // stays put.
        h.record = records_[i].get();
    }
}

std::string CompileRecordings::check(std::ostream* log, std::ostream* messages,
                                     const std::string& folder, unsigned threads) {
    // Opened on the workers (the engine decodes each whole), judged here in recording order.
    struct Probe {
        bool ok = false;
        double rate = 0.0;
        std::string note;
    };
    // Sized beforehand so that each worker writes only its own slot and needs no lock.
    std::vector<Probe> probes(records_.size());
    forEachRecording(records_.size(), threads, [&](size_t i) {
        HostAudioFile* r = records_[i].get();
        if (host_ != nullptr && host_->callback != nullptr)
            host_->callback(host_, kHostOpenAudioFile, 0, r);
        // Copied before the release, so the loop below judges these values and does not read the
        // records again.
        probes[i] = Probe{r->ok != 0, r->sampleRate, engineNote(*r)};
        if (host_ != nullptr && host_->callback != nullptr)
            host_->callback(host_, kHostReleaseAudioFile, 0, r);
    });
    bool openFailed = false, rateConflict = false;
    double reference = 0.0;
    // Goes on after a failure so that the log names every bad recording. The first usable rate
    // becomes the reference: with 44100, 48000 and 44100, only the second is reported. Zero can
    // mean no reference yet because a usable rate is above 0.
    for (size_t i = 0; i < records_.size(); ++i) {
        const Probe& r = probes[i];
        if (!r.ok) {
            openFailed = true;
            if (log != nullptr)
                *log << "Cannot find file: " << texts_[i] << "\n";
            logRecordingNote(log, texts_[i], r.note);
            if (messages != nullptr)
                *messages << "recording " << texts_[i] << " "
                          << (r.note.empty() ? "cannot be opened" : r.note) << "\n";
            continue;
        }
        logRecordingNote(log, texts_[i], r.note);
        if (messages != nullptr && !r.note.empty())
            *messages << "warning: recording " << texts_[i] << " " << r.note << "\n";
        // Written as a negated test so that a NaN rate is caught too.
        if (!(r.rate > 0.0) || !std::isfinite(r.rate)) {
            rateConflict = true;
            if (log != nullptr)
                *log << "File " << texts_[i] << " has no usable sample rate (" << r.rate << ")\n";
        } else if (reference == 0.0) {
            reference = r.rate;
        } else if (r.rate != reference) {
            rateConflict = true;
            if (log != nullptr)
                *log << "File " << texts_[i] << " has sample rate " << r.rate
                     << " conflicting with rate " << reference << " in other files\n";
        }
    }
    // A failed open is returned ahead of a rate conflict, though the log holds both.
    if (openFailed)
        return "the engine could not open every recording of " + folder;
    if (rateConflict)
        return "the recordings of " + folder + " must all have one sample rate above 0";
    return {};
}

bool tooFewFramesToSave(size_t frames, const std::string& folder, std::ostream* log) {
    if (frames >= 2)
        return false;
    if (log != nullptr) {
        *log << "ERROR: the recordings of " << folder << " gave " << frames
             << " frames, and a voice needs two or more (labelled regions); no database was "
                "written\n";
        log->flush();
    }
    return true;
}

void noteCompileFailure(std::string& error, std::ostream* log, const std::string& message) {
    // An empty error means no failure so far, so message must not be empty if the failure is to
    // count.
    if (error.empty())
        error = message;
    if (log != nullptr) {
        *log << "ERROR: " << message << "\n";
        log->flush();
    }
}

} // namespace acme
