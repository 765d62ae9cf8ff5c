#include "PluginLoader.h"

#include <cstring>
#include <dlfcn.h>
#include <exception>

#include "HostExit.h"

namespace smdhost {
namespace {

using GetProviders = ProviderList (*)();

}  // namespace

LoadedDevice loadDevice(const std::string& pluginPath) {
    LoadedDevice loaded;
    loaded.library = dlopen(pluginPath.c_str(), RTLD_NOW);
    if (loaded.library == nullptr) {
        const char* why = dlerror();
        throw failure("cannot load plug-in " + pluginPath + ": " + (why ? why : "unknown error"));
    }
    dlerror();
    void* entry = dlsym(loaded.library, "get_providers");
    if (entry == nullptr) throw failure("plug-in " + pluginPath + " has no get_providers");

    GetProviders getProviders;
    static_assert(sizeof getProviders == sizeof entry, "a data pointer holds a function's address");
    std::memcpy(&getProviders, &entry, sizeof entry);

    try {
        ProviderList providers = getProviders();
        if (providers.empty() || !providers.front())
            throw failure("plug-in " + pluginPath + " offers no provider");
        loaded.provider = providers.front();
        loaded.device.reset(loaded.provider->create());
    } catch (const HostExit&) {
        throw;
    } catch (const std::exception& e) {
        throw failure("plug-in " + pluginPath + " failed to make a device: " + e.what());
    }
    if (!loaded.device) throw failure("plug-in " + pluginPath + " made no device");
    loaded.socketDevice = dynamic_cast<SMDSocketDevice*>(loaded.device.get());
    if (loaded.socketDevice == nullptr)
        throw failure("plug-in " + pluginPath + " made a device that is not a socket device");
    return loaded;
}

}  // namespace smdhost
