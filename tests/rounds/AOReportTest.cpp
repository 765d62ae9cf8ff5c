// When an analog value is reported, and which entry remembers the report.
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"

namespace {

using Setting = SMDVDevice::BAOSetting;

// A present-day time, where a float resolves only to 128 seconds.
constexpr std::time_t kLast = 1798000000;

// One step of a case. The steps of a case run in order on the same entry, so each is judged
// against the value and time that the last report before it left behind, not against the starting
// values.
struct Check {
    float value;
    std::time_t now;
    bool reported;
};

struct RuleCase {
    const char* name;
    Setting setting;
    std::vector<Check> checks;
};

// Touches only the fields of the change rule. With absolute(2, 10), the values 12 and 8 lie
// exactly 2 away and are not reported, while 12.5 is. After that report, 7.5 is measured from
// 12.5.
Setting absolute(float delta, float last) {
    Setting s;
    s.changeCheck = true;
    s.changeDelta = delta;
    s.lastValue = last;
    return s;
}

Setting percent(float delta, float last) {
    Setting s;
    s.percentCheck = true;
    s.percentDelta = delta;
    s.lastValue = last;
    return s;
}

// The last report is kept as whole seconds in 32 unsigned bits, which holds kLast exactly. A last
// time of 0 makes the entry long overdue at kLast.
Setting periodic(float minutes, std::uint32_t last) {
    Setting s;
    s.periodicCheck = true;
    s.periodMinutes = minutes;
    s.lastTime = last;
    return s;
}

// Leaves the three check flags at their defaults and sets each limit to zero, so a rule that ran
// without looking at its flag would report the very first value.
Setting allOff() {
    Setting s;
    s.changeDelta = 0.0f;
    s.percentDelta = 0.0f;
    s.periodMinutes = 0.0f;
    return s;
}

class AOReportDevice : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetHostBehaviour();
        // The clock reads the fixture's `now` at each call, so a test moves time by assigning
        // `now` and never has to wait.
        d.reportClock_ = [this] { return now; };
    }
    CheckedDevice d;
    std::time_t now = kLast;
};

class AOReportRules : public AOReportDevice, public ::testing::WithParamInterface<RuleCase> {};

// Only "sig" has an entry here, so its own settings decide. The state of that entry is carried
// from check to check, and a wrong report early in a case would upset the checks after it.
TEST_P(AOReportRules, ReportsWhenDueAndRemembersTheReport) {
    const RuleCase& c = GetParam();
    d.aoSettings["sig"] = c.setting;
    DeviceCallLog log(d);

    for (std::size_t i = 0; i < c.checks.size(); ++i) {
        const Check& k = c.checks[i];
        SCOPED_TRACE("check " + std::to_string(i + 1) + ", value " + std::to_string(k.value) +
                     ", at last + " + std::to_string(k.now - kLast) + " s");
        // Dropping the calls of the previous check lets a report be counted as exactly one call,
        // and no report as none.
        log.clear();
        now = k.now;
        // This must be a copy. `after` refers to the map entry itself, so a reference here would
        // compare the entry with itself.
        const Setting before = d.aoSettings["sig"];

        EXPECT_EQ(d.CheckAOReport("settings", "sig", k.value), k.reported ? 1 : 0);

        const Setting& after = d.aoSettings["sig"];
        const auto calls = log.named("CheckAOReport");
        if (k.reported) {
            // An assertion that stops the test is needed because calls[0] is read next, and
            // because the later checks depend on this report having happened.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args["signalId"].asString(), "sig");
            EXPECT_EQ(calls[0].args["value"].asFloat(), k.value);
            EXPECT_EQ(after.lastValue, k.value);
            // The time must be stored as an integer. Passed through a float, it would move to a
            // multiple of 128 seconds, and the period tests, which turn on a single second, would
            // fail.
            EXPECT_EQ(after.lastTime, static_cast<std::uint32_t>(k.now));
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(after.lastValue, before.lastValue);
            EXPECT_EQ(after.lastTime, before.lastTime);
        }
    }
    // Looking up "settings" must not leave an empty entry behind in the map.
    EXPECT_EQ(d.aoSettings.size(), 1u);
}

