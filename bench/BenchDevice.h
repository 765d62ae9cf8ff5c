// Devices of the loaded plug-in, set up as the host sets one up.
#pragma once

#include <string>

#include <json/value.h>

#include "PluginLoader.h"

// Data id and address first, then InitSetting with `config`.
standin::DevicePtr createDevice(const standin::LoadedPlugin& plugin, int dataId,
                                const std::string& address, const Json::Value& config);

// The "appSetting" object a benchmark device gets; maxRepetitions 0 leaves the
// request in its default shape.
Json::Value benchConfig(const std::string& community, int maxRepetitions, bool useThread);

// Replaces keys of `config`'s "appSetting" with those of the JSON object in `file`.
void mergeAppSetting(Json::Value& config, const std::string& file);
