// Loads a driver plug-in the way the monitoring host does and makes one device.
#pragma once

#include <memory>
#include <string>

#include "Provider.h"
#include "SMDSocketDevice.h"
#include "SMDVDevice.h"

namespace smdhost {

// Destroys a device through its virtual destructor, which also ends its
// sampling thread.
struct DeviceDeleter {
    void operator()(SMDVDevice* device) const { delete device; }
};
using DevicePtr = std::unique_ptr<SMDVDevice, DeviceDeleter>;

struct LoadedDevice {
    // The plug-in's code, kept loaded for the rest of the process: the
    // provider and the device run it, and whatever its libraries registered
    // at load time may run again at exit.
    void* library = nullptr;
    std::shared_ptr<Provider> provider;
    DevicePtr device;
    // The same device as the socket device the host polls.
    SMDSocketDevice* socketDevice = nullptr;
};

// dlopen with RTLD_NOW, get_providers by name, create() on the first provider;
// the device must be a socket device.
// Throws HostExit (exit code 2) naming what failed.
LoadedDevice loadDevice(const std::string& pluginPath);

}  // namespace smdhost
