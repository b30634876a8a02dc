#include "platform/engine/plugin_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/whole_file.h"

#include "sdk/custom_data.h"

namespace zelvar::engine {

using namespace VIMOPluginSDK;

const char* pluginKindName(PluginKind kind) {
    switch (kind) {
    case kEffectPlugin:
        return "effect";
    case kSourcePlugin:
        return "source";
    case kInstrumentPlugin:
        return "instrument";
    }
    return "unknown";
}

namespace {

// A text field of the record, or false when it has no NUL inside its 256 bytes.
bool readInfoText(const char (&field)[kInfoTextSize], std::string& out) {
    const size_t n = strnlen(field, kInfoTextSize);
    if (n == kInfoTextSize)
        return false;
    out.assign(field, n);
    return true;
}

bool isKnownBlockType(int32_t type) {
    using namespace Vimo::effect_plugin;
    return type == kLyricTextBlock || type == kPhoneticTextBlock || type == kPhonemeTableBlock;
}

std::string oneLine(const char* text) {
    std::string s = text ? text : "unknown error";
    for (char& c : s) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return s;
}

bool readAt(int fd, void* into, size_t n, uint64_t offset) {
    return ::pread(fd, into, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

// The system loader maps a module's segments straight from the file and trusts its headers: a
// truncated file makes it touch pages past the end and die of SIGBUS. So the file is checked first:
// a regular file (opened without waiting on a FIFO) holding an ELF shared object of this machine
// whose every loadable segment and program header lies inside it.
bool checkModuleImage(const std::string& file, const std::string& path, std::string& error) {
    std::string why;
    const int fd = openInputFile(file, why);
    if (fd < 0) {
        error = "cannot load module " + path + ": " + why;
        return false;
    }
    struct stat st {};
    ElfW(Ehdr) header{};
    const bool headerRead = ::fstat(fd, &st) == 0 && readAt(fd, &header, sizeof header, 0);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    auto refuse = [&](const std::string& reason) {
        ::close(fd);
        error = "cannot load module " + path + ": " + reason;
        return false;
    };
    if (!headerRead || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return refuse("not an ELF shared object");
    const ElfW(Ehdr)& native = header;
    if (native.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        native.e_type != ET_DYN || native.e_phentsize != sizeof(ElfW(Phdr)))
        return refuse("not a shared object for this machine");
    const uint64_t tableEnd = native.e_phoff + uint64_t(native.e_phnum) * sizeof(ElfW(Phdr));
    if (native.e_phoff > size || tableEnd > size || native.e_phnum == 0)
        return refuse("truncated (its program headers lie past the end of the file)");
    for (unsigned i = 0; i < native.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        if (!readAt(fd, &ph, sizeof ph, native.e_phoff + uint64_t(i) * sizeof ph))
            return refuse("cannot be read");
        if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC)
            continue;
        if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset) {
            return refuse("truncated (" + std::to_string(size) + " bytes; a segment runs to byte " +
                          std::to_string(uint64_t(ph.p_offset) + ph.p_filesz) + ")");
        }
    }
    ::close(fd);
    return true;
}

// True when address is a function of the module: an export that is data would crash the engine
// on its first call.
bool isFunction(void* address) {
    Dl_info info{};
    void* entry = nullptr;
    const bool found = dladdr1(address, &info, &entry, RTLD_DL_SYMENT) != 0;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    if (!found || symbol == nullptr)
        return false;
    const unsigned type = ELF64_ST_TYPE(symbol->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->path_ = path;
    dlerror();
    // A bare file name means the file in the current folder, as for any other command-line
    // path; dlopen would search the system's library folders for it instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    if (!checkModuleImage(file, path, error))
        return nullptr;
    // A module stays mapped once loaded, as in a real host: what it keeps for the whole process
    // (measured FFT plans, caches held by pointer) must not vanish while it may still be named.
    m->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m->handle_ == nullptr) {
        error = "cannot load module " + path + ": " + oneLine(dlerror());
        return nullptr;
    }
    auto find = [&](const char* name) -> void* {
        void* sym = dlsym(m->handle_, name);
        if (sym == nullptr) {
            error = "module " + path + " lacks the export " + name;
        } else if (!isFunction(sym)) {
            error = "module " + path + " exports " + name + " as data, not as a function";
            sym = nullptr;
        }
        return sym;
    };
    auto getNum = reinterpret_cast<GetNumVimoPluginsFn>(find("getNumVimoPlugins"));
    if (!getNum)
        return nullptr;
    auto fillInfo = reinterpret_cast<FillVimoPluginInfoFn>(find("fillVimoPluginInfo"));
    if (!fillInfo)
        return nullptr;
    m->newInstance_ = reinterpret_cast<NewInstanceFn>(find("newInstance"));
    if (!m->newInstance_)
        return nullptr;
    m->deleteInstance_ = reinterpret_cast<DeleteInstanceFn>(find("deleteInstance"));
    if (!m->deleteInstance_)
        return nullptr;

    if (getNum() < 1) {
        error = "module " + path + " holds no plugin";
        return nullptr;
    }
    auto record = std::make_unique<PluginInfoRecord>();
    std::memset(record.get(), 0, sizeof(PluginInfoRecord));
    if (fillInfo(0, record.get()) != 0) {
        error = "module " + path + " gives no info record for plugin 0";
        return nullptr;
    }
    ModuleInfo& info = m->info_;
    if (!readInfoText(record->pluginId, info.id) || info.id.empty()) {
        error = "module " + path + " has no valid plugin id in its info record";
        return nullptr;
    }
    if (!readInfoText(record->name, info.name) || !readInfoText(record->menu, info.menu)) {
        error = "module " + path + " has an unterminated name or menu in its info record";
        return nullptr;
    }
    info.sdkVersion = record->sdkVersion;
    if (info.sdkVersion != kSDKVersion) {
        error = "module " + path + " has SDK version " + std::to_string(info.sdkVersion) +
                ", expected " + std::to_string(kSDKVersion);
        return nullptr;
    }
    const int32_t kind = record->kind;
    if (kind != kEffectPlugin && kind != kSourcePlugin && kind != kInstrumentPlugin) {
        error = "module " + path + " has unknown plugin kind " + std::to_string(kind);
        return nullptr;
    }
    info.kind = static_cast<PluginKind>(kind);
    info.flags = record->flags;
    const int32_t n = record->numCustomDataTypes;
    if (n < 0 || n > kMaxCustomDataTypes) {
        error = "module " + path + " lists " + std::to_string(n) + " block types, at most " +
                std::to_string(kMaxCustomDataTypes) + " allowed";
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = record->customDataTypes[i];
        if (!isKnownBlockType(type)) {
            error = "module " + path + " lists unknown block type " + std::to_string(type);
            return nullptr;
        }
        info.blockTypes.push_back(type);
    }
    return m;
}

PluginModule::~PluginModule() {
    if (handle_)
        dlclose(handle_);
}

} // namespace zelvar::engine
