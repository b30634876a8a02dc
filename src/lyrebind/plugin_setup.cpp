// Construction, initialisation from the initialisation string, block links and destruction.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/string_utils.h"
#include "lyrebind/lyrebind_plugin.h"

namespace acme {

using zelvar::Vimo::effect_plugin::kLyricTextBlock;
using zelvar::Vimo::effect_plugin::kPhonemeTableBlock;
using zelvar::Vimo::effect_plugin::kPhoneticTextBlock;

LyrebindPlugin::LyrebindPlugin(zelvar::VIMOPluginSDK::Host* host) : EffectPlugin(host) {
    capabilityMask = 4;
    numAudioIns = 0;
    numAudioOuts = 0;
    numMIDIIns = 1;
    numMIDIOuts = 1;
    firstLatency = 0;
    secondLatency = 0;
    defaults.count = 0;
    // Each state holds two full texts and their ranges, so it lives on the heap rather than inside
    // the plugin object.
    for (auto& s : snapshots)
        s = std::make_unique<LyrebindUndoState>();
}

// The kept mark is read by setCustomDataLink, which then clears neither text. A block that was
// never linked is null and is passed over; the phoneme table gets no mark.
LyrebindPlugin::~LyrebindPlugin() {
    // The texts outlive this instance in the engine; the next sequencer keeps them.
    if (lyricBlock)
        lyricBlock->header.kept = 1;
    if (phoneticBlock)
        phoneticBlock->header.kept = 1;
}

// Sets the playing state and the parameters back, but leaves the reader, the linked blocks and the
// snapshots alone.
void LyrebindPlugin::resetToStartValues() {
    pitch = 0;
    pitchTarget = 0;
    glideDistance = 100;
    glideRate = 10;
    legatoGlideRate = 10;
    pitchStage1 = pitchStage2 = 0;
    velocity = 0;
    level = 0;
    levelStage1 = levelStage2 = 0;
    timbreStage1 = timbreStage2 = 0;
    // Makes the first active slice load the timbre stages directly instead of moving them up from
    // 0.
    timbreReset = true;
    depth1206 = 3.0f;
    base1204 = 3.5f;
    depth1204 = 3.0f;
    depth1205 = 50.0f;
    delay = 0.0f;
    wheelWeight = 1.0f;
    depth1207 = 0.3f;
    depth1210 = 0.0f;
    modulation = 0;
    expression = 0;
    noteTime = 0;
    hold = false;
    position = 0;
    line = 0;
    // Starts as if a jump to startLine were waiting, so the text fields show that line before the
    // first note.
    pending = true;
    pendingPosition = 0;
    startLine = 0;
    pendingLine = startLine;
    advanced = false;
    repeatLine = false;
    envelope = 0.0;
    releaseRate = 1.0;
    idleModeEnabled = false;
    firstNote = true;
    legato = false;
    legatoGlide = false;
    timbreABase = 0;
    timbreBBase = 0;
    timbreSplit = 0;
    wheelToTimbre = 0;
    levelSwell = 1.0f;
    timbreDepth = 1.0f;
    keyMappedMode = false;
    keyMappedPhoneme = 0;
    keyMappedOffset = 0;
    lowestNote = kLowestNote;
    playing = false;
    velocityToLevel = 1.0f;
    velocityToGlide = 0;
    velocityTo1217 = 0;
    velocityToTimbre = 0;
    glideSoftness = 0;
    levelSmoothing = 1.0f;
    // Comes last because it depends on the two flags set above.
    idleMode = idleModeEnabled && !keyMappedMode;
}

// Returns 6 without an initialisation string, 11 if no reader fits the path or the file does not
// open, and 1 on success. The start values are restored in all three cases, before any check.
int32_t LyrebindPlugin::initEx(const char* init, const char* /*extra*/) {
    resetToStartValues();
    if (init == nullptr)
        return 6;

    std::vector<std::string> parts;
    zelvar::PSimpleStringTokenizer(init, "|", parts);
    // Makes sure that parts[0] exists even if the tokenizer returns nothing.
    if (parts.empty())
        parts.emplace_back();
    // The path is taken as given (the text conversion of kind 0 leaves it unchanged).
    const std::string& path = parts[0];

    // The extension picks the reader; a language whose reader is not built in gives none.
    reader = zelvar::makeReader(path);
    if (!reader || !reader->open(path))
        return 11;

    // A second field that reads as a number other than 0 turns on key-mapped mode: "path|1" does,
    // while "path|0", "path" or a field without a leading number does not.
    if (parts.size() > 1 && std::atoi(parts[1].c_str()) != 0)
        keyMappedMode = true;
    return 1;
}

void LyrebindPlugin::getDefaults(HDMIDIEvents* events) {
    if (events == nullptr)
        return;
    // Only the filled entries are copied; what lies behind the count in the caller's buffer is not
    // cleared.
    events->count = defaults.count;
    for (uint64_t i = 0; i < defaults.size(); ++i)
        events->events[i] = defaults.events[i];
}

// Takes one block per call and tells its kind by the type in its header. A null link, a null block
// or an unknown type changes nothing.
void LyrebindPlugin::setCustomDataLink(const CustomDataLink* link) {
    if (link == nullptr)
        return;
    void* block = link->block();
    if (block == nullptr)
        return;
    const int32_t type =
        static_cast<const zelvar::Vimo::effect_plugin::CustomDataHeader*>(block)->type;

    if (type == kPhonemeTableBlock) {
        tableBlock = static_cast<LyrebindPData*>(block);
        if (!tableBlock->header.kept && tableBlock->header.fresh) {
            tableBlock->init();
            tableBlock->clear();
        }
    } else if (type == kPhoneticTextBlock || type == kLyricTextBlock) {
        auto* text = static_cast<LyrebindTData*>(block);
        (type == kLyricTextBlock ? lyricBlock : phoneticBlock) = text;
        // A kept text loses its mark but not its content, so the mark works for one handover.
        // Without the mark, only a fresh block is set up and cleared; any other keeps what it
        // holds.
        if (text->header.kept) {
            text->header.kept = 0;
        } else if (text->header.fresh) {
            text->init(type == kLyricTextBlock ? 1 : 0);
            text->clear();
        }
    } else {
        return;
    }
    // Runs after each link, so it can be reached while the other blocks are still missing.
    updateSeqData(true);
}

} // namespace acme
