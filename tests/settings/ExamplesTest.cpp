// The examples the package ships, as INSTALL tells an integrator to use them:
// they load, they name fields of the cabinet's record, and against the
// simulated cabinet the configuration raises an alarm on a real reading and
// the settings file checks real readings.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "Agents.h"
#include "CabinetFields.h"
#include "EventLines.h"
#include "FileText.h"
#include "SettingsFixture.h"
#include "SmdhostRun.h"

// The driver's field table, in whichever namespace the driver keeps it.
namespace lvc {}
using namespace lvc;

namespace settings_test {
namespace {

std::string exampleText(const std::string& name) {
    std::string text = lvc_test::sourceFile("examples/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

Json::Value exampleConfig() {
    Json::Value config = json(exampleText("lowvoltagecabinet.json"));
    EXPECT_TRUE(config.isObject());
    return config;
}

bool isReadingName(const std::string& name) {
    for (const lvc::CabinetField& f : lvc::kCabinetFields)
        if (f.kind == lvc::CabinetFieldKind::Float && name == f.name) return true;
    return false;
}

TEST_F(SettingsTest, ExampleConfigLimitsTheCabinetsReadingsInMode5) {
    const Outcome outcome = initSetting(exampleConfig());
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.b_mode_.load(), 5);
    EXPECT_EQ(device_.check_readings_.load(), 1);
    EXPECT_EQ(device_.upThresholdMap_.size(), 3u);
    EXPECT_EQ(device_.up2ThresholdMap_.size(), 1u);
    EXPECT_EQ(device_.lowThresholdMap_.size(), 2u);
    EXPECT_EQ(device_.low2ThresholdMap_.size(), 1u);
    for (const auto* map : {&device_.upThresholdMap_, &device_.up2ThresholdMap_,
                            &device_.lowThresholdMap_, &device_.low2ThresholdMap_})
        for (const auto& limit : *map) EXPECT_TRUE(isReadingName(limit.first)) << limit.first;
    EXPECT_EQ(device_.upThresholdMap_.at("tab1_col38"),
              lvc::ThresholdEntry("0418101010001", 45.0f, 42.0f, false, 3));
    EXPECT_EQ(hostSettingsSteps(), 1);
}

TEST_F(SettingsTest, ExampleIniNamesReadingsInMode1) {
    writeFile("ini/lowvoltagecabinet.ini", exampleText("ini/lowvoltagecabinet.ini"));
    Json::Value config = exampleConfig();
    config["appSetting"]["b_mode"] = 1;
    const Outcome outcome = initSetting(config);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.aiSignalMap_.size(), 4u);
    for (const auto& signal : device_.aiSignalMap_)
        EXPECT_TRUE(isReadingName(signal.first)) << signal.first;
    EXPECT_EQ(
        device_.aiSignalMap_.at("tab1_col38"),
        (std::pair<std::string, std::string>{"0418101010", "Reading tab1_col38 (1.1.38.4112)"}));
    EXPECT_TRUE(device_.alarmSignalIdMap_.empty());
    EXPECT_EQ(hostSettingsSteps(), 1);
}

// smdhost with the example, as tools/demo --config runs it: the community
// set to the simulated cabinet's, one round, the host calls as events.
std::vector<Json::Value> checksAgainstTheSimulatedCabinet(Json::Value config, SmdhostRun& host) {
    auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    config["appSetting"]["snmp_community"] = "cabinet";
    host.writeFile("config.json", Json::writeString(Json::StreamWriterBuilder(), config));
    const SmdhostResult r = host.run(
        {"--address", agent->address(), "--config", host.path("config.json"), "--rounds", "1",
         "--poll", "1", "--deadline", "60", "--events", host.path("events"), LVC_PLUGIN_PATH},
        std::chrono::seconds(90));
    EXPECT_EQ(r.exitCode, 0) << r.err << agent->output();
    std::vector<Json::Value> checks;
    for (const Json::Value& e : eventsOf(host.readFile("events")))
        if (e["call"].asString().rfind("Check", 0) == 0) checks.push_back(e);
    return checks;
}

// The simulated cabinet reads 48 on tab1_col38, above the example's limit of
// 45: that one alarm is raised, the other six limits are checked and clear.
TEST(ExampleRunTest, ShippedConfigRaisesAnAlarmOnTheSimulatedCabinet) {
    SmdhostRun host;
    const std::vector<Json::Value> checks = checksAgainstTheSimulatedCabinet(exampleConfig(), host);

    std::vector<std::string> raised;
    std::size_t clear = 0;
    for (const Json::Value& c : checks) {
        ASSERT_EQ(c["call"].asString(), "CheckThresholdBool") << c.toStyledString();
        if (!c["active"].asBool()) {
            ++clear;
            continue;
        }
        raised.push_back(c["signalName"].asString());
        EXPECT_EQ(c["alarmId"].asString(), "0418101010001");
        EXPECT_EQ(c["level"].asInt(), 3);
        EXPECT_EQ(c["valueText"].asString(), "48");
        EXPECT_EQ(c["description"].asString(), "当前值48高于阈值:45");
    }
    EXPECT_EQ(raised, std::vector<std::string>{"tab1_col38"});
    EXPECT_EQ(clear, 6u);
}

// In mode 1 the example settings file's four readings are checked, with the
// values the simulated cabinet serves.
TEST(ExampleRunTest, ShippedSettingsFileChecksTheSimulatedCabinetsReadings) {
    SmdhostRun host;
    std::filesystem::create_directories(host.path("ini"));
    host.writeFile("ini/lowvoltagecabinet.ini", exampleText("ini/lowvoltagecabinet.ini"));
    Json::Value config = exampleConfig();
    config["appSetting"]["b_mode"] = 1;
    const std::vector<Json::Value> checks = checksAgainstTheSimulatedCabinet(config, host);

    std::vector<std::pair<std::string, double>> checked;
    for (const Json::Value& c : checks) {
        ASSERT_EQ(c["call"].asString(), "CheckThreshold") << c.toStyledString();
        checked.emplace_back(c["signalName"].asString(), c["value"].asDouble());
    }
    const std::vector<std::pair<std::string, double>> expected = {
        {"Reading tab1_col2 (1.1.2.4112)", static_cast<double>(231.4f)},
        {"Reading tab1_col3 (1.1.3.4112)", static_cast<double>(229.8f)},
        {"Reading tab1_col38 (1.1.38.4112)", 48.0},
        {"Reading tab1_col7 (1.1.7.4112)", static_cast<double>(230.6f)},
    };
    EXPECT_EQ(checked, expected);
}

}  // namespace
}  // namespace settings_test
