// The device's JSON configuration as smdhost reads it from a file.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include <json/value.h>

namespace smdhost {

// Any JSON value, read as strictly as a device's configuration: no trailing
// commas, no key twice, nothing after the value. `what` names the file in
// the messages ("config file"). Throws HostExit (exit code 2) when the file
// cannot be read or is not JSON. Numbers are read in the classic locale: the
// global locale is the classic one while the file is parsed, so no other
// thread may be running then.
// `mode`, when given, is set to the mode of the file as it was opened.
Json::Value readStrictJsonFile(const std::string& path, const std::string& what,
                               mode_t* mode = nullptr);

// No path gives {}. Throws HostExit (exit code 2) when the file cannot be read,
// is not JSON, is not a JSON object, or holds a secret (secretSettingIn) and
// is open to its group or others.
Json::Value readDeviceConfig(const std::optional<std::string>& path);

// The first "appSetting" key of a configuration whose value is a secret: a
// passphrase, or a community other than the plug-in's built-in one (which
// every installation shares and the manuals name); nullptr for none.
const char* secretSettingIn(const Json::Value& config);

}  // namespace smdhost
