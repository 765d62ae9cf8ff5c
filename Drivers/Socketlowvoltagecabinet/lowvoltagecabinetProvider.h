// The library's device factory and its entry point.
#pragma once

#include "Provider.h"

class lowvoltagecabinetProvider : public SMDSocketDeviceProvider {
public:
    ~lowvoltagecabinetProvider() override;
    SMDVDevice* create() const override;
};

extern "C" {
ProviderList get_providers();
extern const char lowvoltagecabinet_snmp_layout_marker[40];
}
