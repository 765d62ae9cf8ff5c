// What follows every committed or cached record.
#pragma once

#include <cstring>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "LineOutput.h"
#include "RoundReadings.h"
#include "ttime.h"

namespace lvc {

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::RunCheckThreshold() {}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::GenJsonData() {}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::RoundDone() {
    if (!this->recordReady) this->recordReady = true;

    const boost::posix_time::ptime now = boost::posix_time::second_clock::local_time();
    this->sampleTime = now;
    const TTime stamp = get_ttime(now);
    data_.round_time_32 = stamp.time32;
    data_.round_time_16 = stamp.time16;
    data_.round_time_8 = stamp.time8;

    const auto* bytes = reinterpret_cast<const unsigned char*>(&data_);
    SMDVDevice::SendSP(0, bytes, sizeof(Record), false);
    this->Reset();
    this->checkResultFlag = false;
    this->roundStatus = 1;
    this->RunCheckThreshold();

    switch (b_mode_.load()) {
    case 1:
        GenJsonData();
        checkAnalogSignals();
        break;
    case 5:
        GenJsonData();
        checkThresholdMaps();
        break;
    default:
        break;
    }

    lvc::infoLine("rvSize is ", this->ruleValues.size());
    const bool batch = this->DoBatchCheckThreshold(this->ruleValues);
    this->checkResultFlag = batch || this->checkResultFlag;
    this->SaveDeviceHistory(bytes, sizeof(Record));
    this->ruleValues.clear();
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::checkAnalogSignals() {
    std::lock_guard<std::mutex> lock(mutex_);
    roundReadings_.loadUnlessFilled(jsonData_);
    RoundReadings::Cursor readings(roundReadings_);
    analogPlan_.resolve(this->aoSettings);
    bool planHolds = analogPlan_.size() == aiSignalMap_.size();
    std::size_t index = 0;
    for (const auto& signal : aiSignalMap_) {
        const std::size_t at = index++;
        const std::string& signalKey = signal.first;
        const std::string& signalId = signal.second.first;
        const std::string& signalName = signal.second.second;

        const RoundReadings::Reading* current = readings.find(signalKey);
        if (current == nullptr || current->null) continue;
        const bool planned = analogPlan_.holds(at, signalId);
        planHolds = planHolds && planned;
        const std::string& settingsId =
            planned ? analogPlan_.settingsId(at) : analogPlan_.unplannedSettingsId(signalId);
        // A reading that is no number but converts (true, false) is checked
        // as what it converts to; one that does not throws, as it always did.
        const float value = current->numeric ? current->number : current->value->asFloat();
        this->CheckThreshold(settingsId, signalName, value, 1);
        // An entry the round did not find before the checks may have come
        // since (this round's own, a signal id met twice): searched for.
        SMDVDevice::BAOSetting* entry = planned ? analogPlan_.entry(at) : nullptr;
        if (entry == nullptr) entry = aoEntryFor(settingsId, signalId);
        if (entry != nullptr) reportIfDue(*entry, signalId, value);
    }
    // Signals skipped for want of a reading were not compared: the plan is
    // made again only when a compared one differed, or the count did.
    if (!planHolds) analogPlan_.make(aiSignalMap_);
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::checkThresholdMaps() {
    std::lock_guard<std::mutex> lock(mutex_);
    // One reading of the values for the four families, so that a value
    // checked against four limits is found and written out once.
    roundReadings_.loadUnlessFilled(jsonData_);
    checkThresholdMap(upThresholdMap_, true, limitTexts_[0]);
    checkThresholdMap(up2ThresholdMap_, true, limitTexts_[1]);
    checkThresholdMap(lowThresholdMap_, false, limitTexts_[2]);
    checkThresholdMap(low2ThresholdMap_, false, limitTexts_[3]);
}

}  // namespace lvc
