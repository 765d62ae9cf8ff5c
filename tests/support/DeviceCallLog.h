// Records, in order, the host calls that one device makes through the stand-in.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "HostCalls.h"
#include "SMDVDevice.h"

// Installs itself as the host observer on construction and appends a kept copy of each matching
// call to a mutex-guarded list, which the readers copy out. The observer captures `this`, so the
// object must stay at one address. Destruction clears the observer whoever set it, so the lives of
// two logs must not overlap.
class DeviceCallLog {
public:
    explicit DeviceCallLog(const SMDVDevice& device,
                           standin::ObservedCalls observed = standin::ObservedCalls::All)
        : device_(&device) {
        standin::setHostObserver(
            [this](const SMDVDevice& from, const standin::HostCallView& call) {
                if (&from != device_) return;
                // Kept before locking, so the mutex is held only for the append.
                standin::HostCall kept = call.keep();
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back(std::move(kept));
            },
            observed);
    }
    ~DeviceCallLog() { standin::setHostObserver({}); }
    DeviceCallLog(const DeviceCallLog&) = delete;
    DeviceCallLog& operator=(const DeviceCallLog&) = delete;

    std::vector<standin::HostCall> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // calls() locks and returns a copy; holding the non-recursive mutex here as well would
        // deadlock.
        for (const auto& c : calls()) out.push_back(c.call);
        return out;
    }

    std::vector<standin::HostCall> named(const std::string& name) const {
        std::vector<standin::HostCall> out;
        for (const auto& c : calls()) {
            if (c.call == name) out.push_back(c);
        }
        return out;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    const SMDVDevice* device_;
    mutable std::mutex mutex_;
    std::vector<standin::HostCall> calls_;
};
