// Cabinet devices made from the driver's objects, with the stand-in host,
// and a record of the host calls they make.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "HostCalls.h"
#include "lowvoltagecabinet.h"

namespace lvc_test {

constexpr int kTestDataId = 4711;

// A device as the host makes it: data id and address set, then InitSetting
// with {"appSetting": appSetting}. Polled unless appSetting holds "use_thread".
std::unique_ptr<lowvoltagecabinet> makeDevice(const std::string& address,
                                              const Json::Value& appSetting = Json::objectValue,
                                              int dataId = kTestDataId);

// The same with "use_thread": 1: its thread starts walking at once and is
// stopped and joined when the device is destroyed.
std::unique_ptr<lowvoltagecabinet> makeThreadedDevice(const std::string& address,
                                                      Json::Value appSetting = Json::objectValue,
                                                      int dataId = kTestDataId);

struct RecordedCall {
    const SMDVDevice* device;
    standin::HostCall call;
};

// Records every host call while it lives (it installs the stand-in's one
// observer and removes it again). Safe to read while device threads run.
class HostCallLog {
public:
    HostCallLog();
    HostCallLog(const HostCallLog&) = delete;
    HostCallLog& operator=(const HostCallLog&) = delete;
    ~HostCallLog();

    std::vector<RecordedCall> calls() const;
    // Calls named `name`, of `device` only when it is given.
    std::size_t count(const std::string& name, const SMDVDevice* device = nullptr) const;
    // Waits until count(name, device) >= n or the time is up; returns whether it got there.
    bool waitFor(const std::string& name, std::size_t n, std::chrono::milliseconds timeout,
                 const SMDVDevice* device = nullptr) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedCall> calls_;
};

// The device's committed record, read under its round lock.
lowvoltagecabinet_Data_t recordOf(lowvoltagecabinet& device);

}  // namespace lvc_test
