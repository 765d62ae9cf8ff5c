// A device's later rounds reuse what its earlier ones found (the analog
// signals' settings ids and report entries, the limits' texts). Whatever
// changes between rounds, each round calls the host as a device's first round
// would, with the same state left behind: checked against a new device given
// the same signals, settings and values each round.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"

namespace {

using Change = std::function<void(CheckedDevice&)>;

constexpr std::time_t kNow = 1'700'000'000;

std::vector<std::string> roundCalls(CheckedDevice& d) {
    DeviceCallLog log(d);
    ::testing::internal::CaptureStdout();
    d.RoundDone();
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> out;
    for (const auto& c : log.calls()) {
        if (c.call == "CheckThreshold" || c.call == "CheckThresholdBool" ||
            c.call == "CheckAOReport")
            out.push_back(c.call + " " + c.args.toStyledString());
    }
    return out;
}

std::string aoText(const std::map<std::string, SMDVDevice::BAOSetting>& settings) {
    std::string out;
    for (const auto& [id, e] : settings) {
        out += id + ":" + std::to_string(e.changeCheck) + std::to_string(e.changeDelta) +
               std::to_string(e.percentCheck) + std::to_string(e.percentDelta) +
               std::to_string(e.periodicCheck) + std::to_string(e.periodMinutes) +
               std::to_string(e.lastTime) + std::to_string(e.lastValue) + ";";
    }
    return out;
}

// Runs `changes` in turn on one device, a round after each, beside a new
// device each round with the same state.
void expectLikeFirstRounds(CheckedDevice& d, const std::vector<Change>& changes) {
    d.reportClock_ = [] { return kNow; };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        changes[i](d);
        CheckedDevice fresh;
        fresh.b_mode_ = d.b_mode_.load();
        fresh.aiSignalMap_ = d.aiSignalMap_;
        fresh.aoSettings = d.aoSettings;
        fresh.values = d.values;
        fresh.upThresholdMap_ = d.upThresholdMap_;
        fresh.up2ThresholdMap_ = d.up2ThresholdMap_;
        fresh.lowThresholdMap_ = d.lowThresholdMap_;
        fresh.low2ThresholdMap_ = d.low2ThresholdMap_;
        fresh.reportClock_ = d.reportClock_;
        const std::vector<std::string> expected = roundCalls(fresh);
        EXPECT_EQ(roundCalls(d), expected);
        EXPECT_EQ(aoText(d.aoSettings), aoText(fresh.aoSettings));
        EXPECT_EQ(d.upThresholdMap_, fresh.upThresholdMap_);
        EXPECT_EQ(d.lowThresholdMap_, fresh.lowThresholdMap_);
    }
}

SMDVDevice::BAOSetting changeRule(float lastValue) {
    SMDVDevice::BAOSetting e;
    e.changeCheck = true;
    e.changeDelta = 0.5f;
    e.periodicCheck = true;
    e.periodMinutes = 1.0f;
    e.lastTime = static_cast<std::uint32_t>(kNow - 30);
    e.lastValue = lastValue;
    return e;
}

TEST(LaterRounds, Mode1FollowsSignalsAndReportSettingsChangedBetweenRounds) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    const std::vector<Change> changes = {
        [](CheckedDevice& x) {
            x.b_mode_ = 1;
            x.aiSignalMap_ = {{"ai.a", {"0418101001", "A"}},
                              {"ai.b", {"0418101002", "B"}},
                              {"ai.c", {"0418101003", "C"}}};
            x.aoSettings["0416101011"] = changeRule(10.0f);  // a's settings id: made its own
            x.aoSettings["0418101002"] = changeRule(20.0f);
            x.aoSettings["0418101003"] = changeRule(30.0f);
            x.values["ai.a"] = 10.0;
            x.values["ai.b"] = 20.0;
            x.values["ai.c"] = 30.0;
        },
        [](CheckedDevice&) {},
        [](CheckedDevice& x) {
            x.values["ai.a"] = 11.0;
            x.values["ai.c"] = 29.0;
        },
        // An id changed, one signal more with another's id, entries between.
        [](CheckedDevice& x) {
            x.aiSignalMap_["ai.b"].first = "0418101009";
            x.aiSignalMap_["ai.bb"] = {"0418101003", "C again"};
            x.values["ai.bb"] = 40.0;
            x.aoSettings["0418101002x"] = changeRule(1.0f);
            x.aoSettings["04181010025"] = changeRule(2.0f);
            x.aoSettings["0418101009"] = changeRule(0.0f);
        },
        [](CheckedDevice& x) { x.values["ai.bb"] = 41.0; },
        // An entry gone; a signal without a reading whose id changes meanwhile.
        [](CheckedDevice& x) {
            x.aoSettings.erase("0418101003");
            x.values.removeMember("ai.a");
            x.aiSignalMap_["ai.a"].first = "0418101000";
            x.aoSettings["0418101000"] = changeRule(5.0f);
        },
        [](CheckedDevice& x) { x.values["ai.a"] = true; },
        [](CheckedDevice& x) { x.values["ai.a"] = 12.0; },
        [](CheckedDevice& x) { x.aiSignalMap_.erase("ai.b"); },
        [](CheckedDevice& x) { x.aoSettings.clear(); },
        [](CheckedDevice& x) { x.aoSettings["0418101001"] = changeRule(0.0f); },
    };
    expectLikeFirstRounds(d, changes);
}

