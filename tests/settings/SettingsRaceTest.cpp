// A device that samples an agent on its own thread, and completes rounds from
// cached records on a host thread, while the host loads its settings again and
// again: rounds read the settings maps under the device mutex, so the settings
// step must change them under it too. "check_readings" goes on and off with the
// steps, so rounds fill and empty the current values meanwhile. Run under
// ThreadSanitizer (label "threads").
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "SettingsFixture.h"

namespace settings_test {
namespace {

constexpr int kSettingsSteps = 60;
constexpr int kMaxCachedRounds = 40 * kSettingsSteps;
// Long enough for one walk of the simulated cabinet under a sanitizer.
constexpr std::chrono::seconds kWalkDeadline{30};

std::string iniWithSignals(int generation) {
    std::string text = "[AI]\n";
    for (int i = 0; i < 40; ++i) {
        text += "signal" + std::to_string(generation * 7 + i) + " = 04181010" + std::to_string(i) +
                ",Signal " + std::to_string(i) + "\n";
    }
    return text + "tab1_col2 = 0418101099,A reading\n[ALARM]\nalarm = 0418301001\n";
}

Json::Value appSetting(int mode, int checkReadings) {
    Json::Value app(Json::objectValue);
    app["b_mode"] = mode;
    app["snmp_community"] = "cabinet";
    app["check_readings"] = checkReadings;
    return app;
}

Json::Value settingsFileConfig(int checkReadings = 1) {
    Json::Value config(Json::objectValue);
    config["appSetting"] = appSetting(1, checkReadings);
    return config;
}

Json::Value thresholdConfig(int generation, int checkReadings) {
    Json::Value config(Json::objectValue);
    config["appSetting"] = appSetting(5, checkReadings);
    for (int i = 0; i < 20; ++i) {
        Json::Value& entry = config["thresholdSetting"][std::to_string(i)];
        entry["SignalName"] = i == 0 ? "tab1_col2" : "Signal" + std::to_string(generation + i);
        entry["ID"] = std::to_string(i);
        for (const std::string family : {"Up", "Up2", "Low", "Low2"}) {
            entry[family + "Value"] = 10 + i;
            entry[family + "ReconverValue"] = 9 + i;
            entry[family + "AlarmLevel"] = 1;
        }
    }
    return config;
}

TEST_F(SettingsTest, RoundsDoNotRaceWithRepeatedSettingsSteps) {
    const auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    writeFile("./ini/1234.ini", iniWithSignals(0));

    // Declared after the agent, so that its thread is stopped before the agent is.
    lowvoltagecabinet device;
    device.dataId = kDataId;
    device.deviceAddress = agent->address();

    // Every thread's output goes to the capture, which is thrown away.
    testing::internal::CaptureStdout();
    Json::Value threaded = settingsFileConfig();
    threaded["appSetting"]["use_thread"] = 1;
    EXPECT_EQ(device.InitSetting(threaded), 1);
    ASSERT_NE(device.thread_, nullptr);
    const std::thread::id sampler = device.thread_.load()->get_id();

    std::atomic<bool> settingsDone{false};
    std::atomic<int> cachedRounds{0};
    std::thread host([&] {
        std::array<unsigned char, sizeof(lowvoltagecabinet_Data_t)> record{};
        while (!settingsDone.load() && cachedRounds.load() < kMaxCachedRounds) {
            if (device.LoadFromCache(record.data(), static_cast<int>(record.size())) == 1) {
                ++cachedRounds;
            }
        }
    });

    // At least kSettingsSteps steps, and on until the sampling thread has completed a round.
    const auto deadline = std::chrono::steady_clock::now() + kWalkDeadline;
    int steps = 0;
    while (steps < kSettingsSteps || (hostCallsOn("SaveDeviceHistory", sampler) == 0 &&
                                      std::chrono::steady_clock::now() < deadline)) {
        if (steps % 2 == 0) {
            writeFile("./ini/1234.ini", iniWithSignals(steps));
            EXPECT_EQ(device.InitSetting(settingsFileConfig(steps % 4 == 0 ? 1 : 0)), 1);
        } else {
            EXPECT_EQ(device.InitSetting(thresholdConfig(steps, steps % 3 == 0 ? 0 : 1)), 1);
        }
        ++steps;
    }
    settingsDone = true;
    host.join();
    testing::internal::GetCapturedStdout();

    EXPECT_GE(hostCallsOn("SaveDeviceHistory", sampler), 1)
        << "the sampling thread completed no round";
    EXPECT_GT(cachedRounds.load(), 0);
    EXPECT_EQ(hostSettingsSteps(), steps + 1);
}

// The host polls a device while it loads the device's settings again on
// another thread, and a later step turns the thread mode on: RefreshStatus
// reads the thread mode and the sampling thread that InitSetting writes.
// No address, so no walk: only the mode's reads and writes meet.
TEST_F(SettingsTest, RefreshStatusReadsTheThreadModeWhileASettingsStepSetsIt) {
    constexpr int kPolledSteps = 40;
    constexpr int kMaxRefreshes = 100000;
    Json::Value config = settingsFileConfig();
    std::atomic<bool> settingsDone{false};
    std::thread host([&] {
        for (int i = 0; i < kMaxRefreshes && !settingsDone.load(); ++i) device_.RefreshStatus();
    });
    testing::internal::CaptureStdout();
    for (int step = 0; step < 2 * kPolledSteps; ++step) {
        config["appSetting"]["use_thread"] = step < kPolledSteps ? 0 : 1;
        EXPECT_EQ(device_.InitSetting(config), 1);
    }
    settingsDone = true;
    host.join();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(device_.thread_, nullptr);
    device_.StopSampling();
}

}  // namespace
}  // namespace settings_test
