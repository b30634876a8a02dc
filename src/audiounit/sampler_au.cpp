// SamplerAU: construction, start-up, initialisation, clean-up, sample-rate changes and
// destruction, with the process-wide instance count and process log.
#include "audiounit/sampler_au.h"

#include "base/alloc.h"
#include "base/config.h"
#include "base/console_logger.h"
#include "base/engine_domain.h"
#include "base/log_line.h"
#include "base/plugin_listing.h"
#include "base/system.h"
#include "base/user_paths.h"
#include "platform/aukit/au_component.h"
#include "platform/cf/cf_bundle_code.h"
#include "platform/cf/cf_url.h"
#include "platform/dialogs/dialogs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

using zelvar::brassoon::conf;

namespace {

// Counts the units between PostConstructor and the destructor. Both change it under
// componentOpenLock, so the count and gLogger need no lock of their own. The log is opened when
// the count leaves 0 and closed when it returns to 0; units started in between share it.
int32_t gInstances = 0;
ConsoleLogger* gLogger = nullptr;

int32_t VIMO_HostOpcode(int32_t opcode, void* p1, void* p2, int32_t i1, int32_t i2, int32_t i3,
                        float f, void* userData) {
    // userData is the unit that Initialize passed when it registered this callback. The 2 for a
    // null pointer is the answer hostCallback gives for an opcode it does not know.
    auto* unit = static_cast<SamplerAU*>(userData);
    return unit ? unit->hostCallback(opcode, p1, p2, i1, i2, i3, f) : 2;
}

// The engine bundle's code stays loaded for the rest of the process: the extra reference
// taken at start-up is held here, where it stays reachable.
void keepLoaded(CFBundleRef bundle) {
    // The vector is allocated and not deleted, so no static destructor drops it at exit. Each
    // start that finds the engine bundle adds one more reference, even when the bundle is already
    // in the list.
    static auto* kept = new std::vector<CFBundleRef>;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    kept->push_back(static_cast<CFBundleRef>(CFRetain(bundle)));
}

// Start-up alerts go through the dialog layer, which never waits without a terminal.
void stopAlert(const std::string& header, const std::string& message) {
    zelvar::dialogs::backend().runAlert(header, message, {"OK"});
}

} // namespace

std::string setUserPath() {
    const std::string path = zelvar::setUserPathVendorProduct(conf.vendor, conf.product);
    // A path of 1,024 bytes or more becomes "" instead of being cut, and PostConstructor then
    // opens no log if this is the first unit.
    return path.size() < 1024 ? path : std::string();
}

SamplerAU::SamplerAU(AudioUnit instance) : MusicDeviceBase(instance, 0, 1, 0) {
    mPendingEvents.reserve(512);
    mChannelInfoCount = conf.multiOutput ? 3 : 1;
    mChannelInfo = new AUChannelInfo[mChannelInfoCount];
    mChannelInfo[0] = {static_cast<int16_t>(conf.mainInputs),
                       static_cast<int16_t>(conf.mainOutputs)};
    if (conf.multiOutput) {
        // Two entries for the same maximum: a fixed layout, then the count negated, which in the
        // Audio Unit convention means up to that many channels spread over the buses. A maximum of
        // 32 gives 32 and -32. Initialize takes its upper limit from the last entry, so the
        // negated one has to stay last.
        mChannelInfo[1] = {static_cast<int16_t>(conf.multiInputs),
                           static_cast<int16_t>(conf.multiMaxOutputs)};
        mChannelInfo[2] = {static_cast<int16_t>(conf.multiInputs),
                           static_cast<int16_t>(-static_cast<int32_t>(conf.multiMaxOutputs))};
    }
}

void SamplerAU::startupFailure(const std::string& logText, const std::string& alertText) {
    // Each caller returns from PostConstructor right after this, with mEngineEntry still null. The
    // unit then exists without an engine: Initialize creates no instance and haveEngine() stays
    // false, which the parameter and property methods test before they call the engine.
    zelvar::logError(logText);
    stopAlert(std::string(conf.vendor) + " " + conf.product, alertText);
}

