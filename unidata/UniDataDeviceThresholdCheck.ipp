// Threshold evaluation with hysteresis over one threshold map.
#pragma once

#include <string>
#include <tuple>

#include "FloatText.h"
#include "Hysteresis.h"

namespace threshold_text {
// The host's wording, UTF-8: "current value", "above threshold:", "below threshold:".
constexpr const char kCurrentValue[] = "当前值";
constexpr const char kAboveThreshold[] = "高于阈值:";
constexpr const char kBelowThreshold[] = "低于阈值:";
}  // namespace threshold_text

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::CheckSignalThresholdMap(ThresholdMap& map, bool upper) {
    for (auto& item : map) {
        const std::string& signalName = item.first;
        ThresholdEntry& entry = item.second;

        const Json::Value* current =
            jsonData_.find(signalName.data(), signalName.data() + signalName.size());
        if (current == nullptr || !current->isNumeric()) continue;
        const float value = current->asFloat();
        const float threshold = std::get<kLimitValue>(entry);

        bool& active = std::get<kActive>(entry);
        // Written back before the host hears of it: should the host call
        // throw, the state still matches what this round decided.
        active =
            hysteresis::nextActive(upper, active, value, threshold, std::get<kRecoverValue>(entry));

        const std::string valueText = floatText(value);
        std::string description;
        if (active) {
            description =
                threshold_text::kCurrentValue + valueText +
                (upper ? threshold_text::kAboveThreshold : threshold_text::kBelowThreshold) +
                floatText(threshold);
        }
        this->CheckThresholdBool(std::get<kAlarmLevel>(entry), signalName,
                                 std::get<kAlarmId>(entry), valueText, description, active, 1);
    }
}
