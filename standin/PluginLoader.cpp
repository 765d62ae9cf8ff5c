#include "PluginLoader.h"

#include <dlfcn.h>
#include <exception>

namespace standin {

PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ != nullptr) return;
    if (const char* why = dlerror()) refusal_ = why;
}

std::string PluginLibrary::refusal(const char* unknown) const { return refusal_.value_or(unknown); }

void* PluginLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    dlerror();
    return dlsym(handle_, name);
}

LoadedPlugin::LoadedPlugin(const std::string& path) : path_(path), library_(path) {
    if (!library_.loaded())
        throw PluginError("cannot load plug-in " + path + ": " + library_.refusal("unknown error"));
    getProviders_ = asFunction<GetProviders>(symbol("get_providers"));
    if (getProviders_ == nullptr) throw PluginError("plug-in " + path + " has no get_providers");
}

ProviderList LoadedPlugin::providers() const { return getProviders_(); }

DevicePtr LoadedPlugin::makeDevice() const {
    DevicePtr device;
    try {
        const ProviderList list = getProviders_();
        if (list.empty() || !list.front())
            throw PluginError("plug-in " + path_ + " offers no provider");
        device.reset(list.front()->create());
    } catch (const PluginError&) {
        // PluginError is a std::exception too; without this clause the next one would wrap its
        // text a second time.
        throw;
    } catch (const std::exception& e) {
        throw PluginError("plug-in " + path_ + " failed to make a device: " + e.what());
    }
    if (!device) throw PluginError("plug-in " + path_ + " made no device");
    return device;
}

void* LoadedPlugin::symbol(const char* name) const { return library_.symbol(name); }

}  // namespace standin
