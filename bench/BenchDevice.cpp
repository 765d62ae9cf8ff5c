/*
 * Turns benchmark options into a configured device: benchConfig builds the settings tree,
 * mergeAppSetting can overwrite parts of it from a file, and createDevice hands the result to
 * InitSetting. Overrides therefore count only when merged before createDevice.
 */
#include "BenchDevice.h"

#include <fstream>
#include <stdexcept>

#include <json/reader.h>

#include "SMDVDevice.h"

standin::DevicePtr createDevice(const standin::LoadedPlugin& plugin, int dataId,
                                const std::string& address, const Json::Value& config) {
    standin::DevicePtr device = plugin.makeDevice();
    device->dataId = dataId;
    device->deviceAddress = address;
    device->InitSetting(config);
    return device;
}

Json::Value benchConfig(const std::string& community, int maxRepetitions, bool useThread) {
    Json::Value config(Json::objectValue);
    Json::Value& app = config["appSetting"];
    app["snmp_community"] = community;
    app["use_thread"] = useThread ? 1 : 0;
    if (maxRepetitions > 0) app["snmp_max_repetitions"] = maxRepetitions;
    return config;
}

void mergeAppSetting(Json::Value& config, const std::string& file) {
    std::ifstream in(file);
    Json::Value extra;
    Json::CharReaderBuilder reader;
    std::string errors;
    // A file that cannot be opened reads as empty and fails to parse, so it ends here too.
    if (!Json::parseFromStream(reader, in, &extra, &errors) || !extra.isObject())
        throw std::runtime_error("--app-setting " + file + " is not a JSON object");
    // Whole values are replaced: a nested object in the file is not merged into the old one.
    for (const std::string& key : extra.getMemberNames()) config["appSetting"][key] = extra[key];
}
