// The host's root device interface. The host resolves these symbols from its
// own process when it loads a driver; the driver only compiles against them.
#ifndef LVC_HOST_VDEVICEINTERFACE_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_VDEVICEINTERFACE_H

#include <string>

class VDeviceInterface {
public:
    VDeviceInterface();

    // slot 0: throws std::out_of_range("数据未就绪") until a device overrides it.
    virtual float Get_Value(unsigned int index, const std::string& name) const;
    // slot 1: forwards the string's bytes and length to slot 2.
    virtual int LoadFromCache(const std::string& data);
    // slot 2
    virtual int LoadFromCache(const unsigned char* data, int len) = 0;
    // slot 3
    virtual int DataId() const;
    // slot 4
    virtual std::string DeviceType() const;
    // slot 5
    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& outUsed);
    // slot 6
    virtual void RoundDone() = 0;
    // slot 7
    virtual bool UseControllerDb();
    // slots 8 and 9
    virtual ~VDeviceInterface();

    // Identity the host assigns after creating a device and before InitSetting.
    int dataId = 0;
    std::string deviceType;
};

#endif  // LVC_HOST_VDEVICEINTERFACE_H
