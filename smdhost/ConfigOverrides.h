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

// "auth passphrase file" for --auth-passphrase-file: how messages name the
// file an option of kind PassphraseFile names.
std::string passphraseFileWhat(const char* option);

}  // namespace smdhost
