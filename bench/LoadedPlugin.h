// The plug-in loaded the way the host loads it, and devices made by its provider.
#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "Provider.h"

class SMDVDevice;

class LoadedPlugin {
public:
    // Throws std::runtime_error when the library or its entry point is missing.
    explicit LoadedPlugin(const std::string& path);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // A device as the host sets one up: data id and address first, then InitSetting.
    std::unique_ptr<SMDVDevice> createDevice(int dataId, const std::string& address,
                                             const Json::Value& config) const;

private:
    void* handle_ = nullptr;
    ProviderList providers_;
};

// The "appSetting" object a benchmark device gets; maxRepetitions 0 leaves the
// request in its default shape.
Json::Value benchConfig(const std::string& community, int maxRepetitions, bool useThread);