// A value on a bound is not reported, only one beyond it: 10 percent of 200 gives 180 to 220, both
// quiet. The period works alike: 300 s after the last report is not yet due at five minutes, 301 s
// is. The next period then counts from +301, so +601 is quiet and +602 is due. In
// PercentOfNegative, the report of -221 moves the band to about -243.1 to -198.9, which leaves
// -200 inside and puts -198.8 outside.
INSTANTIATE_TEST_SUITE_P(
    Rules, AOReportRules,
    ::testing::Values(
        RuleCase{
            "Absolute",
            absolute(2, 10),
            {{12, kLast, false}, {8, kLast, false}, {12.5f, kLast, true}, {7.5f, kLast, true}}},
        RuleCase{"Percent",
                 percent(10, 200),
                 {{220, kLast, false}, {180, kLast, false}, {220.5f, kLast, true}}},
        RuleCase{"PercentBelow", percent(10, 200), {{179.5f, kLast, true}}},
        RuleCase{"PercentOfZero", percent(10, 0), {{0, kLast, false}, {-0.001f, kLast, true}}},
        RuleCase{"PercentOfNegativeZero",
                 percent(10, -0.0f),
                 {{0, kLast, false}, {-0.0f, kLast, false}, {0.001f, kLast, true}}},
        // Below zero the band is lastValue +- |lastValue| * percentDelta / 100:
        // the same value again is no report, and the band moves with each one.
        RuleCase{"PercentOfNegative",
                 percent(10, -200),
                 {{-200, kLast, false},
                  {-215, kLast, false},
                  {-185, kLast, false},
                  {-220, kLast, false},
                  {-180, kLast, false},
                  {-221, kLast, true},
                  {-200, kLast, false},
                  {-198.8f, kLast, true}}},
        RuleCase{"PercentOfNegativeAbove", percent(10, -200), {{-179.5f, kLast, true}}},
        RuleCase{"PercentOfNegativeCrossingZero", percent(10, -3.5f), {{3.5f, kLast, true}}},
        // The bounds are (100 +- percentDelta) * lastValue / 100 in single
        // precision; lastValue +- lastValue * percentDelta / 100 would round to
        // the neighbouring float here and decide these the other way.
        RuleCase{"PercentUpperBoundRounding", percent(10, 3.3f), {{3.63000011f, kLast, false}}},
        RuleCase{"PercentLowerBoundRounding", percent(5, 231.4f), {{219.829987f, kLast, true}}},
        RuleCase{
            "PercentNegativeBoundRounding", percent(10, -3.3f), {{-3.63000011f, kLast, false}}},
        RuleCase{"PeriodFiveMinutes",
                 periodic(5, kLast),
                 {{1, kLast + 299, false},
                  {1, kLast + 300, false},
                  {1, kLast + 301, true},
                  {1, kLast + 601, false},
                  {1, kLast + 602, true}}},
        RuleCase{
            "PeriodOneMinute", periodic(1, kLast), {{1, kLast + 60, false}, {1, kLast + 61, true}}},
        RuleCase{"AllRulesOff",
                 allOff(),
                 {{1e6f, kLast + 100000, false}, {-1e6f, kLast + 200000, false}}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Negating both the last value and the new one must not change the decision. No fixed results are
// listed: the entry for the positive value serves as the yardstick for the negative one, down to
// single float steps around each bound.
TEST_F(AOReportDevice, ThePercentBandBelowZeroMirrorsTheBandAboveIt) {
    const float lastValues[] = {200.0f, 3.3f, 231.4f, 0.1f, 1e-30f, 3e38f};
    const float percents[] = {10.0f, 5.0f, 0.5f, 100.0f, 250.0f};
    for (const float last : lastValues) {
        for (const float delta : percents) {
            // The band is worked out in single precision. For 3e38 the product with 10 percent or
            // more exceeds the float range, so the bounds become infinite and overflow is compared
            // as well.
            const float band = last * delta / 100.0f;
            // Around both bounds, one float either side and on them.
            const float bounds[] = {last + band, last - band, last};
            for (const float bound : bounds) {
                // The neighbouring floats catch a bound that is rounded differently on the two
                // sides. For 200 at 100 percent the lower bound is 0, and its neighbours are the
                // smallest numbers on either side of zero.
                const float values[] = {std::nextafter(bound, -HUGE_VALF), bound,
                                        std::nextafter(bound, HUGE_VALF)};
                for (const float value : values) {
                    SCOPED_TRACE(::testing::Message()
                                 << "last " << last << ", " << delta << " %, value " << value);
                    // Both entries are set up anew for every value, because a report overwrites
                    // lastValue and would shift the band for the next one.
                    d.aoSettings["up"] = percent(delta, last);
                    d.aoSettings["down"] = percent(delta, -last);
                    EXPECT_EQ(d.CheckAOReport("settings", "down", -value),
                              d.CheckAOReport("settings", "up", value));
                }
            }
        }
    }
}

// With no entry of its own, "sig" gets a copy of the one under the settings id, and the report is
// remembered in that copy. Signals that share a settings id therefore do not disturb each other's
// last value and time.
TEST_F(AOReportDevice, ASignalBorrowsItsSettingsIdsEntryOnce) {
    Setting configured = periodic(5, 0);  // never reported: due at once
    configured.lastValue = 3.0f;
    d.aoSettings["settings"] = configured;
    DeviceCallLog log(d);

    // The last time is 0, so far more than 300 seconds have passed at kLast and the first call
    // reports.
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 1.0f), 1);
    ASSERT_EQ(d.aoSettings.count("sig"), 1u);
    EXPECT_EQ(d.aoSettings["sig"].lastTime, static_cast<std::uint32_t>(kLast));
    EXPECT_EQ(d.aoSettings["sig"].lastValue, 1.0f);
    EXPECT_EQ(d.aoSettings["sig"].periodMinutes, 5.0f);
    EXPECT_EQ(d.aoSettings["settings"].lastTime, 0u) << "the configured entry is never changed";
    EXPECT_EQ(d.aoSettings["settings"].lastValue, 3.0f);

    // From now on the signal's own entry decides: not due again within the period.
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 2.0f), 0);
    // The log spans both calls, so a size of one confirms that the second call did not reach the
    // host.
    EXPECT_EQ(log.named("CheckAOReport").size(), 1u);
}

