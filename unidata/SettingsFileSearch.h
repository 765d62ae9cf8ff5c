// Where a device's settings file is looked for, in the order tried: named after
// the data id before the model, "./ini/" before "./ini/veltra/", and within each
// pair the ".yaml" name first. A ".yaml" name ends the search but is not read.
#pragma once

#include <cstddef>
#include <string>

#include <unistd.h>

namespace lvc {

enum class SettingsFileName { DataId, Model };

struct SettingsFileCandidate {
    const char* directory;
    SettingsFileName name;
    const char* suffix;
};

constexpr const char* kYamlSuffix = ".yaml";
constexpr const char* kIniSuffix = ".ini";

constexpr SettingsFileCandidate kSettingsFileSearch[] = {
    {"./ini/", SettingsFileName::DataId, kYamlSuffix},
    {"./ini/", SettingsFileName::DataId, kIniSuffix},
    {"./ini/", SettingsFileName::Model, kYamlSuffix},
    {"./ini/", SettingsFileName::Model, kIniSuffix},
    {"./ini/veltra/", SettingsFileName::DataId, kYamlSuffix},
    {"./ini/veltra/", SettingsFileName::DataId, kIniSuffix},
    {"./ini/veltra/", SettingsFileName::Model, kYamlSuffix},
    {"./ini/veltra/", SettingsFileName::Model, kIniSuffix},
};

namespace settings_file_search_detail {

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool endsWithSlash(const char* text) {
    if (*text == '\0') return false;
    while (text[1] != '\0') ++text;
    return *text == '/';
}

// Every name is tried with both suffixes, ".yaml" first; a directory's four
// candidates stay together, the data id's name before the model's.
constexpr bool wellFormed() {
    constexpr std::size_t n = sizeof(kSettingsFileSearch) / sizeof(kSettingsFileSearch[0]);
    for (std::size_t i = 0; i < n; i += 2) {
        const SettingsFileCandidate& yaml = kSettingsFileSearch[i];
        const SettingsFileCandidate& ini = kSettingsFileSearch[i + 1];
        if (!sameText(yaml.suffix, kYamlSuffix) || !sameText(ini.suffix, kIniSuffix)) return false;
        if (yaml.name != ini.name || !sameText(yaml.directory, ini.directory)) return false;
        if (!endsWithSlash(yaml.directory)) return false;
    }
    for (std::size_t i = 0; i < n; i += 4) {
        if (kSettingsFileSearch[i].name != SettingsFileName::DataId ||
            kSettingsFileSearch[i + 2].name != SettingsFileName::Model) {
            return false;
        }
        for (std::size_t j = i + 1; j < i + 4; ++j) {
            if (!sameText(kSettingsFileSearch[i].directory, kSettingsFileSearch[j].directory)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace settings_file_search_detail

static_assert(sizeof(kSettingsFileSearch) / sizeof(kSettingsFileSearch[0]) == 8,
              "two directories, two names, two suffixes");
static_assert(settings_file_search_detail::wellFormed(),
              "candidates come in .yaml/.ini pairs, grouped by directory, data id first");

// The first candidate that exists (existence only: whether it can be read is
// the reader's concern), or the empty text when none does.
inline std::string findSettingsFile(const std::string& dataId, const std::string& model) {
    for (const SettingsFileCandidate& candidate : kSettingsFileSearch) {
        std::string path = candidate.directory;
        path += candidate.name == SettingsFileName::DataId ? dataId : model;
        path += candidate.suffix;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return std::string();
}

inline bool isYamlSettingsFile(const std::string& path) {
    const std::string suffix = kYamlSuffix;
    return path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace lvc
