// SNMPv3 walks on devices' own threads: a stop during the engine id
// discovery is as prompt as during any request, and devices walking one
// agent at the same time share net-snmp's user and engine lists safely.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "SilentPort.h"
#include "StderrCapture.h"
#include "V3Agents.h"

namespace lvc_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPrompt = std::chrono::milliseconds(500);

TEST(V3Stop, DestroyingADeviceDuringDiscoveryIsPrompt) {
    for (const char* engineId : {"", "80001f8880c0ffee0012345678"}) {
        SCOPED_TRACE(*engineId == '\0' ? "discovering" : "engine id configured");
        SilentPort agent;
        Json::Value app = v3AppSetting({"sha256aes", "SHA-256", "AES"});
        app["snmp_timeout_ms"] = 10000;
        if (*engineId != '\0') app["snmp_security_engine_id"] = engineId;
        HostCallLog calls;
        StderrCapture err;
        auto device = makeThreadedDevice(agent.address(), app);
        ASSERT_TRUE(agent.received(10000));  // the discovery request, or the first request

        const auto start = Clock::now();
        device.reset();
        EXPECT_LT(Clock::now() - start, kPrompt);
        EXPECT_EQ(calls.count("SendSP"), 0u);
        EXPECT_EQ(err.text(), "");
    }
}

TEST(V3Threads, DevicesOnTheirOwnThreadsWalkOneAgentTogether) {
    auto agent = startSnmpdV3(cabinetDataFile(), kV3Users);
    const std::vector<V3User> users = {
        {"sha256aes", "SHA-256", "AES"}, {"shades", "SHA", "DES"}, {"md5", "MD5", ""}};
    HostCallLog calls;
    std::vector<std::unique_ptr<lowvoltagecabinet>> devices;
    for (const V3User& u : users)
        devices.push_back(makeThreadedDevice(agent->address(), v3AppSetting(u)));
    for (const auto& d : devices) {
        EXPECT_TRUE(calls.waitFor("SendSP", 2, std::chrono::seconds(30), d.get()))
            << "a device did not complete two rounds";
    }
    devices.clear();
}

}  // namespace
}  // namespace lvc_test
