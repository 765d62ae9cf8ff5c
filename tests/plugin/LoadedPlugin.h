// The plug-in loaded the host's way, for tests. Loading it is asserted in
// SetUp, so a plug-in that is missing or does not load fails every test
// instead of skipping them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "DeviceCallLog.h"
#include "HostCalls.h"
#include "PluginLoader.h"
#include "lowvoltagecabinet.h"

using standin::DevicePtr;

class LoadedPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            plugin_.emplace(LVC_PLUGIN_PATH);
        } catch (const standin::PluginError& e) {
            FAIL() << e.what();
        }
    }

    void TearDown() override { standin::resetHostBehaviour(); }

    ProviderList providers() const { return plugin_->providers(); }

    DevicePtr makeDevice() const { return plugin_->makeDevice(); }

    // The tests compile against the driver's class, so they may look inside.
    static lowvoltagecabinet& cabinet(const DevicePtr& device) {
        return *static_cast<lowvoltagecabinet*>(device.get());
    }

    std::optional<standin::LoadedPlugin> plugin_;
};
