// The host's virtual device: settings, publication, history and alarm checks.
#ifndef LVC_HOST_SMDVDEVICE_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_SMDVDEVICE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

#include "VDeviceInterface.h"
#include "rule_value.h"

class SMDController;

class SMDVDevice : public VDeviceInterface {
public:
    // One signal's analog report settings; a default-made entry is all zero.
    struct BAOSetting {
        // Each bool is padded to the four-byte alignment of the float after it, so the members sit
        // at offsets 0, 4, 8 and so on up to 28, and an entry takes 32 bytes.
        bool changeCheck = false;
        float changeDelta = 0.0f;
        bool percentCheck = false;
        float percentDelta = 0.0f;
        bool periodicCheck = false;
        float periodMinutes = 0.0f;
        std::uint32_t lastTime = 0;
        float lastValue = 0.0f;
    };

    SMDVDevice();
    // Reuses the base destructor's slots 8 and 9, which is why Reset starts at 10.
    ~SMDVDevice() override;

    // slot 10
    virtual void Reset();
    // slot 11
    virtual int InitV(SMDVDevice* parent, unsigned int id, const Json::Value& config);
    // slot 12
    virtual int Init(std::weak_ptr<SMDController> controller, unsigned int id,
                     const Json::Value& config);
    // slot 13
    virtual int InitSetting(const Json::Value& config);
    // slot 14
    virtual bool IsSupportDevice(const std::string& type) const;
    // slot 15
    virtual SMDVDevice* GetChildVDevice(unsigned int id);
    // slot 16
    virtual std::vector<SMDVDevice*> GetAllChildVDevices();
    // slot 17
    virtual int SendSP(int kind, const unsigned char* data, unsigned int size, bool delayed);
    // slot 18
    virtual int SendDelayData(int kind);
    // slot 19
    virtual int SendDoData(int channel, char value);
    // slot 20
    virtual int ReadDi(int channel);
    // slot 21
    virtual float ReadAi(int channel);
    // slot 22
    virtual float Get_SP_Value(unsigned int index, const std::string& name);

    // Non-virtual, so it takes no slot and is bound by its mangled name; even changing const
    // float& to float would name another symbol.
    int CheckThreshold(const std::string& settingsId, const std::string& signalName,
                       const float& value, int kind);
    int CheckThresholdBool(int level, const std::string& signalName, const std::string& alarmId,
                           const std::string& valueText, const std::string& description,
                           bool active, unsigned short kind);
    int CheckAOReport(const std::string& signalId, float value);
    bool DoBatchCheckThreshold(const std::vector<rule_value>& values);
    int SaveDeviceHistory(const unsigned char* data, unsigned int size);

    std::string deviceAddress;
    // Holds not_a_date_time until assigned, as a default-made ptime does.
    boost::posix_time::ptime sampleTime;
    bool recordReady = false;
    std::uint16_t roundStatus = 0;
    bool checkResultFlag = false;
    std::vector<rule_value> ruleValues;
    // Reading a missing key with operator[] inserts an entry with its three checks off; use find
    // to test for presence.
    std::map<std::string, BAOSetting> aoSettings;
    std::map<std::string, int> signalLevelMap;
    std::map<std::string, float> signalValueMap;
};

#endif  // LVC_HOST_SMDVDEVICE_H
