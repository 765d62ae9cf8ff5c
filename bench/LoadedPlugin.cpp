/*
 * Loads a shared library, gets its providers through the exported get_providers function and makes
 * devices from the first of them. The constructor throws unless there is a first provider, so
 * createDevice uses it without a check. Devices run the library's code and must be destroyed
 * before the LoadedPlugin that made them.
 */
#include "LoadedPlugin.h"

#include <dlfcn.h>

#include <stdexcept>

#include "SMDVDevice.h"

LoadedPlugin::LoadedPlugin(const std::string& path) {
    // RTLD_NOW resolves the library's functions here, so an undefined one fails the load and not
    // some later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    using Entry = ProviderList (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle_, "get_providers"));
    if (entry == nullptr) throw std::runtime_error("the plug-in has no get_providers");
    providers_ = entry();
    if (providers_.empty() || !providers_.front()) throw std::runtime_error("no provider");
}

// Members are destroyed only after this body, which would be after dlclose, hence the explicit
// clear.
LoadedPlugin::~LoadedPlugin() {
    // Providers hold code of the library: release them before it goes.
    providers_.clear();
    if (handle_ != nullptr) dlclose(handle_);
}

std::unique_ptr<SMDVDevice> LoadedPlugin::createDevice(int dataId, const std::string& address,
                                                       const Json::Value& config) const {
    std::unique_ptr<SMDVDevice> device(providers_.front()->create());
    if (!device) throw std::runtime_error("the provider made no device");
    device->dataId = dataId;
    device->deviceAddress = address;
    device->InitSetting(config);
    return device;
}

Json::Value benchConfig(const std::string& community, int maxRepetitions, bool useThread) {
    Json::Value config(Json::objectValue);
    Json::Value& app = config["appSetting"];
    app["snmp_community"] = community;
    app["use_thread"] = useThread ? 1 : 0;
    if (maxRepetitions > 0) app["snmp_max_repetitions"] = maxRepetitions;
    return config;
}