void SamplerAU::PostConstructor() {
    // The destructor takes the same lock, so one unit's start cannot interleave with another's end
    // while they change the instance count and the log.
    std::lock_guard<std::recursive_mutex> lock(aukit::componentOpenLock());
    MusicDeviceBase::PostConstructor();
    mUserPath = setUserPath();
    mHostName = zelvar::PGetCurrentApplicationPath(nullptr);
    // Without an Application Support folder there is no place for the log: none is written,
    // rather than one at the file system's root.
    if (gInstances++ == 0 && !mHostName.empty() && !mUserPath.empty()) {
        // "/Apps/Host.app" gives "Host". Without a slash, rfind returns npos, and npos + 1 wraps
        // to 0, so the whole string is used.
        std::string stem = mHostName.substr(mHostName.rfind('/') + 1);
        if (const size_t dot = stem.rfind('.'); dot != std::string::npos)
            stem.resize(dot);
        gLogger = new ConsoleLogger;
        gLogger->init(mUserPath + "/" + conf.product + "AU" + "_" + stem + ".log");
    }
    zelvar::registerVimoPlugin(conf.vendor, conf.product, "AU");
    mEnginePath.clear();
    mBaseDir.clear();
    const std::string productDomain = std::string("com.") + conf.vendor + "." + conf.product;
    if (!zelvar::readConfigStringValue(productDomain, "base_dir", mBaseDir,
                                       zelvar::CONFIG_LEVEL_SYSTEM)) {
        startupFailure("Can't get base_dir from configuration",
                       "Cannot find data installation, please re-install");
        return;
    }
    // The engine keeps a pointer to a 512-byte copy: a longer folder cannot be given to it,
    // and a cut one would name another folder.
    if (mBaseDir.size() >= sizeof mDataDir) {
        startupFailure("base_dir is longer than " + std::to_string(sizeof mDataDir - 1) +
                           " bytes: " + mBaseDir.substr(0, 64) + "...",
                       "Cannot find data installation, please re-install");
        return;
    }
    if (!zelvar::readConfigStringValue(zelvar::kEngineDomain, "path", mEnginePath,
                                       zelvar::CONFIG_LEVEL_USER)) {
        startupFailure("Can't get path from configuration",
                       "Cannot find engine installation, please re-install");
        return;
    }
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        reinterpret_cast<const uint8_t*>(mEnginePath.data()),
        static_cast<CFIndex>(mEnginePath.size()), true);
    mEngineBundle = CFBundleCreate(url);
    if (url)
        CFRelease(url);
    if (!mEngineBundle) {
        startupFailure("Can't load engine bundle from : " + mEnginePath,
                       "Cannot find engine file, please re-install");
        return;
    }
    // This reference is separate from the one in mEngineBundle, which the destructor releases; the
    // code therefore stays loaded after the last unit has gone.
    keepLoaded(mEngineBundle);
    // The result is not tested here. A bundle that yields no vimoOpcode is caught by the null test
    // on mEngineEntry below.
    CFBundleLoadExecutable(mEngineBundle);
    CFStringRef name = zelvar::cf::createStringUTF8("vimoOpcode");
    mEngineEntry = reinterpret_cast<zelvar::VimoOpcodeProc>(
        CFBundleGetFunctionPointerForName(mEngineBundle, name));
    CFRelease(name);
    if (!mEngineEntry) {
        startupFailure("CFBundleGetFunctionPointerForName failed for vimoOpcode",
                       "Cannot connect to engine, please re-install");
        return;
    }
    // The length was checked against the buffer above, so the text and its terminator fit: 511
    // bytes of path plus the NUL fill all 512.
    std::memcpy(mDataDir, mBaseDir.c_str(), mBaseDir.size() + 1);
    mCompatMode = false;
    char version[40] = {};
    // The target is null because no instance exists yet; Initialize creates it. The buffer starts
    // zeroed and its last byte is set to NUL afterwards, so the string functions below stop inside
    // it.
    mEngineEntry(nullptr, zelvar::kVimoVersion, version, nullptr, nullptr, 0, 0, 0, 0);
    version[sizeof version - 1] = '\0';
    char* end = nullptr;
    // Text that does not start with a number leaves end at version, and mEngineVersion keeps its
    // default of 1025.
    const long v = std::strtol(version, &end, 10);
    if (end != version && v >= INT32_MIN && v <= INT32_MAX)
        mEngineVersion = static_cast<int32_t>(v);
    zelvar::logInfo(std::string("fetched VimoVersion:") + version);
    // This compares the text, not the parsed number: "1025" turns the mode on, while "1025b"
    // parses to 1025 and leaves it off.
    if (std::strcmp(version, "1025") == 0) {
        zelvar::logInfo("Turned on Vimo 1.025 compatibility slots");
        mCompatMode = true;
    }
    // No engine instance exists at this point, so these calls reach just the base class and give
    // its copy of each parameter a starting value of 0.
    for (AudioUnitParameterID id = 0; id < conf.parameterCount; ++id)
        SetParameter(id, kAudioUnitScope_Global, 0, 0.0f, 0);
}

