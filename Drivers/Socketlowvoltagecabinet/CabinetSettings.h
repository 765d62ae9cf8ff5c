// The cabinet's own settings from "appSetting": how its SNMP session is made.
#pragma once

#include <string>

#include <json/value.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

constexpr const char* kDefaultCommunity = "Harbor57";

// Applies "snmp_community" (and any other session keys) from an "appSetting"
// object to the session template. The community text lives in `community`,
// which the template points into. A null `app` applies the defaults.
void applySessionSettings(const Json::Value& app, snmp_session& session, std::string& community);
