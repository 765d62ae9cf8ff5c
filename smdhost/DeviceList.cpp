#include "DeviceList.h"

#include <climits>
#include <set>

#include "ConfigFile.h"
#include "FileIdentity.h"
#include "HostExit.h"
#include "OwnerOnlyFile.h"

namespace smdhost {
namespace {

const char* const kMembers[] = {"address", "dataId", "config", "cache"};

// A name in the devices file, seen from the folder smdhost runs in.
std::string besideList(const std::string& listPath, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    const std::size_t slash = listPath.rfind('/');
    return slash == std::string::npos ? name : listPath.substr(0, slash + 1) + name;
}

class ListReader {
public:
    explicit ListReader(std::string path) : path_(std::move(path)) {}

    std::vector<DeviceEntry> read() const {
        mode_t mode = 0;
        const Json::Value list = readStrictJsonFile(path_, "devices file", &mode);
        if (!list.isArray()) throw invalid("not a JSON array of devices");
        if (list.empty()) throw invalid("no device in the array");
        if (list.size() > kMaxListedDevices)
            throw invalid(std::to_string(list.size()) + " devices, more than the " +
                          std::to_string(kMaxListedDevices) + " allowed");
        std::vector<DeviceEntry> devices;
        std::set<int> ids;
        std::vector<FileIdentity> caches;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            DeviceEntry device = readDevice(i + 1, list[i]);
            // A configuration of its own file was held to that file's mode.
            const char* secret = device.configFile ? nullptr : secretSettingIn(device.config);
            if (secret != nullptr)
                requireOwnerOnly(mode, "devices file " + path_ + ", which holds \"" + secret +
                                           "\" (device " + std::to_string(i + 1) + "),");
            if (!ids.insert(device.dataId).second)
                throw invalidDevice(i + 1, "data id " + std::to_string(device.dataId) +
                                               " is taken by another device");
            if (device.cache) {
                const FileIdentity cache = fileIdentity(*device.cache);
                for (const FileIdentity& other : caches)
                    if (sameFile(cache, other))
                        throw invalidDevice(
                            i + 1, "cache file " + *device.cache + " is taken by another device");
                caches.push_back(cache);
            }
            devices.push_back(std::move(device));
        }
        return devices;
    }

private:
    HostExit invalid(const std::string& why) const {
        return failure("invalid devices file " + path_ + ": " + why);
    }
    HostExit invalidDevice(Json::ArrayIndex place, const std::string& why) const {
        return invalid("device " + std::to_string(place) + ": " + why);
    }

    DeviceEntry readDevice(Json::ArrayIndex place, const Json::Value& entry) const {
        if (!entry.isObject()) throw invalidDevice(place, "not a JSON object");
        for (const std::string& name : entry.getMemberNames()) {
            bool known = false;
            for (const char* member : kMembers) known = known || name == member;
            if (!known) throw invalidDevice(place, "unknown member \"" + name + "\"");
        }
        DeviceEntry device;
        const Json::Value& address = entry["address"];
        if (!address.isString() || address.asString().empty())
            throw invalidDevice(place, "\"address\" must be a text that is not empty");
        device.address = address.asString();

        const Json::Value& id = entry["dataId"];
        if (!id.isIntegral() || !id.isInt())
            throw invalidDevice(place, "\"dataId\" must be a whole number from " +
                                           std::to_string(INT_MIN) + " to " +
                                           std::to_string(INT_MAX));
        device.dataId = id.asInt();

        const Json::Value& config = entry["config"];
        if (config.isObject()) {
            device.config = config;
        } else if (config.isString() && !config.asString().empty()) {
            device.configFile = besideList(path_, config.asString());
            device.config = readDeviceConfig(device.configFile);
        } else {
            throw invalidDevice(place, "\"config\" must be a JSON object or a file name");
        }

        if (entry.isMember("cache")) {
            const Json::Value& cache = entry["cache"];
            if (!cache.isString() || cache.asString().empty())
                throw invalidDevice(place, "\"cache\" must be a file name");
            device.cache = besideList(path_, cache.asString());
        }
        return device;
    }

    std::string path_;
};

}  // namespace

std::vector<DeviceEntry> readDeviceList(const std::string& path) { return ListReader(path).read(); }

}  // namespace smdhost
