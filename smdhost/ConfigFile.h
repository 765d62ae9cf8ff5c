// The device's JSON configuration as smdhost reads it from a file.
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

namespace smdhost {

// No path gives {}. Throws HostExit (exit code 2) when the file cannot be read,
// is not JSON, or is not a JSON object.
Json::Value readDeviceConfig(const std::optional<std::string>& path);

}  // namespace smdhost
