// A device on its own sampling thread against snmpsim.
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"

namespace lvc_test {
namespace {

TEST(ThreadedWalk, ThreadCommitsWhileTheHostConfiguresAndReads) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    HostCallLog calls;
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    auto device = makeThreadedDevice(agent->address(), app);

    EXPECT_EQ(device->RefreshStatus(), 0);  // the thread walks, not the caller
    // The host may configure the device again while its thread walks: the
    // walk works on its own copy of the session settings.
    Json::Value config(Json::objectValue);
    config["appSetting"] = app;
    config["appSetting"]["snmp_timeout_ms"] = 2000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!calls.waitFor("SendSP", 1, std::chrono::milliseconds(5), device.get()) &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(device->InitSetting(config), 1);
        recordOf(*device);
    }
    ASSERT_TRUE(calls.waitFor("SendSP", 1, std::chrono::seconds(1), device.get()));
    // Readers of the record on another thread see whole records only.
    const lowvoltagecabinet_Data_t got = recordOf(*device);
    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
    EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);

    device.reset();  // joins the thread
    const std::size_t sent = calls.count("SendSP");
    EXPECT_GE(sent, 1u);
}

// Devices of one process walk on their threads at the same time, each with
// its own session.
TEST(ThreadedWalk, SeveralDevicesWalkAtOnce) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    HostCallLog calls;
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    std::vector<std::unique_ptr<lowvoltagecabinet>> devices;
    for (int i = 0; i < 8; ++i)
        devices.push_back(makeThreadedDevice(agent->address(), app, 100 + i));

    for (const auto& device : devices) {
        SCOPED_TRACE(device->dataId);
        ASSERT_TRUE(calls.waitFor("SendSP", 1, std::chrono::seconds(30), device.get()));
        const lowvoltagecabinet_Data_t want = expectedRecord(
            readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, device->dataId);
        const lowvoltagecabinet_Data_t got = recordOf(*device);
        EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);
    }
    devices.clear();
}

}  // namespace
}  // namespace lvc_test
