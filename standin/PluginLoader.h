// Loads a driver plug-in the way the monitoring host does: dlopen, then its
// entry point get_providers by name, then devices from its first provider.
// smdhost, the tests and the benchmarks all load the plug-in through it.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Provider.h"
#include "SMDVDevice.h"

namespace standin {

// What could not be done with a plug-in; the text names the plug-in's path.
struct PluginError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A library's address from dlsym as the function it is.
template <typename Function>
Function asFunction(void* address) {
    Function f = nullptr;
    static_assert(sizeof f == sizeof address, "a data pointer holds a function's address");
    std::memcpy(&f, &address, sizeof f);
    return f;
}

// The plug-in's library opened as the host opens it: every symbol bound now
// (RTLD_NOW), kept to itself. smdhost --check opens it so as well, to tell
// what the loader says of it. It stays loaded for the rest of the process:
// the devices run its code, and the libraries it brings (net-snmp) are not
// made to be unloaded and loaded again.
class PluginLibrary {
public:
    // A library the loader refuses is no error here: loaded() is false.
    explicit PluginLibrary(const std::string& path);

    bool loaded() const { return handle_ != nullptr; }
    // Why the loader refused it, in its own words; `unknown` when it gave none.
    std::string refusal(const char* unknown) const;
    // The address of a name the library exports, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    std::optional<std::string> refusal_;
};

// A device is destroyed through its virtual destructor, as the host does.
using DevicePtr = std::unique_ptr<SMDVDevice>;

class LoadedPlugin {
public:
    // The library opened as PluginLibrary does, then get_providers by
    // name. Throws PluginError.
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
    PluginLibrary library_;
    GetProviders getProviders_ = nullptr;
};

}  // namespace standin
