// The devices of one smdhost run: the one the single-device options describe,
// or those of a --devices file, a JSON array such as
//   [{"address": "127.0.0.1:16100", "dataId": 7, "config": "cabinet7.json",
//     "cache": "cabinet7.cache"},
//    {"address": "127.0.0.1:16101", "dataId": 8, "config": {"appSetting": {...}}}]
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

namespace smdhost {

struct DeviceEntry {
    std::string address;
    int dataId = 1;
    Json::Value config{Json::objectValue};  // a JSON object
    std::optional<std::string> configFile;  // the file it was read from, if any
    std::optional<std::string> cache;
};

// More devices than this in one file are refused: each threaded one is a thread.
constexpr std::size_t kMaxListedDevices = 4096;

// Reads a --devices file. "address" (a text that is not empty), "dataId" (a
// whole number) and "config" (an object, or the name of a file holding one)
// are needed, "cache" (a file name) may be there, and nothing else. File
// names are taken relative to the folder of the devices file. Two devices may
// share neither a data id nor a cache file, however the file is named
// (FileIdentity.h). Throws HostExit (exit code 2)
// with one line naming the file, the device by its place from 1, and what is
// wrong.
std::vector<DeviceEntry> readDeviceList(const std::string& path);

}  // namespace smdhost
