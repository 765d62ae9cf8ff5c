// Construction and the record taken back from the host's cache.
#pragma once

#include <cstring>
#include <mutex>
#include <type_traits>

#include "LineOutput.h"

namespace lvc {

template <typename Record, typename Base, int Variant>
UniDataDevice<Record, Base, Variant>::UniDataDevice() {
    static_assert(std::is_trivially_copyable<Record>::value, "the record is copied as one block");
    std::memset(&data_, 0, sizeof(data_));
}

template <typename Record, typename Base, int Variant>
UniDataDevice<Record, Base, Variant>::~UniDataDevice() = default;

template <typename Record, typename Base, int Variant>
int UniDataDevice<Record, Base, Variant>::LoadFromCache(const unsigned char* data, int len) {
    if (data == nullptr || len != static_cast<int>(sizeof(Record))) return 0;
    {
        std::lock_guard<std::mutex> round(roundMutex_);
        if (!walkCommittedSinceSettings_) {
            std::memcpy(&data_, data, sizeof(Record));
            this->recordReady = true;
            this->RoundDone();
            return 1;
        }
    }
    // The host's cache holds a record from before this walk's, however the
    // host ordered its calls: publishing it would move the device back in time.
    lvc::errorLine(this->deviceType, ": cached record for ", this->deviceAddress,
                   " refused: a walk has published a newer one since the settings step");
    return 0;
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::beginSettingsStep() {
    std::lock_guard<std::mutex> round(roundMutex_);
    data_.data_id = this->DataId();
    walkCommittedSinceSettings_ = false;
}

template <typename Record, typename Base, int Variant>
void UniDataDevice<Record, Base, Variant>::storeDataId() {
    std::lock_guard<std::mutex> round(roundMutex_);
    data_.data_id = this->DataId();
}

}  // namespace lvc
