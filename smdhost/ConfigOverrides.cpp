/*
 * Copies the command-line options that were given into the configuration's "appSetting" object,
 * replacing what the file said. A table drives the plain options, then come the walk report flag
 * and the SNMPv3 group. Options left out leave their keys untouched.
 */
#include "ConfigOverrides.h"

#include <cstdlib>
#include <string>

#include "HostExit.h"

namespace smdhost {
namespace {

struct Override {
    const char* option;
    const char* key;
    std::optional<std::string> Options::*value;
    bool numeric;
};

const Override kOverrides[] = {
    {"--community", "snmp_community", &Options::community, false},
    {"--timeout-ms", "snmp_timeout_ms", &Options::timeoutMs, true},
    {"--retries", "snmp_retries", &Options::retries, true},
    {"--max-repetitions", "snmp_max_repetitions", &Options::maxRepetitions, true},
};

Json::Value valueOf(const std::string& text, bool numeric) {
    // At most 18 digits always fit in an Int64, so strtoll cannot overflow; "007" becomes 7, while
    // "-5" or 19 digits stay text.
    const bool digits = !text.empty() && text.size() <= 18 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (numeric && digits)
        return Json::Value(static_cast<Json::Int64>(std::strtoll(text.c_str(), nullptr, 10)));
    return Json::Value(text);
}

// A missing "appSetting" is created as null here and turns into an object when the first key is
// assigned.
Json::Value& appSetting(Json::Value& config, const char* option) {
    Json::Value& app = config["appSetting"];
    if (!app.isNull() && !app.isObject())
        throw failure(std::string(option) +
                      " cannot be applied: \"appSetting\" of the configuration is not an object");
    return app;
}

}  // namespace

void applyOverrides(Json::Value& config, const Options& options) {
    for (const Override& o : kOverrides) {
        const std::optional<std::string>& value = options.*o.value;
        // An option given as an empty string still counts and stores "".
        if (value) appSetting(config, o.option)[o.key] = valueOf(*value, o.numeric);
    }
    if (options.walkReport) appSetting(config, "--walk-report")["walk_report"] = 1;
    const V3Overrides& v3 = options.v3;
    // Tested first because appSetting itself inserts the member and may throw, even with nothing
    // to apply.
    if (v3.version || v3.securityName || v3.securityLevel || v3.authProtocol || v3.privProtocol ||
        v3.authPassphraseFile || v3.privPassphraseFile)
        applyV3Overrides(appSetting(config, "an SNMPv3 option"), v3);
}

}  // namespace smdhost
