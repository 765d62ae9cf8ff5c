#include "LoadedCabinet.h"

#include <cstring>
#include <typeinfo>

#include "HostExit.h"

namespace smdhost {
namespace {

constexpr const char* kCabinetType = "lowvoltagecabinet";
// Names of the cabinet class's members as the library exports them: its type
// information, and StopSampling().
constexpr const char* kCabinetTypeInfo = "_ZTI17lowvoltagecabinet";
constexpr const char* kStopSampling = "_ZN17lowvoltagecabinet12StopSamplingEv";
constexpr const char* kSettingsRefused = "_ZNK17lowvoltagecabinet15SettingsRefusedEv";

standin::LoadedPlugin load(const std::string& path) {
    try {
        return standin::LoadedPlugin(path);
    } catch (const standin::PluginError& e) {
        throw failure(e.what());
    }
}

}  // namespace

LoadedCabinet::LoadedCabinet(const std::string& pluginPath) : plugin_(load(pluginPath)) {
    try {
        device_ = plugin_.makeDevice();
    } catch (const standin::PluginError& e) {
        throw failure(e.what());
    }
    const std::string what = "plug-in " + pluginPath + " made a device";
    socketDevice_ = dynamic_cast<SMDSocketDevice*>(device_.get());
    if (socketDevice_ == nullptr) throw failure(what + " that is not a socket device");

    // The class's type information lives in the plug-in: the device is the
    // cabinet when its dynamic type is that class, not only when it says so.
    const std::string type = device_->DeviceType();
    const void* typeInfo = plugin_.symbol(kCabinetTypeInfo);
    cabinet_ = dynamic_cast<CabinetDevice*>(socketDevice_);
    if (type != kCabinetType || typeInfo == nullptr || cabinet_ == nullptr ||
        typeid(*device_) != *static_cast<const std::type_info*>(typeInfo))
        throw failure(what + " that is not a " + kCabinetType + " (device type \"" + type + "\")");

    void* stop = plugin_.symbol(kStopSampling);
    if (stop == nullptr)
        throw failure("plug-in " + pluginPath + " has no " + kCabinetType + "::StopSampling");
    static_assert(sizeof stopSampling_ == sizeof stop, "a data pointer holds a function's address");
    std::memcpy(&stopSampling_, &stop, sizeof stop);

    if (void* refused = plugin_.symbol(kSettingsRefused); refused != nullptr)
        std::memcpy(&settingsRefused_, &refused, sizeof refused);
}

void LoadedCabinet::stopSampling() const {
    // A non-virtual member function takes its object as its first argument
    // (the C++ ABI of both the native and the ARM targets); the object is the
    // whole cabinet device, whose type was checked above.
    stopSampling_(dynamic_cast<void*>(device_.get()));
}

std::optional<bool> LoadedCabinet::settingsRefused() const {
    if (settingsRefused_ == nullptr) return std::nullopt;
    return settingsRefused_(dynamic_cast<const void*>(device_.get()));
}

void requireSettingsTaken(const LoadedCabinet& loaded, const std::string& address) {
    if (loaded.settingsRefused().value_or(false))
        throw failure((address.empty() ? std::string("the device") : "the device at " + address) +
                      " refused its settings; it would never walk");
}

}  // namespace smdhost