TEST(LaterRounds, Mode5WritesEachLimitAsItIsNow) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    const std::vector<Change> changes = {
        [](CheckedDevice& x) {
            x.b_mode_ = 5;
            x.upThresholdMap_ = {{"a", lvc::ThresholdEntry{"1", 50.0f, 45.0f, false, 1}},
                                 {"b", lvc::ThresholdEntry{"2", 0.1f, 0.0f, false, 2}}};
            x.lowThresholdMap_ = {{"a", lvc::ThresholdEntry{"3", 60.0f, 65.0f, false, 1}},
                                  {"b", lvc::ThresholdEntry{"4", 0.0f, 1.0f, false, 2}}};
            x.values["a"] = 55.5;
            x.values["b"] = 0.25;
        },
        [](CheckedDevice&) {},
        [](CheckedDevice& x) { std::get<lvc::kLimitValue>(x.upThresholdMap_["a"]) = 52.25f; },
        [](CheckedDevice& x) { std::get<lvc::kLimitValue>(x.lowThresholdMap_["b"]) = -0.0f; },
        [](CheckedDevice& x) { x.values["b"] = -0.5; },
        // An entry in front: every later entry's place in the map moves.
        [](CheckedDevice& x) {
            x.upThresholdMap_["0"] = lvc::ThresholdEntry{"5", -1.0f, -2.0f, false, 1};
            x.values["0"] = 3.0;
        },
        [](CheckedDevice& x) { x.upThresholdMap_.erase("0"); },
        [](CheckedDevice& x) { x.values.removeMember("a"); },
        [](CheckedDevice& x) { x.values = Json::Value(); },
        [](CheckedDevice& x) {
            x.values["a"] = 70.0;
            x.values["b"] = 1e10;
        },
    };
    expectLikeFirstRounds(d, changes);
}

TEST(LaterRounds, Mode5WritesEachValueAsItIsNow) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    const double nan = std::nan("");
    const std::vector<Change> changes = {
        [](CheckedDevice& x) {
            x.b_mode_ = 5;
            x.upThresholdMap_ = {{"a", lvc::ThresholdEntry{"1", 0.5f, 0.25f, false, 1}},
                                 {"b", lvc::ThresholdEntry{"2", 10.0f, 5.0f, false, 2}}};
            x.lowThresholdMap_ = {{"a", lvc::ThresholdEntry{"3", -0.5f, -0.25f, false, 1}},
                                  {"b", lvc::ThresholdEntry{"4", 0.0f, 1.0f, false, 2}}};
            x.values["a"] = 0.0;
            x.values["b"] = 20.0;
        },
        // The same number with other bits, and numbers that are none.
        [](CheckedDevice& x) { x.values["a"] = -0.0; },
        [](CheckedDevice& x) { x.values["a"] = 0.0; },
        [nan](CheckedDevice& x) { x.values["a"] = nan; },
        [nan](CheckedDevice& x) { x.values["a"] = -nan; },
        [](CheckedDevice& x) { x.values["a"] = -HUGE_VAL; },
        // Other doubles that are the same float, while the limit is passed.
        [](CheckedDevice& x) { x.values["b"] = 1.0; },
        [](CheckedDevice& x) { x.values["b"] = 1.00000001; },
        [](CheckedDevice& x) { x.values["b"] = -20.0; },
        // Readings that move to other places in the list, with their values
        // swapped.
        [](CheckedDevice& x) {
            x.values["0"] = -20.0;
            x.values["b"] = 0.0;
        },
        [](CheckedDevice& x) {
            x.values.removeMember("0");
            x.values["a"] = -20.0;
            x.values["b"] = -0.0;
        },
        [](CheckedDevice& x) { x.values["a"] = "text"; },
        [](CheckedDevice& x) { x.values["a"] = -20.0; },
    };
    expectLikeFirstRounds(d, changes);
}

}  // namespace
