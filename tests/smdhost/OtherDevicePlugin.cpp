// A plug-in that is not the cabinet's: its one provider makes a socket
// device whose device type is LVC_OTHER_DEVICE_TYPE. Its host symbols come
// from the process that loads it, as the cabinet plug-in's do.
#include <memory>

#include "Provider.h"
#include "SMDSocketDevice.h"

namespace {

class OtherDevice : public SMDSocketDevice {
public:
    OtherDevice() { deviceType = LVC_OTHER_DEVICE_TYPE; }
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}
    int process_data(int, unsigned char*, int) override { return 0; }
};

class OtherProvider : public SMDSocketDeviceProvider {
public:
    SMDVDevice* create() const override { return new OtherDevice; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ProviderList get_providers() {
    return {std::make_shared<OtherProvider>()};
}
