// The library's device factory and its entry point.
#pragma once

#include "Provider.h"

// Exported like the device class: the host owns and destroys the provider.
class __attribute__((visibility("default"))) lowvoltagecabinetProvider
    : public SMDSocketDeviceProvider {
public:
    ~lowvoltagecabinetProvider() override;
    SMDVDevice* create() const override;
};

// The host looks the entry point up by its plain name; only C++ callers use it.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
ProviderList get_providers();
extern const char lowvoltagecabinet_snmp_layout_marker[40];
}
