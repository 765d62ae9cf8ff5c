// smdhost's options that replace "appSetting" keys of every device's
// configuration. One row per option drives both the command line (its name,
// value and help) and the override step, so a new override is a row here
// and its lines in the manuals.
#pragma once

#include <array>

namespace smdhost {

enum class OverrideKind {
    Text,            // the value, as a text
    Number,          // digits go in as a JSON number, anything else as a text,
                     // which the device refuses as it refuses the file's
    PassphraseFile,  // the value names a file; its text goes in, never shown
    Flag,            // takes no value; the key is set to 1
};

struct AppSettingOverride {
    const char* option;       // "--timeout-ms"
    const char* placeholder;  // "MS" in --help; none for a flag
    const char* key;          // "snmp_timeout_ms"
    OverrideKind kind;
    const char* help;
    // How a refusal names the option when "appSetting" is not an object;
    // none: by its name.
    const char* appliedAs;
};

// In the order --help lists them and the override step applies them.
extern const std::array<AppSettingOverride, 12> kAppSettingOverrides;

}  // namespace smdhost