// 11 is within 5 of 10, so nothing is due, yet the copy stays. Its lastValue remains 10 and does
// not follow the unreported 11, so a slow drift still adds up until it passes the limit.
TEST_F(AOReportDevice, ABorrowedEntryIsKeptAlsoWhenNothingIsDue) {
    d.aoSettings["settings"] = absolute(5, 10);
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 11.0f), 0);
    ASSERT_EQ(d.aoSettings.count("sig"), 1u);
    EXPECT_TRUE(d.aoSettings["sig"].changeCheck);
    EXPECT_EQ(d.aoSettings["sig"].changeDelta, 5.0f);
    EXPECT_EQ(d.aoSettings["sig"].lastValue, 10.0f);
}

// The limits are chosen so that the result tells which entry was used: a change of 5 passes the
// limit of 1 in the signal's own entry, but not the 100 in the shared one.
TEST_F(AOReportDevice, TheSignalsOwnEntryComesBeforeItsSettingsId) {
    d.aoSettings["settings"] = absolute(100, 0);
    d.aoSettings["sig"] = absolute(1, 0);
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 5.0f), 1);
    EXPECT_EQ(d.aoSettings["settings"].lastValue, 0.0f);
}

TEST_F(AOReportDevice, NothingIsReportedOrAddedWithoutSettings) {
    DeviceCallLog log(d);
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 1.0f), 0);
    EXPECT_TRUE(d.aoSettings.empty());

    // This entry would report at once if it were consulted, since 1 differs from 100 by more than
    // 0. An unrelated id must therefore be neither used nor copied.
    d.aoSettings["other"] = absolute(0, 100);
    EXPECT_EQ(d.CheckAOReport("settings", "sig", 1.0f), 0);
    EXPECT_EQ(d.aoSettings.size(), 1u);
    EXPECT_EQ(d.aoSettings["other"].lastValue, 100.0f);
    EXPECT_TRUE(log.calls().empty());
}

}  // namespace
