// What follows every committed or cached record.
#pragma once

#include <cstring>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "LineOutput.h"
#include "SettingsId.h"
#include "SortedMemberCursor.h"
#include "ttime.h"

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
    // One settings id string for the whole map: rewritten in place per
    // signal, it keeps its storage instead of being built for each.
    std::string settingsId;
    SortedMemberCursor readings(jsonData_);
    for (const auto& signal : aiSignalMap_) {
        const std::string& signalKey = signal.first;
        const std::string& signalId = signal.second.first;
        const std::string& signalName = signal.second.second;

        const Json::Value* current = readings.find(signalKey);
        if (current == nullptr || current->isNull()) continue;
        assignSettingsId(settingsId, signalId);
        const float value = current->asFloat();
        this->CheckThreshold(settingsId, signalName, value, 1);
        CheckAOReport(settingsId, signalId, current->asFloat());
    }
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::checkThresholdMaps() {
    std::lock_guard<std::mutex> lock(mutex_);
    CheckSignalThresholdMap(upThresholdMap_, true);
    CheckSignalThresholdMap(up2ThresholdMap_, true);
    CheckSignalThresholdMap(lowThresholdMap_, false);
    CheckSignalThresholdMap(low2ThresholdMap_, false);
}
