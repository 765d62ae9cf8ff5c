// Loads a driver plug-in the way the monitoring host does: dlopen, then its
// entry point get_providers by name, then devices from its first provider.
// smdhost, the tests and the benchmarks all load the plug-in through it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Provider.h"
#include "SMDVDevice.h"

namespace standin {

// What could not be done with a plug-in; the text names the plug-in's path.
struct PluginError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A device is destroyed through its virtual destructor, as the host does.
using DevicePtr = std::unique_ptr<SMDVDevice>;

class LoadedPlugin {
public:
    // dlopen with RTLD_NOW, then get_providers by name. Throws PluginError.
    // The library stays loaded for the rest of the process: the devices run
    // its code, and the libraries it brings (net-snmp) are not made to be
    // unloaded and loaded again.
    explicit LoadedPlugin(const std::string& path);

    const std::string& path() const { return path_; }

    // A new list from the entry point, as the host gets it.
    ProviderList providers() const;

    // create() on the first provider of a new list. Throws PluginError when
    // the plug-in offers no provider, the call throws or makes no device.
    DevicePtr makeDevice() const;

    // The address of a name the library exports, or null.
    void* symbol(const char* name) const;

private:
    using GetProviders = ProviderList (*)();

    std::string path_;
    void* library_ = nullptr;
    GetProviders getProviders_ = nullptr;
};

}  // namespace standin
