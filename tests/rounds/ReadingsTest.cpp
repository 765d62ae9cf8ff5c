// The cabinet's readings as current values: what "check_readings" hands to
// the checks, and that without it the checks find what they found before.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "CabinetFields.h"
#include "DeviceCallLog.h"
#include "JsonText.h"
#include "RecordReadings.h"
#include "StderrCapture.h"
#include "lowvoltagecabinet.h"

namespace {

// A record whose every byte is set: each float field its own value, texts
// and the time bytes filled, so that a wrong offset or kind shows.
lowvoltagecabinet_Data_t fullRecord() {
    lowvoltagecabinet_Data_t record;
    // No zero byte remains in the texts, so they have no terminator, and code that ran past the
    // end of one would pick up bytes of the next field.
    std::memset(&record, 'x', sizeof record);
    record.data_id = 4711;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    float next = -3.5f;
    for (const lvc::CabinetField& f : lvc::kCabinetFields) {
        if (f.kind != lvc::CabinetFieldKind::Float) continue;
        // Copied as bytes because the record is packed, so a float in it need not lie at an
        // aligned address.
        std::memcpy(bytes + f.offset, &next, sizeof next);
        // -3.5 gives 5.35, then about -7.925: the sign flips and the size grows, so no two fields
        // share a value. After 73 fields it is near 1e13, well within a float's range.
        next = next * -1.5f + 0.1f;
    }
    return record;
}

TEST(RecordReadings, OneNumberPerFloatFieldNamedAfterIt) {
    const lowvoltagecabinet_Data_t record = fullRecord();
    const Json::Value readings = lvc::recordReadings(record);
    ASSERT_TRUE(readings.isObject());

    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    std::set<std::string> floats;
    for (const lvc::CabinetField& f : lvc::kCabinetFields) {
        if (f.kind != lvc::CabinetFieldKind::Float) {
            EXPECT_FALSE(readings.isMember(f.name)) << "a text is no reading: " << f.name;
            continue;
        }
        floats.insert(f.name);
        float value = 0.0f;
        std::memcpy(&value, bytes + f.offset, sizeof value);
        ASSERT_TRUE(readings.isMember(f.name)) << f.name;
        EXPECT_TRUE(readings[f.name].isDouble()) << f.name;
        // The float was widened to double and is narrowed back without loss, so exact equality
        // holds.
        EXPECT_EQ(readings[f.name].asFloat(), value) << f.name;
    }
    // The set drops repeated names, so 73 also proves that no two float fields share one.
    EXPECT_EQ(floats.size(), 73u);
    const std::vector<std::string> names = readings.getMemberNames();
    // The loop proved that each float field has a member; this proves that there is no member
    // beyond them.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), floats);
    // -3.5 is the first value fullRecord hands out, so tab1_col2 must be the first float in the
    // field table.
    EXPECT_EQ(readings["tab1_col2"].asFloat(), -3.5f);
}

TEST(RecordReadings, ValuesThatAreNoNumberStayWhatTheyAre) {
    lowvoltagecabinet_Data_t record{};
    record.tab1_col2 = std::nanf("");
    record.tab2_col21 = -HUGE_VALF;
    const Json::Value readings = lvc::recordReadings(record);
    // NaN equals nothing, itself included, so it needs isnan; the infinity below can be compared
    // directly.
    EXPECT_TRUE(std::isnan(readings["tab1_col2"].asFloat()));
    EXPECT_EQ(readings["tab2_col21"].asFloat(), -HUGE_VALF);
    EXPECT_EQ(readings["tab1_col3"].asFloat(), 0.0f);
}

// Takes one device through settings steps and rounds fed from cached records. The device lives for
// a whole test, so its alarm state and jsonData_ carry over from one roundWith to the next, while
// each test starts with a new one.
class CabinetReadings : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetHostBehaviour();
        device.dataId = 4711;
    }
    void TearDown() override { standin::resetHostBehaviour(); }

    // Mode 5 with an upper limit of 253 (recover 248) on tab1_col2.
    void initSetting(const Json::Value& checkReadings) {
        Json::Value config(Json::objectValue);
        config["appSetting"]["b_mode"] = 5;
        // A null argument leaves the key out, so the "null" case in the table below tests a
        // missing setting.
        if (!checkReadings.isNull()) config["appSetting"]["check_readings"] = checkReadings;
        Json::Value& limit = config["thresholdSetting"]["1"];
        limit["SignalName"] = "tab1_col2";
        limit["ID"] = "0418101001";
        limit["UpValue"] = 253;
        limit["UpReconverValue"] = 248;
        limit["UpAlarmLevel"] = 2;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device.InitSetting(config), 1);
        ::testing::internal::GetCapturedStdout();
    }

    // One round from a cached record with tab1_col2 at `reading`; the check
    // calls it made.
    std::vector<standin::HostCall> roundWith(float reading) {
        lowvoltagecabinet_Data_t record{};
        record.tab1_col2 = reading;
        // The log is local, so the result holds this round's calls alone, however many rounds the
        // device has been through.
        DeviceCallLog log(device);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device.LoadFromCache(reinterpret_cast<const unsigned char*>(&record),
                                       static_cast<int>(sizeof record)),
                  1);
        ::testing::internal::GetCapturedStdout();
        return log.named("CheckThresholdBool");
    }

    lowvoltagecabinet device;
};

