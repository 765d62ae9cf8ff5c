// A device on its own sampling thread against snmpsim.
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "NetSnmpLock.h"
#include "SessionSettings.h"
#include "WalkSession.h"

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

// Thousands of devices walk in one process: a v2c request, whose messages
// reach none of net-snmp's shared state, must not queue behind the others on
// the process-wide lock. Here another thread holds that lock all through
// the request, which is answered all the same.
TEST(ThreadedWalk, AV2cRequestIsAnsweredWhileTheProcessWideLockIsHeld) {
    auto agent = startSnmpd(cabinetDataFile(), "cabinet");
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    app["snmp_timeout_ms"] = 2000;
    app["snmp_retries"] = 0;
    const std::unique_ptr<lvc::WalkSession> session =
        lvc::WalkSession::open(lvc::readSessionSettings(app, agent->address()));
    ASSERT_NE(session, nullptr);
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
    const oid enterprises[] = {1, 3, 6, 1, 4, 1};
    snmp_add_null_var(pdu, enterprises, sizeof(enterprises) / sizeof(enterprises[0]));
    const lvc::StopSignal stop;

    std::unique_lock<std::mutex> held(lvc::netSnmpMutex());
    auto answered = std::async(std::launch::async, [&] {
        const lvc::RequestResult r = session->request(
            pdu, stop, std::chrono::steady_clock::now() + std::chrono::seconds(20));
        return r.status == STAT_SUCCESS && r.answer != nullptr;
    });
    // Bounded: a request that waits for the lock is let go after 20 s.
    const bool beforeRelease =
        answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    held.unlock();
    EXPECT_TRUE(beforeRelease) << "the request waited for the process-wide lock";
    EXPECT_TRUE(answered.get());
}

}  // namespace
}  // namespace lvc_test
