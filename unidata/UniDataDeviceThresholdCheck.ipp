// Threshold evaluation with hysteresis over one threshold map.
#pragma once

#include <string>
#include <tuple>

#include "Hysteresis.h"
#include "RememberedFloatTexts.h"
#include "RoundReadings.h"

namespace lvc {

namespace threshold_text {
// The host's wording, UTF-8: "current value", "above threshold:", "below threshold:".
constexpr const char kCurrentValue[] = "当前值";
constexpr const char kAboveThreshold[] = "高于阈值:";
constexpr const char kBelowThreshold[] = "低于阈值:";
}  // namespace threshold_text

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::CheckSignalThresholdMap(ThresholdMap& map, bool upper) {
    roundReadings_.load(jsonData_);
    checkThresholdMap(map, upper, nullptr);
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::checkThresholdMap(ThresholdMap& map, bool upper,
                                                             RememberedFloatTexts* limitTexts) {
    // Kept across the signals of a map, so that a round builds its texts in
    // the same storage instead of allocating a string per signal.
    std::string& description = descriptionText_;
    RoundReadings::Cursor readings(roundReadings_);
    std::size_t slot = 0;
    for (auto& item : map) {
        const std::string& signalName = item.first;
        ThresholdEntry& entry = item.second;
        const std::size_t limitSlot = slot++;

        RoundReadings::Reading* current = readings.find(signalName);
        if (current == nullptr || !current->numeric) continue;
        const float value = current->number;
        const float threshold = std::get<kLimitValue>(entry);

        bool& active = std::get<kActive>(entry);
        // Written back before the host hears of it: should the host call
        // throw, the state still matches what this round decided.
        active =
            hysteresis::nextActive(upper, active, value, threshold, std::get<kRecoverValue>(entry));

        const std::string& valueText = RoundReadings::textOf(*current);
        description.clear();
        const std::string* described = &description;
        if (active) {
            // "current value" and the value, then "above threshold:" or
            // "below threshold:" and the limit: each half written once, and
            // the whole kept beside the limit while neither half changes.
            const std::string& currentText =
                RoundReadings::ledTextOf(*current, threshold_text::kCurrentValue);
            const char* side =
                upper ? threshold_text::kAboveThreshold : threshold_text::kBelowThreshold;
            if (limitTexts != nullptr) {
                described =
                    &limitTexts->joined(limitSlot, currentText,
                                        RoundReadings::bitsOf(current->number), side, threshold);
            } else {
                description = currentText;
                description += side;
                appendFloatText(description, threshold);
            }
        }
        this->CheckThresholdBool(std::get<kAlarmLevel>(entry), signalName,
                                 std::get<kAlarmId>(entry), valueText, *described, active, 1);
    }
}

}  // namespace lvc
