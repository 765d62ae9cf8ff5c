// The settings step: working mode, settings file, threshold settings.
//
// The sampling thread may already be running when the settings load (it is
// started first), and every round reads aiSignalMap_ and the threshold maps
// under mutex_. So files and JSON are read, and the log written, outside the
// lock into local content, which is then applied under mutex_ in one step: a
// round sees a map as it was before a step or after it, never half rebuilt.
// Nothing here catches: what was applied before an error stays applied, and
// the error reaches the caller before the host's own settings step.
#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "IniSectionHeaders.h"
#include "LineOutput.h"
#include "SettingsFileSearch.h"
#include "SettingsFileText.h"
#include "SettingsText.h"
#include "ThresholdFamilies.h"

namespace lvc {

// The parts of a mode 3 alarm code, in order; each is followed by ";".
constexpr const char* kAlarmCodeParts[] = {"NMAlarmID", "ID", "SignalNumber"};

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::InitSetting(const Json::Value& config) {
    storeDataId();

    const Json::Value& app = settingsMember(config, "appSetting");
    const Json::Value& mode = settingsMember(app, "b_mode");
    if (!mode.isNull()) {
        const int value = settingsTextToInt(mode.asString());
        b_mode_ = value;
        lvc::infoLine("InitSetting ", dataIdForLog(), " b_mode_:", value);
    }

    switch (b_mode_.load()) {
    case 1:
        loadSettingsFile();
        break;
    case 3:
        loadAlarmCodes(config);
        break;
    case 5:
        loadThresholdMaps(config);
        break;
    default:
        break;
    }
    return SMDVDevice::InitSetting(config);
}

template <typename Record, typename Base, int Variant>
std::uint32_t UniDataDevice<Record, Base, Variant>::dataIdForLog() const {
    return static_cast<std::uint32_t>(this->DataId());
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::loadSettingsFile() {
    const std::uint32_t id = dataIdForLog();
    const std::string model = this->DeviceType();
    const std::string path = findSettingsFile(std::to_string(id), model);
    if (path.empty()) {
        lvc::infoLine("data_id:", id, " model:", model, " b ini not found");
    }
    lvc::infoLine("parse ini/yaml filename:", path);
    if (path.empty()) return;

    if (!isYamlSettingsFile(path)) readSettingsFile(path);

    // Only this step writes aiSignalMap_, so reading it here needs no lock.
    lvc::infoLine("AI ", id);
    for (const auto& signal : aiSignalMap_) {
        lvc::infoLine("first:", signal.first, " second:", signal.second.first,
                      " name:", signal.second.second);
    }
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::readSettingsFile(const std::string& path) {
    // As the INI reader reads a file by its name (in the default locale, its
    // errors naming the file), from the text read whole first.
    const std::string text = readSettingsFileText(path);
    boost::property_tree::ptree tree;
    {
        std::istringstream stream(text);
        stream.imbue(std::locale());
        try {
            boost::property_tree::read_ini(stream, tree);
        } catch (const boost::property_tree::ini_parser_error& e) {
            throw boost::property_tree::ini_parser_error(e.message(), path, e.line());
        }
    }

    // The reader drops a section without keys: a header that has none still
    // counts as the section, present and empty. Without the header, the
    // tree's own error for the missing node leaves here: for [AI] before
    // anything is stored, for [ALARM] after the [AI] entries are.
    const boost::property_tree::ptree none;
    const auto section = [&tree, &text,
                          &none](const char* name) -> const boost::property_tree::ptree& {
        const auto found = tree.find(name);
        if (found == tree.not_found() && iniSectionHeaders(text).count(name) != 0) return none;
        return tree.get_child(name);
    };

    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> signals;
    for (const auto& line : section("AI")) {
        signals.emplace_back(line.first, splitAiValue(line.second.data()));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& signal : signals) aiSignalMap_[signal.first] = std::move(signal.second);
    }

    // No round reads alarmSignalIdMap_: it is written as it is logged.
    for (const auto& line : section("ALARM")) {
        const std::string alarmId = alarmIdOfValue(line.second.data());
        alarmSignalIdMap_[line.first] = alarmId;
        lvc::infoLine("alarmSignalIdMap_ ", line.first, " : ", alarmId);
    }
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::loadAlarmCodes(const Json::Value& config) {
    lvc::infoLine("here 1");
    const Json::Value& settings = settingsMember(config, "thresholdSetting");
    if (settings.isNull()) return;
    lvc::infoLine("here 2");
    // Only an object has members; any other value has none to load.
    if (!settings.isObject()) return;

    const std::uint32_t id = dataIdForLog();
    for (auto member = settings.begin(); member != settings.end(); ++member) {
        const std::string key = member.name();
        lvc::infoLine("here ", key);
        const Json::Value& entry = *member;
        if (!entry.isObject()) continue;

        const Json::Value& signalName = entry["SignalName"];
        if (!signalName.isNull()) signalNameMap_[key] = signalName.asString();

        std::string code;
        for (const char* part : kAlarmCodeParts) {
            const Json::Value& value = entry[part];
            if (value.isNull()) {
                lvc::infoLine(id, " ", part, " is missing");
            } else {
                code += value.asString();
            }
            code += ';';
        }

        int level = 0;
        float value = 0.0f;
        {
            // The host's maps: its checks may read them during a round.
            std::lock_guard<std::mutex> lock(mutex_);
            level = this->signalLevelMap[key];
            value = this->signalValueMap[key];
        }
        lvc::infoLine("mobile:", key, ":", code, " level:", level, " value:", value);
        nmAlarmCodeMap_[key] = code;
    }
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::loadThresholdMaps(const Json::Value& config) {
    using Families = decltype(kThresholdFamilies<UniDataDevice>);
    constexpr std::size_t kFamilyCount = std::extent<Families>::value;
    static_assert(threshold_families_detail::wellFormed<UniDataDevice>(),
                  "four families, keys named after them, suffixes 001 to 004, one map each");

    // The maps are rebuilt from empty, so the new content replaces the old
    // whole, also when an error stops the reading part-way.
    ThresholdMap rebuilt[kFamilyCount];
    const auto apply = [this, &rebuilt] {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < kFamilyCount; ++i) {
            (this->*kThresholdFamilies<UniDataDevice>[i].map).swap(rebuilt[i]);
        }
    };

    try {
        const Json::Value& settings = settingsMember(config, "thresholdSetting");
        if (settings.isObject()) {
            for (const Json::Value& entry : settings) {
                if (!entry.isObject()) continue;
                const Json::Value& idValue = entry["ID"];
                if (idValue.isNull()) continue;
                const std::string id = idValue.asString();
                if (id.empty()) continue;
                const Json::Value& nameValue = entry["SignalName"];
                if (nameValue.isNull()) continue;
                const std::string name = nameValue.asString();
                if (name.empty()) continue;

                for (std::size_t i = 0; i < kFamilyCount; ++i) {
                    const auto& family = kThresholdFamilies<UniDataDevice>[i];
                    readThresholdFamily(entry, name, id, family.valueKey, family.recoverKey,
                                        family.levelKey, family.suffix, rebuilt[i]);
                }
            }
        }
    } catch (...) {
        apply();
        throw;
    }
    apply();
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::readThresholdFamily(
    const Json::Value& entry, const std::string& name, const std::string& id, const char* valueKey,
    const char* recoverKey, const char* levelKey, const char* suffix, ThresholdMap& map) {
    const Json::Value& value = entry[valueKey];
    const Json::Value& recover = entry[recoverKey];
    const Json::Value& level = entry[levelKey];
    if (value.isNull() || recover.isNull() || level.isNull()) return;

    const std::string valueText = value.asString();
    const std::string recoverText = recover.asString();
    const std::string levelText = level.asString();
    if (valueText.empty() || recoverText.empty() || levelText.empty()) return;

    map[name] =
        ThresholdEntry(id + suffix, settingsTextToFloat(valueText),
                       settingsTextToFloat(recoverText), false, settingsTextToInt(levelText));
}

}  // namespace lvc
