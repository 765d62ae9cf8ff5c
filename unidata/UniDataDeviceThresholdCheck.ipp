// Threshold evaluation with hysteresis over one threshold map.
#pragma once

#include <string>
#include <tuple>

#include "FloatText.h"
#include "Hysteresis.h"
#include "SortedMemberCursor.h"

namespace threshold_text {
// The host's wording, UTF-8: "current value", "above threshold:", "below threshold:".
constexpr const char kCurrentValue[] = "当前值";
constexpr const char kAboveThreshold[] = "高于阈值:";
constexpr const char kBelowThreshold[] = "低于阈值:";
}  // namespace threshold_text

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::CheckSignalThresholdMap(ThresholdMap& map, bool upper) {
    // Kept across the signals of a map, so that a round builds its texts in
    // the same storage instead of allocating two strings per signal.
    std::string valueText;
    std::string description;
    SortedMemberCursor readings(jsonData_);
    for (auto& item : map) {
        const std::string& signalName = item.first;
        ThresholdEntry& entry = item.second;

        const Json::Value* current = readings.find(signalName);
        if (current == nullptr || !current->isNumeric()) continue;
        const float value = current->asFloat();
        const float threshold = std::get<kLimitValue>(entry);

        bool& active = std::get<kActive>(entry);
        // Written back before the host hears of it: should the host call
        // throw, the state still matches what this round decided.
        active =
            hysteresis::nextActive(upper, active, value, threshold, std::get<kRecoverValue>(entry));

        valueText.clear();
        appendFloatText(valueText, value);
        description.clear();
        if (active) {
            description += threshold_text::kCurrentValue;
            description += valueText;
            description +=
                upper ? threshold_text::kAboveThreshold : threshold_text::kBelowThreshold;
            appendFloatText(description, threshold);
        }
        this->CheckThresholdBool(std::get<kAlarmLevel>(entry), signalName,
                                 std::get<kAlarmId>(entry), valueText, description, active, 1);
    }
}
