// Two cabinets of the loaded plug-in that the host polls in turn from one
// thread, one of them silent: "snmp_unreachable_backoff_seconds" keeps the
// silent one from holding the live one back.
#include <chrono>
#include <string>
#include <thread>

#include "Agents.h"
#include "JsonText.h"
#include "LoadedPlugin.h"
#include "SMDSocketDevice.h"
#include "SilentPort.h"

namespace {

using PolledTogetherTest = LoadedPluginTest;

constexpr int kTurnsAfterBackoff = 20;

struct TurnsCase {
    long backoffSeconds;
    // Walks of the silent cabinet in the turns after its third, each one a
    // time-out that the live cabinet's round waits behind.
    int mostSilentWalks;
};

// Without the backoff every turn walks the silent cabinet. With it, its waits
// double from the length of a turn that walks it, which is several of the
// turns that do not: a walk or two in the twenty.
const TurnsCase kTurnsCases[] = {
    {0, kTurnsAfterBackoff},
    {30, 4},
};

TEST_F(PolledTogetherTest, ASilentCabinetStopsHoldingTheLiveOneBack) {
    for (const TurnsCase& c : kTurnsCases) {
        SCOPED_TRACE("backoff " + std::to_string(c.backoffSeconds) + " s");
        lvc_test::SilentPort silentCabinet;
        auto agent = lvc_test::startScriptedAgent();
        Json::Value config =
            lvc_test::parseJson(R"({"appSetting": {"snmp_timeout_ms": 100, "snmp_retries": 0}})");
        DevicePtr live = makeDevice();
        live->dataId = 1;
        live->deviceAddress = agent->address();
        ASSERT_EQ(live->InitSetting(config), 1);
        config["appSetting"]["snmp_unreachable_backoff_seconds"] =
            static_cast<Json::Int64>(c.backoffSeconds);
        DevicePtr silent = makeDevice();
        silent->dataId = 2;
        silent->deviceAddress = silentCabinet.address();
        ASSERT_EQ(silent->InitSetting(config), 1);
        DeviceCallLog liveCalls(*live);

        const auto turn = [&] {
            // Through the host's class, as the host calls them.
            static_cast<SMDSocketDevice&>(*silent).RefreshStatus();
            static_cast<SMDSocketDevice&>(*live).RefreshStatus();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the host's pause
        };
        for (int i = 0; i < 3; ++i) turn();
        ASSERT_EQ(silentCabinet.drain(), 3);
        ASSERT_EQ(liveCalls.named("SendSP").size(), 3u);

        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurnsAfterBackoff; ++i) turn();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        const int silentWalks = silentCabinet.drain();

        EXPECT_EQ(liveCalls.named("SendSP").size(), 3u + kTurnsAfterBackoff);
        EXPECT_LE(silentWalks, c.mostSilentWalks);
        if (c.backoffSeconds == 0) {
            EXPECT_EQ(silentWalks, kTurnsAfterBackoff);
        }
        RecordProperty("turns_ms_backoff_" + std::to_string(c.backoffSeconds),
                       std::to_string(took.count()));
    }
}

}  // namespace
