// What follows every committed or cached record.
#pragma once

#include <cstring>
#include <iostream>

#include <boost/date_time/posix_time/posix_time.hpp>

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

    // TODO(round completion issue): the check step of modes 1 and 5.

    std::cout << "rvSize is " << this->ruleValues.size() << std::endl;
    const bool batch = this->DoBatchCheckThreshold(this->ruleValues);
    this->checkResultFlag = batch || this->checkResultFlag;
    this->SaveDeviceHistory(bytes, sizeof(Record));
    this->ruleValues.clear();
}
