/*
 * Opens a shared library and turns its get_providers symbol into a typed function pointer, from
 * which provider lists and devices are made. The constructor throws unless both are found, so the
 * other methods use the pointer unchecked. A device comes from a list fetched for that call alone.
 */
#include "PluginLoader.h"

#include <cstring>
#include <dlfcn.h>
#include <exception>

namespace standin {

LoadedPlugin::LoadedPlugin(const std::string& path) : path_(path) {
    library_ = dlopen(path.c_str(), RTLD_NOW);
    if (library_ == nullptr) {
        const char* why = dlerror();
        throw PluginError("cannot load plug-in " + path + ": " + (why ? why : "unknown error"));
    }
    void* entry = symbol("get_providers");
    if (entry == nullptr) throw PluginError("plug-in " + path + " has no get_providers");
    static_assert(sizeof getProviders_ == sizeof entry,
                  "a data pointer holds a function's address");
    // Copies the address bit for bit, since C++ does not guarantee a cast from a data pointer to a
    // function pointer.
    std::memcpy(&getProviders_, &entry, sizeof entry);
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

void* LoadedPlugin::symbol(const char* name) const {
    dlerror();
    return dlsym(library_, name);
}

}  // namespace standin
