// The cabinet device that smdhost drives: made by the plug-in's provider and
// checked to be the cabinet's device before smdhost uses it as one.
#pragma once

#include <optional>
#include <string>

#include "PluginLoader.h"
#include "SMDSocketDevice.h"
#include "UniDataDevice.h"
#include "lowvoltagecabinet_Data.h"

namespace smdhost {

// The device the cabinet driver makes. Only its template's members are
// reached, from the headers; none of the driver's code is linked in.
using CabinetDevice = lvc::UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0>;

class LoadedCabinet {
public:
    // Loads the plug-in and makes one device; throws HostExit (exit code 2)
    // naming what failed, or saying what the device is when it is not the
    // cabinet's.
    explicit LoadedCabinet(const std::string& pluginPath);

    // The same device as the socket device the host polls and as the cabinet.
    SMDSocketDevice& socketDevice() const { return *socketDevice_; }
    CabinetDevice& cabinet() const { return *cabinet_; }

    // The device's own stop: a walk in progress, on any thread, gives up at
    // once, and the device samples no more. Returns at once.
    void stopSampling() const;

    // Whether the device's last settings step refused settings it cannot
    // walk with; nullopt from a plug-in too old to say.
    std::optional<bool> settingsRefused() const;

    // Destroys the device; no thread may be inside it.
    void destroy() { device_.reset(); }

private:
    // lowvoltagecabinet::StopSampling(), a non-virtual member of the class.
    using StopSampling = void (*)(void* self);
    // lowvoltagecabinet::SettingsRefused() const.
    using SettingsRefused = bool (*)(const void* self);

    standin::LoadedPlugin plugin_;
    standin::DevicePtr device_;
    SMDSocketDevice* socketDevice_ = nullptr;
    CabinetDevice* cabinet_ = nullptr;
    StopSampling stopSampling_ = nullptr;
    SettingsRefused settingsRefused_ = nullptr;  // null: an older plug-in
};

// Throws HostExit (exit code 2) when the device refused its settings for
// good: it would never walk, so no run of it can publish a walked record.
// `address` names the device in the line.
void requireSettingsTaken(const LoadedCabinet& loaded, const std::string& address);

}  // namespace smdhost
