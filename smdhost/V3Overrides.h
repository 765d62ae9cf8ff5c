// smdhost's SNMPv3 options, which replace "appSetting" keys as the other
// overrides do. The passphrases come only from files named on the command
// line (or from the configuration file itself), never as an option's value,
// which any user could read in the process list.
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

namespace smdhost {

struct V3Overrides {
    std::optional<std::string> version;             // --snmp-version: "snmp_version"
    std::optional<std::string> securityName;        // --security-name: "snmp_security_name"
    std::optional<std::string> securityLevel;       // --security-level: "snmp_security_level"
    std::optional<std::string> authProtocol;        // --auth-protocol: "snmp_auth_protocol"
    std::optional<std::string> privProtocol;        // --priv-protocol: "snmp_priv_protocol"
    std::optional<std::string> authPassphraseFile;  // --auth-passphrase-file
    std::optional<std::string> privPassphraseFile;  // --priv-passphrase-file
};

// Writes the overrides into `app` ("appSetting", an object or null). A
// passphrase file holds the passphrase, one trailing newline (LF or CR LF)
// left out. Throws HostExit (exit code 2) for a file that cannot be read,
// naming the file and never its text.
void applyV3Overrides(Json::Value& app, const V3Overrides& overrides);

}  // namespace smdhost
