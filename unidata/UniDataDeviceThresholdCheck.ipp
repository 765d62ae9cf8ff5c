// Threshold evaluation with hysteresis over one threshold map.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "Hysteresis.h"
#include "KeptFloatText.h"
#include "RoundReadings.h"

namespace lvc {

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::CheckSignalThresholdMap(ThresholdMap& map, bool upper) {
    roundReadings_.load(jsonData_);
    checkThresholdMap(map, upper, limitTexts_[kMapAloneTexts]);
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::checkThresholdMap(ThresholdMap& map, bool upper,
                                                             std::vector<LimitTexts>& texts) {
    // What a signal whose alarm is not active is described as.
    static const std::string kNoDescription;
    const lvc::TextLead side =
        upper ? lvc::TextLead::AboveThreshold : lvc::TextLead::BelowThreshold;
    RoundReadings::Cursor readings(roundReadings_);
    std::size_t at = 0;
    for (auto& item : map) {
        const std::string& signalName = item.first;
        ThresholdEntry& entry = item.second;
        const std::size_t slot = at++;

        RoundReadings::Reading* current = readings.find(signalName);
        if (current == nullptr || !current->numeric) continue;
        const float value = current->number;
        const float threshold = std::get<kLimitValue>(entry);

        bool& active = std::get<kActive>(entry);
        // Written back before the host hears of it: should the host call
        // throw, the state still matches what this round decided.
        active =
            hysteresis::nextActive(upper, active, value, threshold, std::get<kRecoverValue>(entry));

        const std::string& valueText = current->text.of(value);
        const std::string* described = &kNoDescription;
        if (active) {
            // Made when a limit of the map is first crossed, not before: a
            // map whose limits hold keeps no texts, and its device's heap
            // stays as it was before the first round.
            if (texts.size() < map.size()) texts.resize(map.size());
            LimitTexts& limitTexts = texts[slot];
            // "current value" and the value, then "above threshold:" or
            // "below threshold:" and the limit: each number written once, and
            // the whole kept beside both while neither changes.
            limitTexts.limit.of(threshold, side);
            described = &limitTexts.description.joined(lvc::TextLead::CurrentValue, current->text,
                                                       limitTexts.limit);
        }
        this->CheckThresholdBool(std::get<kAlarmLevel>(entry), signalName,
                                 std::get<kAlarmId>(entry), valueText, *described, active, 1);
    }
}

}  // namespace lvc
