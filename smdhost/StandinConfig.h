// Keys of the device configuration that only the stand-in host reads; the
// device never looks at them.
//
// "standinAoSettings": { "<signal id>": { "changeCheck": true, "changeDelta": 0.5, ... } }
//   fills the host's analog report settings (aoSettings) before InitSetting.
//   Fields by name: "changeCheck", "percentCheck", "periodicCheck" (booleans),
//   "changeDelta", "percentDelta", "periodMinutes", "lastValue" (numbers),
//   "lastTime" (a whole number of seconds); a field left out is zero.
// "standinSignalValues": { "<member>": 231.5, ... }
//   the cabinet device's current values (its jsonData_), which it never fills
//   itself, so that a round's checks find something: mode 1 looks members up
//   by [AI] signal key, mode 5 by "SignalName". Written once before
//   InitSetting and never changed; every member must be a JSON number.
// "standinFailCall": "<host operation>"
//   makes that stand-in operation (e.g. "SendSP", "InitSetting") throw
//   std::runtime_error each time it is called, to try a host that fails.
// "standinCallDelayMs": { "<host operation>": 5000, ... }
//   makes that stand-in operation wait so many milliseconds (0 to 60000)
//   each time it is called, before it does anything, to try a slow host.
#pragma once

#include <map>
#include <string>

#include <json/value.h>

#include "SMDVDevice.h"

namespace smdhost {

using AoSettingsMap = std::map<std::string, SMDVDevice::BAOSetting>;

// Throws HostExit (exit code 2) on a value of the wrong shape or an unknown field.
AoSettingsMap readAoSettings(const Json::Value& config);

// Null when the key is absent; throws HostExit (exit code 2) when it is not
// an object of numbers.
Json::Value readSignalValues(const Json::Value& config);

// Empty when the key is absent; throws HostExit when it is not a string.
std::string readFailCall(const Json::Value& config);

using CallDelays = std::map<std::string, int>;  // milliseconds by host operation

// Empty when the key is absent; throws HostExit when it is not an object of
// whole numbers from 0 to 60000.
CallDelays readCallDelays(const Json::Value& config);

}  // namespace smdhost
