// The cabinet's own settings from "appSetting": how its SNMP session is made
// and how each request of the walk is shaped.
#pragma once

#include <string>

#include <json/value.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

constexpr const char* kDefaultCommunity = "Harbor57";
constexpr long kDefaultSnmpTimeoutMs = 10000;
constexpr int kDefaultSnmpRetries = 1;
constexpr int kMinMaxRepetitions = 1;
constexpr int kMaxMaxRepetitions = 1000;
constexpr long kDefaultMaxWalkVariables = 10000;
constexpr long kMinMaxWalkVariables = 1;
constexpr long kMaxMaxWalkVariables = 1000000;

// How the walk is made, apart from the session.
struct WalkSettings {
    // Request shape. 0 asks for the standard shape of the walk (non-repeaters
    // 1, max-repetitions 100, which yields one variable per answer); 1 to 1000
    // asks for non-repeaters 0 and that many repetitions.
    int maxRepetitions = 0;
    // A walk that takes more variables than this fails.
    long maxVariables = kDefaultMaxWalkVariables;
    // One report line on standard error after each walk.
    bool report = false;
};

// Applies "snmp_community", "snmp_timeout_ms" and "snmp_retries" to the
// session template and "snmp_max_repetitions", "snmp_max_walk_variables" and
// "walk_report" to `walk`. The community text
// lives in `community`, which the template points into. A null `app`, or an
// absent key, gives that key's default; a value of the wrong kind also keeps
// the default and writes one line naming the key to standard error (never
// the value: the community is a secret).
void applySessionSettings(const Json::Value& app, snmp_session& session, std::string& community,
                          WalkSettings& walk);

// "check_readings": non-zero hands the record's readings to the device's own
// checks every round. A non-negative integer like the other numbers; absent,
// or a bad value (with one line naming the key), gives 0.
int checkReadingsSetting(const Json::Value& app);
