// How the texts of the settings become values: numbers follow the C library's
// strtol (base 10) and strtod rules, so "5.9" is mode 5 and "abc" is 0, and the
// settings-file values are split at their first comma.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include <json/value.h>

#include "ClassicNumbers.h"

namespace lvc {

// strtol's value of the text, held in an int. The controller's long is 32 bits,
// so texts beyond an int saturate there; they saturate the same way here.
inline int settingsTextToInt(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// strtod's value of the text ("C" locale), rounded to the nearest float. A double beyond the
// float range rounds to the largest float or to infinity as the hardware would;
// converting it with a plain cast is undefined.
inline float settingsTextToFloat(const std::string& text) {
    const double value = lvc::classicStrtod(text.c_str(), nullptr);
    // Half a unit in the last place above FLT_MAX: from here on, nearest is infinity.
    constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
    if (std::fabs(value) >= kOverflow) return value > 0 ? HUGE_VALF : -HUGE_VALF;
    if (std::fabs(value) > FLT_MAX) return value > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<float>(value);
}

// A member of an object, or null when the value is not an object (a non-object
// has no members; jsoncpp would throw on the look-up).
inline const Json::Value& settingsMember(const Json::Value& object, const char* key) {
    return object.isObject() ? object[key] : Json::Value::nullSingleton();
}

// An [AI] value "id,name": split at the first comma, the name keeps any later
// ones. Without a comma the whole value is both the id and the name.
inline std::pair<std::string, std::string> splitAiValue(const std::string& value) {
    const std::string::size_type comma = value.find(',');
    if (comma == std::string::npos) return {value, value};
    return {value.substr(0, comma), value.substr(comma + 1)};
}

// An [ALARM] value "id[,anything]": the id before the first comma.
inline std::string alarmIdOfValue(const std::string& value) {
    return value.substr(0, value.find(','));
}

}  // namespace lvc
