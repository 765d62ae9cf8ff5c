// Command-line options that replace "appSetting" keys of the configuration.
#pragma once

#include <json/value.h>

#include "SmdhostOptions.h"

namespace smdhost {

// Each option of kAppSettingOverrides that was given replaces its key, as
// its kind says: the device checks the values as it checks the file's.
// Throws HostExit when "appSetting" is there but not an object, or a
// passphrase file cannot be read.
void applyOverrides(Json::Value& config, const Options& options);

}  // namespace smdhost
