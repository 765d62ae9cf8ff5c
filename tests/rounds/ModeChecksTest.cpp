// The check step of a round reaches the host's checks with the device's values.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"
#include "SettingsId.h"

namespace {

// Sets up a device by hand (mode, signal maps, limits, current values), runs a round through
// RoundDone or LoadFromCache, and compares the recorded host calls with the expected ones. Mode 1
// leads to threshold checks and change reports for analog signals, mode 5 to on/off checks for the
// entries of four limit maps. The log is created after the set-up and before the round, so that it
// holds the round's calls. The host's behaviour is shared by the tests, so the fixture resets it
// on both sides of each one; a hook left by one test would otherwise act in the next.
class ModeChecks : public ::testing::Test {
protected:
    void SetUp() override { standin::resetHostBehaviour(); }
    void TearDown() override { standin::resetHostBehaviour(); }
};

// Positions count from 0, so nine characters are the shortest id that changes: in "123456789" the
// '4' at 3 becomes '6' and the '9' at 8 becomes '1'. An id of eight characters keeps even its
// position 3: both are replaced or neither is.
TEST(SettingsId, ReplacesPositionsThreeAndEightOfLongEnoughIds) {
    const struct {
        const char* signalId;
        const char* settingsId;
    } cases[] = {
        {"123456789", "123656781"},
        {"0418001001001", "0416001011001"},
        {"abcdefghijk", "abc6efgh1jk"},
        {"12345678", "12345678"},  // too short for position 8: unchanged
        {"0123", "0123"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lvc::settingsIdFor(c.signalId), c.settingsId) << c.signalId;
}

TEST_F(ModeChecks, Mode1ChecksEveryAnalogSignalWithAValue) {
    CheckedDevice d;
    d.b_mode_ = 1;
    d.aiSignalMap_ = {
        {"ai.a", {"123456789", "Phase A"}},
        {"ai.b", {"0123", "Short id"}},
        {"ai.c", {"223456789", "No value"}},
        {"ai.d", {"323456789", "Null value"}},
    };
    const auto signalsBefore = d.aiSignalMap_;
    d.values["ai.a"] = 230.5;
    d.values["ai.b"] = 7;  // an integer counts as a number
    // A null value and a missing one (ai.c) are both passed over without a call; neither is read
    // as zero.
    d.values["ai.d"] = Json::Value();
    // Phase A is configured under its settings id, the short id under itself.
    d.aoSettings["123656781"].changeCheck = true;
    d.aoSettings["0123"].changeCheck = true;
    DeviceCallLog log(d);

    d.RoundDone();

    const auto calls = log.calls();
    std::vector<std::string> checks;
    for (const auto& c : calls) {
        if (c.call == "CheckThreshold") {
            // std::to_string writes a float with six decimals, hence "230.500000" in the expected
            // list.
            checks.push_back(
                "T " + c.args["settingsId"].asString() + " " + c.args["signalName"].asString() +
                " " + std::to_string(c.args["value"].asFloat()) + " " + c.args["kind"].asString());
        } else if (c.call == "CheckAOReport") {
            checks.push_back("R " + c.args["signalId"].asString() + " " +
                             std::to_string(c.args["value"].asFloat()));
        }
    }
    const std::vector<std::string> expected{
        "T 123656781 Phase A 230.500000 1",
        "R 123456789 230.500000",
        "T 0123 Short id 7.000000 1",
        "R 0123 7.000000",
    };
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(d.aiSignalMap_, signalsBefore);
    // count comes first because operator[] would itself create a missing entry. The round stored
    // the last value under the signal's own id, though the change check was configured under the
    // settings id.
    ASSERT_EQ(d.aoSettings.count("123456789"), 1u);
    EXPECT_EQ(d.aoSettings["123456789"].lastValue, 230.5f);
    EXPECT_EQ(d.aoSettings["123656781"].lastValue, 0.0f) << "the configured entry keeps its state";
}

TEST_F(ModeChecks, Mode1WithoutValuesCallsNoCheck) {
    CheckedDevice d;
    d.b_mode_ = 1;
    d.aiSignalMap_ = {{"ai.a", {"123456789", "Phase A"}}};
    d.aoSettings["123656781"].changeCheck = true;
    DeviceCallLog log(d);
    d.RoundDone();  // values stay null, as for the cabinet
    EXPECT_EQ(log.named("CheckThreshold").size(), 0u);
    EXPECT_EQ(log.named("CheckAOReport").size(), 0u);
    // Still one entry: without a value the round adds none under "123456789", unlike the round
    // with values above.
    EXPECT_EQ(d.aoSettings.size(), 1u);
    EXPECT_TRUE(d.mutex_.try_lock());
    d.mutex_.unlock();
}

TEST_F(ModeChecks, Mode5ChecksTheFourMapsUpThenLowEveryRound) {
    CheckedDevice d;
    d.b_mode_ = 5;
    // Keys sort against the map order, so the order seen is the maps' own.
    giveEachMapASignal(d, {{{"z.up", lvc::ThresholdEntry{"7001", 10.0f, 8.0f, false, 2}, 11.0},
                            {"y.up2", lvc::ThresholdEntry{"7002", 20.0f, 18.0f, false, 3}, 21.0},
                            {"b.low", lvc::ThresholdEntry{"7003", 5.0f, 6.0f, false, 4}, 4.0},
                            {"a.low2", lvc::ThresholdEntry{"7004", 2.0f, 3.0f, false, 5}, 1.0}}});
    DeviceCallLog log(d);

    d.RoundDone();
    d.RoundDone();  // nothing changes state: all four are reported again

    const auto calls = log.named("CheckThresholdBool");
    std::vector<std::string> ids;
    for (const auto& c : calls) {
        ids.push_back(c.args["alarmId"].asString() + (c.args["active"].asBool() ? "+" : "-"));
    }
    // A single pass sorted by key would give 7004 first, as "a.low2" sorts lowest. Each value is
    // beyond its limit: 11 over 10, 21 over 20, 4 under 5, 1 under 2.
    const std::vector<std::string> once{"7001+", "7002+", "7003+", "7004+"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(ids, twice);
    EXPECT_TRUE(std::get<lvc::kActive>(d.upThresholdMap_["z.up"]));
    EXPECT_TRUE(std::get<lvc::kActive>(d.low2ThresholdMap_["a.low2"]));
}

TEST_F(ModeChecks, AValueThatIsNoNumberEndsTheRoundWithBothLocksFree) {
    CheckedDevice d;
    d.b_mode_ = 1;
    d.aiSignalMap_ = {{"ai.a", {"123456789", "Phase A"}}, {"ai.b", {"223456789", "Phase B"}}};
    d.values["ai.a"] = 1.0;
    d.values["ai.b"] = "not a number";
    d.ruleValues = {rule_value{"r1", "s1", 1.0f}};
    DeviceCallLog log(d);

    unsigned char cached[sizeof(lowvoltagecabinet_Data_t)] = {};
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(d.LoadFromCache(cached, static_cast<int>(sizeof(cached))), std::exception);
    const std::string out = ::testing::internal::GetCapturedStdout();

    // ai.a sorts first and gets its threshold check; ai.b's text then throws when it is read as a
    // number, so neither the batch check nor the history save is reached.
    const std::vector<std::string> expected{"SendSP", "Reset", "CheckThreshold"};
    EXPECT_EQ(log.names(), expected);
    EXPECT_EQ(d.ruleValues.size(), 1u) << "the rule values are not cleared";
    EXPECT_TRUE(d.mutex_.try_lock());
    d.mutex_.unlock();
    EXPECT_TRUE(d.roundMutex_.try_lock());
    d.roundMutex_.unlock();
    // A round that gets through prints this count, so its absence shows that the exception ended
    // the round before that step.
    EXPECT_EQ(out.find("rvSize is"), std::string::npos);
}

TEST_F(ModeChecks, AHostFailureInTheThresholdChecksKeepsWhatWasDecided) {
    CheckedDevice d;
    d.b_mode_ = 5;
    d.upThresholdMap_["a"] = lvc::ThresholdEntry{"1001", 10.0f, 8.0f, false, 1};
    d.upThresholdMap_["b"] = lvc::ThresholdEntry{"2001", 10.0f, 8.0f, false, 1};
    d.lowThresholdMap_["c"] = lvc::ThresholdEntry{"3003", 10.0f, 12.0f, false, 1};
    d.values["a"] = 11.0;
    d.values["b"] = 11.0;
    d.values["c"] = 1.0;
    standin::hostBehaviour().beforeCall = [](const std::string& call) {
        if (call == "CheckThresholdBool") throw std::runtime_error("host refused the alarm");
    };
    DeviceCallLog log(d);

    EXPECT_THROW(d.RoundDone(), std::runtime_error);
    // "a" is marked active, then its host call throws, so "b" and "c" are left as they were
    // although 11 is over 10 and 1 is under 10.
    EXPECT_TRUE(std::get<lvc::kActive>(d.upThresholdMap_["a"]))
        << "written back before the host call";
    EXPECT_FALSE(std::get<lvc::kActive>(d.upThresholdMap_["b"]));
    EXPECT_FALSE(std::get<lvc::kActive>(d.lowThresholdMap_["c"]));
    EXPECT_EQ(log.named("SaveDeviceHistory").size(), 0u);
    EXPECT_TRUE(d.mutex_.try_lock());
    d.mutex_.unlock();
}

}  // namespace
