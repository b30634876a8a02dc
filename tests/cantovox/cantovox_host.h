#pragma once
// The first-generation module loaded the way the engine loads it, with a voice.

#include "singer_host.h"

#include <dlfcn.h>

#include <string>

namespace cantovox_test {

inline std::string modulePath() {
    return std::string(ZV_BUILD_DIR) + "/plugins/Cantovox.so";
}

// An engine keeps its modules loaded while it runs; so does this test program (the transform
// plans a module makes live as long as its code).
inline const bool kFirstGenerationResident =
    dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;

// A singer whose module is Cantovox.so instead of the second generation's.
inline void useFirstGeneration(singer_test::Singer& singer, const std::string& voice) {
    std::string error;
    singer.instance.reset();
    singer.module = zelvar::engine::PluginModule::load(modulePath(), error);
    if (!singer.module)
        throw std::runtime_error(error);
    singer.instance = zelvar::engine::PluginInstance::create(*singer.module, singer.host, error);
    if (!singer.instance)
        throw std::runtime_error(error);
    singer.status = singer.instance->initialize(voice.c_str());
}

} // namespace cantovox_test
