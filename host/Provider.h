// The host's device factories. A driver's get_providers hands a list of them to the host.
#ifndef LVC_HOST_PROVIDER_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_PROVIDER_H

#include <memory>
#include <vector>

class SMDVDevice;

class Provider {
public:
    virtual ~Provider();
    virtual SMDVDevice* create() const = 0;
};

class SMDSocketDeviceProvider : public Provider {
public:
    ~SMDSocketDeviceProvider() override;
};

using ProviderList = std::vector<std::shared_ptr<Provider>>;

#endif  // LVC_HOST_PROVIDER_H
