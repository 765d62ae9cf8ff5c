// A device of the cabinet's template that, unlike the cabinet, has current
// values: its GenJsonData hands over whatever the test put into `values`.
#pragma once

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

// Bytes of the record, as the stand-in reports buffers.
inline std::string recordHex(const lowvoltagecabinet_Data_t& record) {
    return lvc::toHex(reinterpret_cast<const unsigned char*>(&record), sizeof(record));
}
