// The host's device factories. A driver's get_providers hands a list of them to the host.
#pragma once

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
