// Alarms raised and cleared with hysteresis, and how the host is told.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"

namespace {

// The host's wording, spelled as bytes so the source encoding cannot hide a fault.
#define CURRENT "\xe5\xbd\x93\xe5\x89\x8d\xe5\x80\xbc"
// Adjacent literals are joined only after their escapes are decoded, so CURRENT "50" ABOVE "50"
// keeps the digits out of the escape that ends CURRENT. Written as one literal, the 5 and 0 would
// be read as more hex digits. The value's text goes before this piece, and the limit's text
// follows its colon.
#define ABOVE "\xe9\xab\x98\xe4\xba\x8e\xe9\x98\x88\xe5\x80\xbc:"
#define BELOW "\xe4\xbd\x8e\xe4\xba\x8e\xe9\x98\x88\xe5\x80\xbc:"

// Any ordered comparison or equality test with NaN is false, so such a value can neither raise nor
// clear an alarm. Two sequences below rely on this in both states.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One round: the value put in place, then the state and the texts expected after it. The
// description is empty exactly in the steps that end inactive.
struct Step {
    double value;
    bool active;
    const char* valueText;
    const char* description;
};

// The steps of a case build on each other: each starts from the active flag the one before left in
// the map, so reordering them changes what is expected.
struct SequenceCase {
    const char* name;
    bool upper;
    float threshold;
    float recover;
    std::vector<Step> steps;
};

class ThresholdSequence : public ::testing::TestWithParam<SequenceCase> {
protected:
    void SetUp() override { standin::resetHostBehaviour(); }
};

TEST_P(ThresholdSequence, RaisesAndClearsRoundByRound) {
    const SequenceCase& c = GetParam();
    CheckedDevice d;
    lvc::ThresholdMap map{{"Ua", lvc::ThresholdEntry{"42001", c.threshold, c.recover, false, 3}}};
    DeviceCallLog log(d);

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("round " + std::to_string(i + 1) + ", value " + s.valueText);
        log.clear();
        d.jsonData_["Ua"] = s.value;
        d.CheckSignalThresholdMap(map, c.upper);

        EXPECT_EQ(std::get<lvc::kActive>(map["Ua"]), s.active);
        const auto calls = log.calls();
        ASSERT_EQ(calls.size(), 1u);
        const Json::Value& a = calls[0].args;
        EXPECT_EQ(calls[0].call, "CheckThresholdBool");
        EXPECT_EQ(a["level"].asInt(), 3);
        EXPECT_EQ(a["signalName"].asString(), "Ua");
        EXPECT_EQ(a["alarmId"].asString(), "42001");
        EXPECT_EQ(a["valueText"].asString(), s.valueText);
        EXPECT_EQ(a["description"].asString(), s.description);
        EXPECT_EQ(a["active"].asBool(), s.active);
        EXPECT_EQ(a["kind"].asInt(), 1);
    }
    EXPECT_EQ(map.size(), 1u);
}

