// The plug-in loaded the host's way, for tests. Loading it is asserted in
// SetUp, so a plug-in that is missing or does not load fails every test
// instead of skipping them.
#pragma once

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostCalls.h"
#include "Provider.h"
#include "lowvoltagecabinet.h"

struct DeviceDeleter {
    void operator()(SMDVDevice* d) const { delete d; }
};
using DevicePtr = std::unique_ptr<SMDVDevice, DeviceDeleter>;

class LoadedPluginTest : public ::testing::Test {
protected:
    using GetProviders = ProviderList (*)();

    void SetUp() override {
        // The library stays loaded to the end of the process: net-snmp, which
        // it brings in, is not made to be unloaded and loaded again.
        library_ = dlopen(LVC_PLUGIN_PATH, RTLD_NOW);
        ASSERT_NE(library_, nullptr) << "cannot load " << LVC_PLUGIN_PATH << ": " << dlerror();
        void* entry = dlsym(library_, "get_providers");
        ASSERT_NE(entry, nullptr) << "get_providers is not exported by name";
        std::memcpy(&getProviders_, &entry, sizeof entry);
    }

    void TearDown() override { standin::resetHostBehaviour(); }

    ProviderList providers() const { return getProviders_(); }

    DevicePtr makeDevice() const {
        ProviderList list = getProviders_();
        return DevicePtr(list.at(0)->create());
    }

    // The tests compile against the driver's class, so they may look inside.
    static lowvoltagecabinet& cabinet(const DevicePtr& device) {
        return *static_cast<lowvoltagecabinet*>(device.get());
    }

    void* library_ = nullptr;
    GetProviders getProviders_ = nullptr;
};

// Records the host calls of one device, in order.
class CallLog {
public:
    explicit CallLog(const SMDVDevice& device) : device_(&device) {
        standin::setHostObserver([this](const SMDVDevice& from, const standin::HostCall& call) {
            if (&from != device_) return;
            std::lock_guard<std::mutex> lock(mutex_);
            names_.push_back(call.call);
            calls_.push_back(call);
        });
    }
    ~CallLog() { standin::setHostObserver({}); }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }
    std::vector<standin::HostCall> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    const SMDVDevice* device_;
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<standin::HostCall> calls_;
};
