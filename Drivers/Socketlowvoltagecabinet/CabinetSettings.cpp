/*
 * Points the session template at the community text kept in the caller's string, which must
 * outlive the template and stay unchanged.
 */
#include "CabinetSettings.h"

void applySessionSettings(const Json::Value& app, snmp_session& session, std::string& community) {
    const Json::Value& value = app.isObject() ? app["snmp_community"] : Json::Value::nullSingleton();
    community = value.isString() ? value.asString() : std::string(kDefaultCommunity);
    session.community = reinterpret_cast<u_char*>(&community[0]);
    session.community_len = community.size();
}