// One device goes through the cases in turn, so each must also undo the one before: "0" comes
// right after "7", whose readings would still be checked if the settings step left them in place.
TEST_F(CabinetReadings, TheSettingTurnsTheChecksOnWhateverFormItTakes) {
    const struct {
        const char* json;
        bool on;
        bool complains;
    } cases[] = {
        {"1", true, false},    {"\"1\"", true, false},   {"7", true, false},
        {"0", false, false},   {"\"0\"", false, false},  {"null", false, false},
        {"-1", false, true},   {"\"-1\"", false, true},  {"1.5", false, true},
        {"true", false, true}, {"\"yes\"", false, true}, {"\"\"", false, true},
        {"[1]", false, true},  {"{}", false, true},      {"\" 1\"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json::Value value = lvc_test::parseJson(c.json);
        std::string err;
        {
            // The text is read inside the block, while the capture still exists; the round below
            // runs after it has ended.
            lvc_test::StderrCapture capture;
            initSetting(value);
            err = capture.text();
        }
        EXPECT_EQ(err, c.complains ? "lowvoltagecabinet: appSetting \"check_readings\" must be a "
                                     "non-negative integer; using the default\n"
                                   : "");
        // 260 is over the limit of 253, so a call that is made must report an active alarm. With
        // the checks off, jsonData_ holds no tab1_col2 and no call is made.
        const auto calls = roundWith(260.0f);
        ASSERT_EQ(calls.size(), c.on ? 1u : 0u);
        if (c.on) {
            EXPECT_TRUE(calls[0].args["active"].asBool());
        }
    }
}

TEST_F(CabinetReadings, WithoutTheSettingTheCurrentValuesAreLeftAsTheyWere) {
    device.jsonData_["tab1_col2"] = 1.0;
    initSetting(Json::Value());
    const auto calls = roundWith(260.0f);
    ASSERT_EQ(calls.size(), 1u);
    // The record says 260, but the check saw the 1 put in by hand, which is below 253 and raises
    // nothing.
    EXPECT_EQ(calls[0].args["valueText"].asString(), "1");
    EXPECT_FALSE(calls[0].args["active"].asBool());
    Json::Value expected(Json::objectValue);
    expected["tab1_col2"] = 1.0;
    EXPECT_EQ(device.jsonData_, expected);
}

TEST_F(CabinetReadings, TurnedOffTheLastReadingsAreCheckedNoMore) {
    initSetting(1);
    ASSERT_EQ(roundWith(260.0f).size(), 1u);
    initSetting(0);
    EXPECT_TRUE(roundWith(260.0f).empty());
    EXPECT_TRUE(device.jsonData_.isNull());
    initSetting(1);
    // 250 lies between the recovery value 248 and the limit 253. An alarm still active would stay
    // active there, so an inactive one shows that its state did not outlive the settings step.
    const auto calls = roundWith(250.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args["valueText"].asString(), "250");
    EXPECT_FALSE(calls[0].args["active"].asBool()) << "the settings step cleared the alarm";
}

// Later rounds write their readings into the object the first round made;
// whatever else was put into it meanwhile, each round's readings are the
// record's and nothing else.
TEST_F(CabinetReadings, EachRoundsReadingsAreItsRecordsWhateverWasChangedBetween) {
    initSetting(1);
    // Some of these are hard to notice: 1e-300 becomes 0 when narrowed to float, -0.0 compares
    // equal to 0.0, and taking out one member while adding another keeps the member count the
    // same.
    const std::vector<std::function<void(Json::Value&)>> changes = {
        [](Json::Value&) {},
        [](Json::Value& v) { v["tab1_col3"] = "text"; },
        [](Json::Value& v) { v["zz_extra"] = 1.0; },
        [](Json::Value& v) { v.removeMember("tab2_col21"); },
        // The same number as the record's in another type or with other bits,
        // and a number that is none.
        [](Json::Value& v) { v["tab1_col3"] = 0; },
        [](Json::Value& v) { v["tab1_col3"] = -0.0; },
        [](Json::Value& v) { v["tab1_col3"] = 1e-300; },
        [](Json::Value& v) { v["tab1_col3"] = std::nan(""); },
        [](Json::Value& v) {
            v.removeMember("tab1_col2");
            v["tab1_col2x"] = 2.0;
        },
        [](Json::Value& v) { v = Json::Value(Json::arrayValue); },
    };
    // Steps of 1.25 are exact in binary, so the value's text converts back to the very same float.
    // The ten changes end at 252.5, still under the limit of 253.
    float reading = 240.0f;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // This round leaves a complete object, the change spoils it, and the next round, with a
        // reading 1.25 higher, has to put it right.
        roundWith(reading);
        changes[i](device.jsonData_);
        reading += 1.25f;
        const auto calls = roundWith(reading);
        lowvoltagecabinet_Data_t record{};
        record.tab1_col2 = reading;
        const Json::Value expected = lvc::recordReadings(record);
        // Json equality compares types as well as values, so an integer 0 left in tab1_col3 would
        // fail here.
        EXPECT_EQ(device.jsonData_, expected);
        // Compared by bits too: -0.0 and 0.0 are equal numbers.
        for (const std::string& name : expected.getMemberNames()) {
            const double held = device.jsonData_[name].asDouble();
            const double wanted = expected[name].asDouble();
            EXPECT_EQ(std::memcmp(&held, &wanted, sizeof held), 0) << name;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(std::stof(calls[0].args["valueText"].asString()), reading);
    }
}

}  // namespace