// Both limits count as reached on equality. Upper, limit 50 and recover 45: 50 raises, 47 lies
// between and stays raised, 45 clears. Lower, limit 10 and recover 12: 10 raises, 11.5 stays, 12
// clears. A round makes one transition at most: with limit 50 and recover 60, 55 raises and is not
// cleared in the same round, 58 then clears although it is above 50, and the next 55 raises again.
INSTANTIATE_TEST_SUITE_P(
    Hysteresis, ThresholdSequence,
    ::testing::Values(SequenceCase{"UpperWithRecoverBelow",
                                   true,
                                   50.0f,
                                   45.0f,
                                   {{49, false, "49", ""},
                                    {50, true, "50", CURRENT "50" ABOVE "50"},
                                    {47, true, "47", CURRENT "47" ABOVE "50"},
                                    {45, false, "45", ""},
                                    {44, false, "44", ""}}},
                      SequenceCase{"LowerEqualityRaisesAndClears",
                                   false,
                                   10.0f,
                                   12.0f,
                                   {{10, true, "10", CURRENT "10" BELOW "10"},
                                    {11.5, true, "11.5", CURRENT "11.5" BELOW "10"},
                                    {12, false, "12", ""}}},
                      SequenceCase{"UpperNaNKeepsEitherState",
                                   true,
                                   50.0f,
                                   45.0f,
                                   {{kNaN, false, "nan", ""},
                                    {60, true, "60", CURRENT "60" ABOVE "50"},
                                    {kNaN, true, "nan", CURRENT "nan" ABOVE "50"},
                                    {40, false, "40", ""}}},
                      SequenceCase{"LowerNaNKeepsEitherState",
                                   false,
                                   10.0f,
                                   12.0f,
                                   {{kNaN, false, "nan", ""},
                                    {5, true, "5", CURRENT "5" BELOW "10"},
                                    {kNaN, true, "nan", CURRENT "nan" BELOW "10"},
                                    {13, false, "13", ""}}},
                      // Recover value on the wrong side of the limit: clears at once, raises again.
                      SequenceCase{"UpperRecoverAboveLimit",
                                   true,
                                   50.0f,
                                   60.0f,
                                   {{55, true, "55", CURRENT "55" ABOVE "50"},
                                    {58, false, "58", ""},
                                    {55, true, "55", CURRENT "55" ABOVE "50"},
                                    {61, true, "61", CURRENT "61" ABOVE "50"}}},
                      SequenceCase{"LowerRecoverBelowLimit",
                                   false,
                                   10.0f,
                                   5.0f,
                                   {{8, true, "8", CURRENT "8" BELOW "10"},
                                    {7, false, "7", ""},
                                    {8, true, "8", CURRENT "8" BELOW "10"}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) {
        // The name becomes part of the test's name, where GoogleTest accepts only letters, digits
        // and underscores and wants no duplicates. New cases need names of that form.
        return std::string(info.param.name);
    });

// A value that equals its limit raises, so one round writes the text twice:
// once as the value, once as the limit.
TEST(ThresholdText, ValuesAndLimitsAreWrittenWithNineDigits) {
    standin::resetHostBehaviour();
    const struct {
        float number;
        const char* text;
    } cases[] = {
        {0.1f, "0.100000001"},
        {220.0f, "220"},
        {235.7f, "235.699997"},
        {1e10f, "1e+10"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        CheckedDevice d;
        lvc::ThresholdMap map{{"s", lvc::ThresholdEntry{"9001", c.number, c.number, false, 1}}};
        d.jsonData_["s"] = static_cast<double>(c.number);
        DeviceCallLog log(d);
        d.CheckSignalThresholdMap(map, true);
        const auto calls = log.calls();
        ASSERT_EQ(calls.size(), 1u) << c.text;
        EXPECT_EQ(calls[0].args["valueText"].asString(), c.text);
        EXPECT_EQ(calls[0].args["description"].asString(),
                  std::string(CURRENT) + c.text + ABOVE + c.text);
    }
}

TEST(ThresholdSkip, EntriesWithoutANumericValueKeepTheirStateUnreported) {
    standin::resetHostBehaviour();
    const Json::Value noNumber[] = {Json::Value(), Json::Value("51"),
                                    Json::Value(Json::arrayValue)};
    for (const Json::Value& v : noNumber) {
        CheckedDevice d;
        lvc::ThresholdMap map{{"raised", lvc::ThresholdEntry{"1", 50.0f, 45.0f, true, 1}},
                              {"clear", lvc::ThresholdEntry{"2", 50.0f, 45.0f, false, 1}}};
        const lvc::ThresholdMap before = map;
        d.jsonData_["raised"] = v;
        d.jsonData_["clear"] = v;
        DeviceCallLog log(d);
        d.CheckSignalThresholdMap(map, true);
        d.CheckSignalThresholdMap(map, false);
        EXPECT_TRUE(log.calls().empty()) << v.toStyledString();
        EXPECT_EQ(map, before);
    }
}

TEST(ThresholdSkip, NullValuesOrAnEmptyMapCallNothing) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    DeviceCallLog log(d);
    lvc::ThresholdMap map{{"s", lvc::ThresholdEntry{"1", 0.0f, 0.0f, false, 1}}};
    const lvc::ThresholdMap before = map;
    d.CheckSignalThresholdMap(map, true);  // jsonData_ null
    EXPECT_EQ(map, before);
    lvc::ThresholdMap empty;
    d.jsonData_["s"] = 1.0;
    d.CheckSignalThresholdMap(empty, false);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(log.calls().empty());
}

}  // namespace
