// The settings step: working mode, settings file, threshold settings.
#pragma once

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::InitSetting(const Json::Value& config) {
    storeDataId();
    // TODO(settings issue): mode, settings file search, modes 3 and 5.
    return SMDVDevice::InitSetting(config);
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::readThresholdFamily(
    const Json::Value&, const std::string&, const std::string&, const char*, const char*,
    const char*, const char*, ThresholdMap&) {}
