// Opening the voice database file and taking its wave data.

#include "singer/voice_db_file.h"

#include "singer/mem_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>

namespace acme {

int openVoiceDbForm(zelvar::IFFTree& tree, const std::string& path, VoiceDbHeader& header) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return kVoiceDbNoFile;
    if (!tree.process(zelvar::IFF_LOAD_MAPPED) && !tree.process(zelvar::IFF_LOAD_STREAM))
        return kVoiceDbUnreadable;
    const zelvar::IFFTreeNode* root = tree.root();
    if (root == nullptr || root->children.empty() || root->children[0]->name != "RIFF(ZSWT)")
        return kVoiceDbBadFormat;
    header.form = root->children[0].get();

    const zelvar::IFFTreeNode* infoNode = header.form->findFirstChild("info");
    if (infoNode == nullptr || infoNode->size < 32)
        return kVoiceDbBadFormat;
    ChunkBytes chunk(tree, infoNode);
    if (chunk.get() == nullptr)
        return kVoiceDbUnreadable;
    header.infoSize = infoNode->size;
    header.info = VoiceDbInfo{};
    std::memcpy(&header.info, chunk.get(),
                static_cast<size_t>(std::min<uint64_t>(header.infoSize, sizeof header.info)));
    if (std::memcmp(header.info.magic, kMagicFloat, 16) == 0)
        header.floatFrames = true;
    else if (std::memcmp(header.info.magic, kMagic8Bit, 16) == 0 ||
             std::memcmp(header.info.magic, kMagic8BitAlt, 16) == 0)
        header.floatFrames = false;
    else
        return kVoiceDbBadFormat;
    return kVoiceDbLoaded;
}

int loadVoiceDbWaveData(zelvar::IFFTree& tree, const zelvar::IFFTreeNode& form,
                        WaveBytes& waveData) {
    const zelvar::IFFTreeNode* dataNode = form.findFirstChild("data");
    if (dataNode == nullptr)
        return kVoiceDbBadRecord;
    if (dataNode->size > kMaxWaveDataBytes)
        return kVoiceDbBadFormat;
    // The chunk is taken before anything is allocated for it: a size the file does not hold is
    // refused there, instead of after zero-filling what it claims.
    std::optional<ChunkBytes> chunk;
    if (dataNode->size > 0) {
        chunk.emplace(tree, dataNode);
        if (chunk->get() == nullptr)
            return kVoiceDbUnreadable;
    }
    // Frames are read in place as floats: a chunk the file places off a float boundary is copied.
    const std::shared_ptr<const void> mapping = tree.mapping();
    if (chunk && mapping && reinterpret_cast<uintptr_t>(chunk->get()) % alignof(float) == 0) {
        waveData.view(chunk->get(), dataNode->size, mapping);
        zelvar::PrefaultMemFile(chunk->get(), dataNode->size);
        return kVoiceDbLoaded;
    }
    try {
        if (chunk)
            waveData.assign(chunk->get(), chunk->get() + dataNode->size);
        else
            waveData.clear();
    } catch (const std::exception&) {
        return kVoiceDbUnreadable;
    }
    return kVoiceDbLoaded;
}

} // namespace acme
