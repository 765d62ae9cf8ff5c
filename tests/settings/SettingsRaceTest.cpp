// A device that samples on its own thread while the host loads its settings
// again: rounds read the settings maps under the device mutex, so the settings
// step must change them under it too. Run under ThreadSanitizer (label "threads").
#include <array>
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace settings_test {
namespace {

constexpr int kSettingsRounds = 60;

std::string iniWithSignals(int generation) {
    std::string text = "[AI]\n";
    for (int i = 0; i < 40; ++i) {
        text += "signal" + std::to_string(generation * 7 + i) + " = 04181010" + std::to_string(i) +
                ",Signal " + std::to_string(i) + "\n";
    }
    return text + "[ALARM]\nalarm = 0418301001\n";
}

Json::Value thresholdConfig(int generation) {
    Json::Value config(Json::objectValue);
    config["appSetting"]["b_mode"] = 5;
    for (int i = 0; i < 20; ++i) {
        Json::Value& entry = config["thresholdSetting"][std::to_string(i)];
        entry["SignalName"] = "Signal" + std::to_string(generation + i);
        entry["ID"] = std::to_string(i);
        for (const char* family : {"Up", "Up2", "Low", "Low2"}) {
            entry[std::string(family) + "Value"] = 10 + i;
            entry[std::string(family) + "ReconverValue"] = 9 + i;
            entry[std::string(family) + "AlarmLevel"] = 1;
        }
    }
    return config;
}

TEST_F(SettingsTest, RoundsDoNotRaceWithRepeatedSettingsSteps) {
    writeFile("./ini/1234.ini", iniWithSignals(0));
    Json::Value threaded(Json::objectValue);
    threaded["appSetting"]["use_thread"] = 1;
    threaded["appSetting"]["b_mode"] = 1;

    // Every thread's output goes to the capture, which is thrown away.
    testing::internal::CaptureStdout();
    EXPECT_EQ(device_.InitSetting(threaded), 1);
    ASSERT_NE(device_.thread_, nullptr);

    // Cached records complete rounds on a host thread while the sampling thread runs.
    std::atomic<bool> settingsDone{false};
    std::atomic<int> rounds{0};
    std::thread host([&] {
        std::array<unsigned char, sizeof(lowvoltagecabinet_Data_t)> record{};
        while (!settingsDone.load() || rounds.load() < 2 * kSettingsRounds) {
            if (device_.LoadFromCache(record.data(), static_cast<int>(record.size())) == 1) ++rounds;
            if (rounds.load() > 100 * kSettingsRounds) break;
        }
    });

    for (int i = 0; i < kSettingsRounds; ++i) {
        if (i % 2 == 0) {
            writeFile("./ini/1234.ini", iniWithSignals(i));
            Json::Value mode1 = threaded;
            mode1["appSetting"]["use_thread"] = 0;
            EXPECT_EQ(device_.InitSetting(mode1), 1);
        } else {
            EXPECT_EQ(device_.InitSetting(thresholdConfig(i)), 1);
        }
    }
    settingsDone = true;
    host.join();
    testing::internal::GetCapturedStdout();

    EXPECT_GE(rounds.load(), 2 * kSettingsRounds);
    EXPECT_EQ(hostSettingsSteps(), kSettingsRounds + 1);
}

}  // namespace
}  // namespace settings_test
