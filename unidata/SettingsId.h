// The id under which an analog signal's settings are configured: the signal
// id with the characters at indices 3 and 8 set to '6' and '1'.
#pragma once

#include <cstddef>
#include <string>

namespace lvc {

constexpr std::size_t kSettingsIdDigits[] = {3, 8};
constexpr char kSettingsIdMarks[] = {'6', '1'};
static_assert(sizeof(kSettingsIdDigits) / sizeof(kSettingsIdDigits[0]) == sizeof(kSettingsIdMarks),
              "one mark per replaced position");

// An id too short to hold both positions is its own settings id: replacing
// only one of them would name a signal that nobody configured.
inline void assignSettingsId(std::string& settingsId, const std::string& signalId) {
    settingsId = signalId;
    constexpr std::size_t lastDigit = kSettingsIdDigits[1];
    if (signalId.size() <= lastDigit) return;
    for (std::size_t i = 0; i < sizeof(kSettingsIdMarks); ++i) {
        settingsId[kSettingsIdDigits[i]] = kSettingsIdMarks[i];
    }
}

inline std::string settingsIdFor(const std::string& signalId) {
    std::string settingsId;
    assignSettingsId(settingsId, signalId);
    return settingsId;
}

}  // namespace lvc
