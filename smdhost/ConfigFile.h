// The device's JSON configuration as smdhost reads it from a file.
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

namespace smdhost {

// Any JSON value, read as strictly as a device's configuration: no trailing
// commas, no key twice, nothing after the value. `what` names the file in
// the messages ("config file"). Throws HostExit (exit code 2) when the file
// cannot be read or is not JSON. Numbers are read in the classic locale: the
// global locale is the classic one while the file is parsed, so no other
// thread may be running then.
Json::Value readStrictJsonFile(const std::string& path, const std::string& what);

// No path gives {}. Throws HostExit (exit code 2) when the file cannot be read,
// is not JSON, or is not a JSON object.
Json::Value readDeviceConfig(const std::optional<std::string>& path);

}  // namespace smdhost