OSStatus SamplerAU::Initialize() {
    zelvar::System::setMaxFileHandles();
    const uint32_t buses = OutputCount();
    zelvar::logInfo("Initialize - numBuses : " + std::to_string(buses));
    mNumOutputs = 0;
    // The engine is given one flat channel count, so the buses are added up: a stereo bus and two
    // mono buses make 4.
    for (uint32_t b = 0; b < buses; ++b)
        mNumOutputs += static_cast<int32_t>(Output(b)->GetStreamFormat().mChannelsPerFrame);
    zelvar::logInfo("Initialize - numOutputs : " + std::to_string(mNumOutputs));
    mSampleRate = Output(0)->GetStreamFormat().mSampleRate;
    bool accepted = false;
    for (int32_t i = 0; i < mChannelInfoCount; ++i) {
        if (mChannelInfo[i].inChannels == 0 && mChannelInfo[i].outChannels == mNumOutputs)
            accepted = true;
    }
    // Any total up to the maximum passes, however it is spread: with -32 in the last entry, 6
    // channels are accepted though no fixed entry says 6.
    if (conf.multiOutput &&
        mNumOutputs <= std::abs(mChannelInfo[mChannelInfoCount - 1].outChannels))
        accepted = true;
    // The engine keeps the channel count it was made with: a later layout must fit it.
    if (mEngineInstance && mNumOutputs > mEngineChannels)
        accepted = false;
    // mEngineChannels is the even number given at creation. An engine made for 3 channels was
    // asked for 4, so a later layout of 4 still fits and one of 5 is refused.
    if (!accepted)
        return kAudioUnitErr_FormatNotSupported;
    const uint32_t maxFrames = GetMaxFramesPerSlice();
    // The maximum slice may have changed since the last call, so the buffer is made anew.
    // mScratchFrames is its usable length and is 0 when the allocation fails.
    zelvar::THEFREE(mScratch);
    mScratch = static_cast<float*>(zelvar::THEALLOC(maxFrames * sizeof(float)));
    mScratchFrames = mScratch ? maxFrames : 0;
    mSync.clear();
    mSync.sampleRate = std::round(mSampleRate);
    // The instance is created once and survives Cleanup; later calls skip this branch and
    // configure the existing one again.
    if (mEngineEntry && !mEngineInstance) {
        mInitInfo = {};
        // The engine takes an even count, so an odd total is rounded up: 3 becomes 4. mUseScratch
        // records that the engine has one channel more than the host.
        mInitInfo.channels = mNumOutputs + (mNumOutputs % 2);
        if (mNumOutputs % 2) {
            mUseScratch = true;
            zelvar::logInfo("using extra buffer");
        }
        mInitInfo.compat = mCompatMode ? 1 : 0;
        mInitInfo.dataDir = mDataDir;
        // The engine stores its instance through the second pointer. Success is judged by that
        // pointer: if it stays null, haveEngine() is false and the engine steps below are skipped.
        mEngineEntry(nullptr, zelvar::kVimoCreate, &mInitInfo, &mEngineInstance, nullptr, 0, 0, 0,
                     0);
        mEngineChannels = static_cast<int32_t>(mInitInfo.channels);
    } else if (mEngineInstance && mNumOutputs % 2) {
        mUseScratch = true;
        zelvar::logInfo("using extra buffer a");
    }
    if (haveEngine()) {
        engine(zelvar::kVimoConfigure, nullptr, nullptr, nullptr, static_cast<int32_t>(mSampleRate),
               static_cast<int32_t>(maxFrames));
        engine(zelvar::kVimoRegisterHost, reinterpret_cast<void*>(&VIMO_HostOpcode), this, nullptr,
               48);
        engine(zelvar::kVimoSetOffline, nullptr, nullptr, nullptr, mOffline ? 1 : 0);
    }
    // Notes queued before this call, and controllers left waiting by an earlier Reset, do not
    // belong to the new session.
    flushRing();
    mResetControllersPending.store(false, std::memory_order_release);
    if (haveEngine()) {
        // Values set before the instance existed reached just the base class, so they are replayed
        // here. The base's GetParameter is called by name because the override would ask the
        // engine for its own value. A stored 0 is not sent.
        for (AudioUnitParameterID id = 0; id < conf.parameterCount; ++id) {
            float value = 0;
            if (MusicDeviceBase::GetParameter(id, kAudioUnitScope_Global, 0, value) == noErr &&
                value != 0.0f)
                engine(zelvar::kVimoSetParameter, nullptr, nullptr, nullptr,
                       static_cast<int32_t>(id), 0, 0, value);
        }
    }
    mRenderedSinceReset = false;
    return noErr;
}

