// A device of the cabinet's template that, unlike the cabinet, has current
// values: its GenJsonData hands over whatever the test put into `values`.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <json/value.h>

#include "HexBytes.h"
#include "HostCalls.h"
#include "SMDSocketDevice.h"
#include "UniDataDevice.h"
#include "lowvoltagecabinet_Data.h"

class CheckedDevice : public lvc::UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0> {
public:
    int process_data(int, unsigned char*, int) override { return 0; }

    void GenJsonData() override {
        ++genJsonDataCalls;
        jsonData_ = values;
    }

    // The round publishes through the host base's own SendSP; reaching this
    // override would mean it went through the virtual table.
    int SendSP(int, const unsigned char*, unsigned int, bool) override {
        ++sendSpOverrideCalls;
        return 0;
    }

    void Reset() override {
        ++resetOverrideCalls;
        SMDVDevice::Reset();
    }

    Json::Value values;
    int genJsonDataCalls = 0;
    int sendSpOverrideCalls = 0;
    int resetOverrideCalls = 0;
};

// A signal of a threshold map, with its value for the rounds.
struct ThresholdSignal {
    const char* key;
    lvc::ThresholdEntry entry;
    double value;
};

// One signal in each of the four threshold maps, in the order the checks go
// through them: up, up2, low, low2.
inline void giveEachMapASignal(CheckedDevice& d, const std::array<ThresholdSignal, 4>& signals) {
    lvc::ThresholdMap* const maps[] = {&d.upThresholdMap_, &d.up2ThresholdMap_, &d.lowThresholdMap_,
                                       &d.low2ThresholdMap_};
    for (std::size_t i = 0; i < signals.size(); ++i) {
        (*maps[i])[signals[i].key] = signals[i].entry;
        d.values[signals[i].key] = signals[i].value;
    }
}

// Bytes of the record, as the stand-in reports buffers.
inline std::string recordHex(const lowvoltagecabinet_Data_t& record) {
    return lvc::toHex(reinterpret_cast<const unsigned char*>(&record), sizeof(record));
}
