#include "ConfigOverrides.h"

#include <cstdlib>
#include <string>

#include "AppSettingOverrides.h"
#include "HostExit.h"
#include "PassphraseFile.h"

namespace smdhost {
namespace {

Json::Value numberOrText(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 18 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (digits)
        return Json::Value(static_cast<Json::Int64>(std::strtoll(text.c_str(), nullptr, 10)));
    return Json::Value(text);
}

Json::Value valueOf(const AppSettingOverride& o, const std::string& given) {
    switch (o.kind) {
    case OverrideKind::Number:
        return numberOrText(given);
    case OverrideKind::PassphraseFile:
        return Json::Value(readPassphraseFile(given, passphraseFileWhat(o.option)));
    case OverrideKind::Flag:
        return Json::Value(1);
    case OverrideKind::Text:
        break;
    }
    return Json::Value(given);
}

Json::Value& appSetting(Json::Value& config, const AppSettingOverride& o) {
    Json::Value& app = config["appSetting"];
    if (!app.isNull() && !app.isObject())
        throw failure(std::string(o.appliedAs != nullptr ? o.appliedAs : o.option) +
                      " cannot be applied: \"appSetting\" of the configuration is not an object");
    return app;
}

}  // namespace

std::string passphraseFileWhat(const char* option) {
    std::string what = std::string(option).substr(2);
    for (char& c : what)
        if (c == '-') c = ' ';
    return what;
}

void applyOverrides(Json::Value& config, const Options& options) {
    for (const AppSettingOverride& o : kAppSettingOverrides) {
        const auto given = options.appSettings.find(o.key);
        if (given == options.appSettings.end()) continue;
        Json::Value& app = appSetting(config, o);
        app[o.key] = valueOf(o, given->second);
    }
}

}  // namespace smdhost