void SamplerAU::Cleanup() {
    zelvar::THEFREE(mScratch);
    mScratch = nullptr;
    mScratchFrames = 0;
    // The engine is stopped, not destroyed; the destructor does that. The next Initialize reuses
    // the instance.
    if (IsInitialized() && haveEngine())
        engine(zelvar::kVimoStop);
}

OSStatus SamplerAU::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                       const AudioStreamBasicDescription& previous,
                                       const AudioStreamBasicDescription& next) {
    // A running engine cannot take more channels than it was made with.
    if (IsInitialized() && next.mChannelsPerFrame != previous.mChannelsPerFrame)
        return kAudioUnitErr_PropertyNotWritable;
    // The second test covers buses that follow the first. When bus 0 goes from 44100 to 48000,
    // mSampleRate becomes 48000, and bus 1 making the same change needs no further engine restart.
    if (next.mSampleRate == previous.mSampleRate || next.mSampleRate == mSampleRate)
        return MusicDeviceBase::ChangeStreamFormat(scope, element, previous, next);
    const OSStatus s = MusicDeviceBase::ChangeStreamFormat(scope, element, previous, next);
    PropertyChanged(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, element);
    // The rate is read back from bus 0, not taken from next, so it is what the bus holds even if
    // the base refused the change or another bus was changed.
    mSampleRate = Output(0)->GetStreamFormat().mSampleRate;
    const uint32_t maxFrames = GetMaxFramesPerSlice();
    if (IsInitialized()) {
        // The render thread is not running while the host changes formats.
        zelvar::THEFREE(mScratch);
        mScratch = static_cast<float*>(zelvar::THEALLOC(maxFrames * sizeof(float)));
        mScratchFrames = mScratch ? maxFrames : 0;
    }
    // This is not tied to IsInitialized, because the instance outlives Cleanup and must learn the
    // new rate then too. It is stopped before it is configured, and the offline mode is sent again
    // afterwards.
    if (haveEngine()) {
        engine(zelvar::kVimoStop);
        engine(zelvar::kVimoConfigure, nullptr, nullptr, nullptr, static_cast<int32_t>(mSampleRate),
               static_cast<int32_t>(maxFrames));
        engine(zelvar::kVimoSetOffline, nullptr, nullptr, nullptr, mOffline ? 1 : 0);
    }
    return s;
}

SamplerAU::~SamplerAU() {
    std::lock_guard<std::recursive_mutex> lock(aukit::componentOpenLock());
    delete[] mChannelInfo;
    mChannelInfo = nullptr;
    // Sent while the engine instance is still alive, so a listener can still reach the engine to
    // let go of what it holds.
    PropertyChanged(kPropertyClosing, kAudioUnitScope_Global, 0);
    // The engine is silenced before the log closes: its threads may still be writing lines
    // through the host callback until it has unregistered it and gone.
    if (haveEngine()) {
        // The callback and unit pointer match those given to kVimoRegisterHost. Unregistering
        // comes before kVimoDestroy because the engine could otherwise call back into a unit that
        // is being torn down.
        engine(zelvar::kVimoUnregisterHost, reinterpret_cast<void*>(&VIMO_HostOpcode), this,
               nullptr, 0);
        engine(zelvar::kVimoDestroy);
    }
    mEngineInstance = nullptr;
    mEngineEntry = nullptr;
    if (mEngineBundle) {
        CFRelease(mEngineBundle);
        mEngineBundle = nullptr;
    }
    zelvar::THEFREE(mScratch);
    mScratch = nullptr;
    if (--gInstances == 0 && gLogger) {
        // gLogger is cleared before the delete, so the global does not point at a logger that is
        // being destroyed.
        ConsoleLogger* closing = gLogger;
        gLogger = nullptr;
        delete closing;
        std::lock_guard<std::mutex> logLock(zelvar::logLock());
        g_pluginStream = nullptr;
    }
}
