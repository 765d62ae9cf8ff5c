// Command-line options that replace "appSetting" keys of the configuration.
#pragma once

#include <json/value.h>

#include "SmdhostOptions.h"

namespace smdhost {

// --community, --timeout-ms, --retries and --max-repetitions replace
// "snmp_community", "snmp_timeout_ms", "snmp_retries" and
// "snmp_max_repetitions"; --walk-report sets "walk_report" to 1. A number
// given in digits goes in as a JSON number, anything else as a text, which
// the device checks as it checks the file's values. Throws HostExit when
// "appSetting" is there but not an object.
void applyOverrides(Json::Value& config, const Options& options);

}  // namespace smdhost
