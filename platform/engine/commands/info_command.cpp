// vimo info MODULE: loads a module, checks it and prints its info record as key: value lines.
#include <memory>

#include "platform/engine/commands/command.h"
#include "platform/engine/engine_host.h"
#include "platform/engine/plugin_instance.h"
#include "platform/engine/plugin_module.h"

namespace zelvar::engine {

namespace {

int run(const std::vector<std::string>& args, CommandContext& ctx) {
    if (args.size() != 1)
        return ctx.fail("info takes one module path");
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(args[0], error);
    if (!module)
        return ctx.fail(error);
    // One instance, created and deleted, shows that the module accepts its own id.
    EngineHost host;
    if (!PluginInstance::create(*module, host, error))
        return ctx.fail(error);
    const ModuleInfo& info = module->info();
    ctx.out << "id: " << info.id << '\n'
            << "sdk: " << info.sdkVersion << '\n'
            << "kind: " << pluginKindName(info.kind) << '\n'
            << "name: " << info.name << '\n'
            << "menu: " << info.menu << '\n'
            << "flags: " << info.flags << '\n'
            << "block types:";
    for (int32_t t : info.blockTypes)
        ctx.out << ' ' << t;
    ctx.out << '\n';
    return 0;
}

} // namespace

extern const Command infoCommand = {"info", "MODULE",
                                    "check a plugin module and print its info record", &run};

} // namespace zelvar::engine
