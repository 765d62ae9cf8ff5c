/*
 * Holds the fixed table that ties each command line option to the "appSetting" key it replaces,
 * with its value's kind and its help text. The rows are plain constant data in the member order of
 * AppSettingOverride, and their order matters to the code that reads them.
 */
#include "AppSettingOverrides.h"

namespace smdhost {
namespace {

// Shared by the seven rows from --snmp-version on; the first five have a null appliedAs and are
// named by their own option.
constexpr const char* kV3 = "an SNMPv3 option";

}  // namespace

// The count also stands in the header's declaration, so a new row changes both. A count larger
// than the rows given would still compile and leave rows with null pointers at the end.
const std::array<AppSettingOverride, 12> kAppSettingOverrides = {{
    {"--community", "TEXT", "snmp_community", OverrideKind::Text,
     "replaces appSetting \"snmp_community\"; never shown", nullptr},
    {"--timeout-ms", "MS", "snmp_timeout_ms", OverrideKind::Number,
     "replaces appSetting \"snmp_timeout_ms\"", nullptr},
    {"--retries", "N", "snmp_retries", OverrideKind::Number, "replaces appSetting \"snmp_retries\"",
     nullptr},
    {"--max-repetitions", "N", "snmp_max_repetitions", OverrideKind::Number,
     "replaces appSetting \"snmp_max_repetitions\"", nullptr},
    {"--walk-report", nullptr, "walk_report", OverrideKind::Flag,
     "sets appSetting \"walk_report\" to 1", nullptr},
    {"--snmp-version", "2c|3", "snmp_version", OverrideKind::Text,
     "replaces appSetting \"snmp_version\"", kV3},
    {"--security-name", "USER", "snmp_security_name", OverrideKind::Text,
     "replaces appSetting \"snmp_security_name\"", kV3},
    {"--security-level", "LEVEL", "snmp_security_level", OverrideKind::Text,
     "replaces appSetting \"snmp_security_level\" (noAuthNoPriv, authNoPriv, authPriv)", kV3},
    {"--auth-protocol", "NAME", "snmp_auth_protocol", OverrideKind::Text,
     "replaces appSetting \"snmp_auth_protocol\" (MD5, SHA, SHA-256, ...)", kV3},
    {"--priv-protocol", "NAME", "snmp_priv_protocol", OverrideKind::Text,
     "replaces appSetting \"snmp_priv_protocol\" (DES, AES, ...)", kV3},
    {"--auth-passphrase-file", "FILE", "snmp_auth_passphrase", OverrideKind::PassphraseFile,
     "replaces appSetting \"snmp_auth_passphrase\" with the file's text; never shown", kV3},
    {"--priv-passphrase-file", "FILE", "snmp_priv_passphrase", OverrideKind::PassphraseFile,
     "replaces appSetting \"snmp_priv_passphrase\" with the file's text; never shown", kV3},
}};

}  // namespace smdhost
