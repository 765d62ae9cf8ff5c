// One limit of one signal: what the threshold maps hold per signal name.
#pragma once

#include <map>
#include <string>
#include <tuple>

namespace lvc {

// (alarmId, value, recoverValue, active, level)
using ThresholdEntry = std::tuple<std::string, float, float, bool, int>;
using ThresholdMap = std::map<std::string, ThresholdEntry>;

// Element indices of ThresholdEntry, so that std::get reads by meaning.
enum ThresholdField : std::size_t {
    kAlarmId = 0,
    kLimitValue = 1,
    kRecoverValue = 2,
    kActive = 3,
    kAlarmLevel = 4,
};

}  // namespace lvc
