// The configuration examples shipped with the project load as the README describes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "CabinetFields.h"
#include "SettingsFixture.h"

namespace settings_test {
namespace {

Json::Value exampleConfig(const std::string& name = "lowvoltagecabinet.json") {
    std::ifstream in(std::string(LVC_SOURCE_DIR) + "/examples/" + name);
    std::stringstream text;
    text << in.rdbuf();
    Json::Value config = json(text.str());
    EXPECT_TRUE(config.isObject());
    // A unit test runs no sampling thread.
    config["appSetting"]["use_thread"] = "0";
    return config;
}

TEST_F(SettingsTest, ExampleConfigLoadsThresholdsInMode5) {
    const Outcome outcome = initSetting(exampleConfig());
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.b_mode_.load(), 5);
    EXPECT_EQ(device_.upThresholdMap_.size(), 3u);
    EXPECT_EQ(device_.up2ThresholdMap_.size(), 1u);
    EXPECT_EQ(device_.lowThresholdMap_.size(), 2u);
    EXPECT_EQ(device_.low2ThresholdMap_.size(), 1u);
    EXPECT_EQ(device_.upThresholdMap_.at("PhaseBVoltage"),
              ThresholdEntry("0418101002001", 253.0f, 248.0f, false, 2));
    EXPECT_EQ(hostSettingsSteps(), 1);
}

TEST_F(SettingsTest, ExampleIniLoadsInMode1) {
    std::filesystem::copy_file(std::string(LVC_SOURCE_DIR) + "/examples/ini/lowvoltagecabinet.ini",
                               "ini/lowvoltagecabinet.ini");
    Json::Value config = exampleConfig();
    config["appSetting"]["b_mode"] = 1;
    const Outcome outcome = initSetting(config);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.aiSignalMap_.size(), 5u);
    EXPECT_EQ(device_.aiSignalMap_.at("PhaseAVoltage"),
              (std::pair<std::string, std::string>{"0418101001", "Phase A voltage"}));
    EXPECT_EQ(device_.alarmSignalIdMap_.size(), 3u);
    EXPECT_EQ(device_.alarmSignalIdMap_.at("MainsFailure"), "0418301001");
    EXPECT_EQ(hostSettingsSteps(), 1);
}

bool isReadingName(const std::string& name) {
    for (const lvc::CabinetField& f : lvc::kCabinetFields)
        if (f.kind == lvc::CabinetFieldKind::Float && name == f.name) return true;
    return false;
}

TEST_F(SettingsTest, ExampleReadingsConfigLimitsTheCabinetsReadingsInMode5) {
    const Outcome outcome = initSetting(exampleConfig("lowvoltagecabinet-readings.json"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.b_mode_.load(), 5);
    EXPECT_EQ(device_.check_readings_.load(), 1);
    EXPECT_EQ(device_.upThresholdMap_.size(), 3u);
    EXPECT_EQ(device_.up2ThresholdMap_.size(), 1u);
    EXPECT_EQ(device_.lowThresholdMap_.size(), 2u);
    EXPECT_EQ(device_.low2ThresholdMap_.size(), 1u);
    for (const auto& limit : device_.upThresholdMap_)
        EXPECT_TRUE(isReadingName(limit.first)) << limit.first;
    EXPECT_EQ(device_.upThresholdMap_.at("tab1_col38"),
              ThresholdEntry("0418101010001", 45.0f, 42.0f, false, 3));
    EXPECT_EQ(hostSettingsSteps(), 1);
}

TEST_F(SettingsTest, ExampleReadingsIniNamesReadingsAndHasAnEmptyAlarmSection) {
    std::filesystem::copy_file(
        std::string(LVC_SOURCE_DIR) + "/examples/ini/lowvoltagecabinet-readings.ini",
        "ini/lowvoltagecabinet.ini");
    Json::Value config = exampleConfig("lowvoltagecabinet-readings.json");
    config["appSetting"]["b_mode"] = 1;
    const Outcome outcome = initSetting(config);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.aiSignalMap_.size(), 4u);
    for (const auto& signal : device_.aiSignalMap_)
        EXPECT_TRUE(isReadingName(signal.first)) << signal.first;
    EXPECT_TRUE(device_.alarmSignalIdMap_.empty());
    EXPECT_EQ(hostSettingsSteps(), 1);
}

}  // namespace
}  // namespace settings_test
