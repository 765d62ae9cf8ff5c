// Modes 3 and 5: per-signal settings from "thresholdSetting".
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SettingsFixture.h"

namespace settings_test {
namespace {

// An entry as the settings step leaves it: the alarm flag is false, so comparing whole entries
// also checks that no alarm is marked active.
lvc::ThresholdEntry entry(const std::string& alarmId, float value, float recover, int level) {
    return lvc::ThresholdEntry(alarmId, value, recover, false, level);
}

// The argument is JSON text, not a plain string: it is pasted in unquoted, so "[]" becomes an
// empty array.
Json::Value mode5(const std::string& thresholdSetting) {
    return json(R"({"appSetting": {"b_mode": 5}, "thresholdSetting": )" + thresholdSetting + "}");
}

Json::Value mode3(const std::string& thresholdSetting) {
    return json(R"({"appSetting": {"b_mode": 3}, "thresholdSetting": )" + thresholdSetting + "}");
}

// Mixes numbers and text to pin the conversions: "  1.9e2" is read as 190 despite its leading
// blanks, level 2.7 is cut to 2, "4 urgent" gives 4 from its leading digits, and "abc" gives 0
// rather than an error.
const char* const kFullEntry = R"({
    "SignalName": "PhaseAVoltage", "ID": 7,
    "UpValue": 250, "UpReconverValue": "245", "UpAlarmLevel": 2,
    "Up2Value": "260.5", "Up2ReconverValue": 255, "Up2AlarmLevel": "3",
    "LowValue": "  1.9e2", "LowReconverValue": 195, "LowAlarmLevel": 2.7,
    "Low2Value": 180, "Low2ReconverValue": "abc", "Low2AlarmLevel": "4 urgent"
})";

// An alarm id is the entry's ID followed by a suffix for the family: 001 for Up, 002 for Up2, 003
// for Low and 004 for Low2. ID 7, given as a number, therefore becomes "7001" to "7004". The maps
// are keyed by SignalName, not by the member name "a".
TEST_F(SettingsTest, Mode5EntryWithAllFamiliesFillsEveryMap) {
    const Outcome outcome = initSetting(mode5(std::string("{\"a\": ") + kFullEntry + "}"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.out, "InitSetting 1234 b_mode_:5\n");
    EXPECT_EQ(device_.upThresholdMap_,
              (lvc::ThresholdMap{{"PhaseAVoltage", entry("7001", 250, 245, 2)}}));
    EXPECT_EQ(device_.up2ThresholdMap_,
              (lvc::ThresholdMap{{"PhaseAVoltage", entry("7002", 260.5f, 255, 3)}}));
    EXPECT_EQ(device_.lowThresholdMap_,
              (lvc::ThresholdMap{{"PhaseAVoltage", entry("7003", 190, 195, 2)}}));
    EXPECT_EQ(device_.low2ThresholdMap_,
              (lvc::ThresholdMap{{"PhaseAVoltage", entry("7004", 180, 0, 4)}}));
    EXPECT_EQ(hostSettingsSteps(), 1);
}

// The limits are compared exactly, without a tolerance: 0.1 and "0.1" must end as the same float,
// or a signal could trip at a different point depending on how its limit was written.
TEST_F(SettingsTest, Mode5ValuesAsNumberOrTextAreTheSameFloat) {
    const Outcome outcome = initSetting(mode5(R"({
        "n": {"SignalName": "N", "ID": "1", "UpValue": 0.1, "UpReconverValue": 1e-3, "UpAlarmLevel": 1},
        "t": {"SignalName": "T", "ID": "2", "UpValue": "0.1", "UpReconverValue": "1e-3", "UpAlarmLevel": "1"},
        "x": {"SignalName": "X", "ID": "3", "UpValue": "1e39", "UpReconverValue": "-1e300", "UpAlarmLevel": "-2"}
    })"));
    ASSERT_FALSE(outcome.error);
    const lvc::ThresholdEntry& n = device_.upThresholdMap_.at("N");
    const lvc::ThresholdEntry& t = device_.upThresholdMap_.at("T");
    EXPECT_EQ(std::get<lvc::kLimitValue>(n), 0.1f);
    EXPECT_EQ(std::get<lvc::kLimitValue>(n), std::get<lvc::kLimitValue>(t));
    EXPECT_EQ(std::get<lvc::kRecoverValue>(n), std::get<lvc::kRecoverValue>(t));
    // Beyond the float range a limit becomes infinite, as a rounding to float makes it.
    const lvc::ThresholdEntry& x = device_.upThresholdMap_.at("X");
    // 1e39 lies above the largest float, about 3.4e38. The sign has to survive, so -1e300 becomes
    // minus infinity.
    EXPECT_TRUE(std::isinf(std::get<lvc::kLimitValue>(x)) && std::get<lvc::kLimitValue>(x) > 0);
    EXPECT_TRUE(std::isinf(std::get<lvc::kRecoverValue>(x)) && std::get<lvc::kRecoverValue>(x) < 0);
    EXPECT_EQ(std::get<lvc::kAlarmLevel>(x), -2);
}

// A family is stored only when its value, recover value and level are all there, and neither null
// nor empty text. An incomplete family drops out alone, while the other families of the entry
// stay. An entry that is not an object, or has no usable SignalName or ID, is skipped whole and
// raises no error.
TEST_F(SettingsTest, Mode5SkipsUnusableEntriesAndIncompleteFamilies) {
    const Outcome outcome = initSetting(mode5(R"({
        "a_no_low2_level": {"SignalName": "A", "ID": "10",
            "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1,
            "Up2Value": 2, "Up2ReconverValue": 2, "Up2AlarmLevel": 2,
            "LowValue": 3, "LowReconverValue": 3, "LowAlarmLevel": 3,
            "Low2Value": 4, "Low2ReconverValue": 4},
        "b_empty_keys": {"SignalName": "B", "ID": "11",
            "UpValue": "", "UpReconverValue": 1, "UpAlarmLevel": 1,
            "Up2Value": 2, "Up2ReconverValue": "", "Up2AlarmLevel": 2,
            "LowValue": 3, "LowReconverValue": 3, "LowAlarmLevel": 3,
            "Low2Value": 4, "Low2ReconverValue": 4, "Low2AlarmLevel": ""},
        "b_null_key": {"SignalName": "B2", "ID": "12",
            "UpValue": 1, "UpReconverValue": null, "UpAlarmLevel": 1},
        "c_not_object": [1, 2],
        "d_no_id": {"SignalName": "D", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1},
        "e_empty_id": {"SignalName": "E", "ID": "", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1},
        "f_null_name": {"SignalName": null, "ID": "15", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1},
        "g_empty_name": {"SignalName": "", "ID": "16", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1},
        "h_text": "not an entry"
    })"));
    ASSERT_FALSE(outcome.error);
    // B is absent here because its UpValue is empty, and B2 because its recover value is null.
    EXPECT_EQ(device_.upThresholdMap_, (lvc::ThresholdMap{{"A", entry("10001", 1, 1, 1)}}));
    EXPECT_EQ(device_.up2ThresholdMap_, (lvc::ThresholdMap{{"A", entry("10002", 2, 2, 2)}}));
    // Low is the one complete family of B, so B appears in this map alone.
    EXPECT_EQ(device_.lowThresholdMap_,
              (lvc::ThresholdMap{{"A", entry("10003", 3, 3, 3)}, {"B", entry("11003", 3, 3, 3)}}));
    EXPECT_TRUE(device_.low2ThresholdMap_.empty());
}

// Members are visited in key order, so "second" comes after "first". It replaces the Up entry,
// 1001 by 2001, but has no Low family, so the Low entry 1003 of "first" remains. The override
// works for each family, not for the entry as a whole.
TEST_F(SettingsTest, Mode5SameSignalNameLaterMemberWinsPerFamily) {
    const Outcome outcome = initSetting(mode5(R"({
        "first": {"SignalName": "S", "ID": "1",
            "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1,
            "LowValue": 3, "LowReconverValue": 3, "LowAlarmLevel": 3},
        "second": {"SignalName": "S", "ID": "2",
            "UpValue": 5, "UpReconverValue": 5, "UpAlarmLevel": 5}
    })"));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(device_.upThresholdMap_, (lvc::ThresholdMap{{"S", entry("2001", 5, 5, 5)}}));
    EXPECT_EQ(device_.lowThresholdMap_, (lvc::ThresholdMap{{"S", entry("1003", 3, 3, 3)}}));
}

// Each mode 5 step starts from empty maps, also when "thresholdSetting" is absent or an empty
// array. Nothing is merged with the earlier settings, and an alarm that was active does not stay
// active.
TEST_F(SettingsTest, Mode5RebuildsFromEmptyWithAlarmsCleared) {
    const std::string one = R"({"a": {"SignalName": "A", "ID": "1",
        "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1}})";
    for (const char* setting : {"absent", "[]", "one again"}) {
        SCOPED_TRACE(setting);
        ASSERT_FALSE(initSetting(mode5(one)).error);
        // Stands for an alarm raised by a round. The "one again" case loads the same entry and
        // must find this flag false afterwards.
        std::get<lvc::kActive>(device_.upThresholdMap_.at("A")) = true;
        // A key that none of the configs contains, in a family they do not set, so only clearing
        // the map can remove it.
        device_.lowThresholdMap_["stale"] = entry("9003", 9, 9, 9);

        const std::string which = setting;
        const Json::Value config = which == "absent" ? json(R"({"appSetting": {"b_mode": 5}})")
                                   : which == "[]"   ? mode5("[]")
                                                     : mode5(one);
        ASSERT_FALSE(initSetting(config).error);
        EXPECT_TRUE(device_.lowThresholdMap_.empty());
        if (which == "one again") {
            EXPECT_EQ(device_.upThresholdMap_, (lvc::ThresholdMap{{"A", entry("1001", 1, 1, 1)}}));
        } else {
            EXPECT_TRUE(device_.upThresholdMap_.empty());
        }
    }
}

// The array in LowValue of "b" has no text form and raises the error. Families are read in the
// order Up, Up2, Low, Low2, so the Up entry of "b" is already stored, its Low2 entry is not, and
// "c" is never reached.
TEST_F(SettingsTest, Mode5ConversionErrorKeepsWhatWasReadAndSkipsTheHostStep) {
    device_.low2ThresholdMap_["old"] = entry("9004", 9, 9, 9);
    const Outcome outcome = initSetting(mode5(R"({
        "a": {"SignalName": "A", "ID": "1",
            "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1,
            "Low2Value": 4, "Low2ReconverValue": 4, "Low2AlarmLevel": 4},
        "b": {"SignalName": "B", "ID": "2",
            "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1,
            "LowValue": [3], "LowReconverValue": 3, "LowAlarmLevel": 3,
            "Low2Value": 4, "Low2ReconverValue": 4, "Low2AlarmLevel": 4},
        "c": {"SignalName": "C", "ID": "3", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1}
    })"));
    EXPECT_THROW(outcome.rethrow(), Json::LogicError);
    EXPECT_EQ(device_.upThresholdMap_,
              (lvc::ThresholdMap{{"A", entry("1001", 1, 1, 1)}, {"B", entry("2001", 1, 1, 1)}}));
    EXPECT_TRUE(device_.up2ThresholdMap_.empty());
    EXPECT_TRUE(device_.lowThresholdMap_.empty());
    // "old" is gone although the step failed: the maps are cleared before the first member is
    // read, and the earlier settings are not restored.
    EXPECT_EQ(device_.low2ThresholdMap_, (lvc::ThresholdMap{{"A", entry("1004", 4, 4, 4)}}));
    // The error leaves InitSetting before the host's own settings step is called.
    EXPECT_EQ(hostSettingsSteps(), 0);
}

// Both maps are keyed by the member name, such as "full", and not by SignalName as in mode 5. The
// code joins NMAlarmID, ID and SignalNumber with a semicolon after each, and a missing or null
// part stays empty: "nulls" gives ";8;;". A missing SignalName adds no name and prints no line.
// "list" is no object, so it gets its "here" line and nothing more.
TEST_F(SettingsTest, Mode3LogsEachMemberAndStoresNameAndCode) {
    device_.signalLevelMap["full"] = 3;
    // Has more digits than the log shows: the value is printed with six significant digits, as
    // 123.457.
    device_.signalValueMap["full"] = 123.456789f;
    const Outcome outcome = initSetting(mode3(R"({
        "zz_none": {"SignalName": "Nothing else"},
        "full": {"SignalName": "Phase A", "NMAlarmID": "N1", "ID": 7, "SignalNumber": "12"},
        "list": [1, 2],
        "nulls": {"NMAlarmID": null, "ID": "8", "SignalNumber": null}
    })"));
    ASSERT_FALSE(outcome.error);
    // The members appear sorted by name, so "zz_none" comes last although the config gives it
    // first.
    EXPECT_EQ(outcome.out,
              "InitSetting 1234 b_mode_:3\n"
              "here 1\n"
              "here 2\n"
              "here full\n"
              "mobile:full:N1;7;12; level:3 value:123.457\n"
              "here list\n"
              "here nulls\n"
              "1234 NMAlarmID is missing\n"
              "1234 SignalNumber is missing\n"
              "mobile:nulls:;8;; level:0 value:0\n"
              "here zz_none\n"
              "1234 NMAlarmID is missing\n"
              "1234 ID is missing\n"
              "1234 SignalNumber is missing\n"
              "mobile:zz_none:;;; level:0 value:0\n");
    const std::map<std::string, std::string> names = {{"full", "Phase A"},
                                                      {"zz_none", "Nothing else"}};
    const std::map<std::string, std::string> codes = {
        {"full", "N1;7;12;"}, {"nulls", ";8;;"}, {"zz_none", ";;;"}};
    EXPECT_EQ(device_.signalNameMap_, names);
    EXPECT_EQ(device_.nmAlarmCodeMap_, codes);
    // The look-ups of the log added the members the host did not know.
    EXPECT_EQ(device_.signalLevelMap.count("zz_none"), 1u);
    EXPECT_EQ(device_.signalValueMap.count("nulls"), 1u);
    // The member that is no object is skipped before the look-ups, so it leaves no entry behind.
    EXPECT_EQ(device_.signalLevelMap.count("list"), 0u);
    EXPECT_EQ(hostSettingsSteps(), 1);
}

// "here 1" is printed in every case, "here 2" only when "thresholdSetting" is there and not null.
// An array counts as present but its elements are not read as members, even when one is an object.
TEST_F(SettingsTest, Mode3WithoutMembersWritesOnlyItsFirstLines) {
    struct Case {
        const char* config;
        const char* out;
    };
    const Case cases[] = {
        {R"({"appSetting": {"b_mode": 3}})", "InitSetting 1234 b_mode_:3\nhere 1\n"},
        {R"({"appSetting": {"b_mode": 3}, "thresholdSetting": null})",
         "InitSetting 1234 b_mode_:3\nhere 1\n"},
        {R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {}})",
         "InitSetting 1234 b_mode_:3\nhere 1\nhere 2\n"},
        {R"({"appSetting": {"b_mode": 3}, "thresholdSetting": [{"ID": 1}]})",
         "InitSetting 1234 b_mode_:3\nhere 1\nhere 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const Outcome outcome = initSetting(json(c.config));
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(outcome.out, c.out);
    }
    EXPECT_TRUE(device_.nmAlarmCodeMap_.empty());
    // One device runs all four cases, so the count adds up to four: having nothing to read does
    // not stop the host's step.
    EXPECT_EQ(hostSettingsSteps(), 4);
}

// Unlike mode 5, mode 3 does not clear its maps, so "a" from the first call is still there after
// the second.
TEST_F(SettingsTest, Mode3KeepsEntriesAndStopsAtAConversionError) {
    ASSERT_FALSE(
        initSetting(
            mode3(R"({"a": {"SignalName": "A", "NMAlarmID": "N", "ID": 1, "SignalNumber": 2}})"))
            .error);
    const Outcome outcome = initSetting(mode3(R"({
        "b": {"SignalName": "B", "NMAlarmID": "N", "ID": [1], "SignalNumber": 2},
        "c": {"SignalName": "C", "NMAlarmID": "N", "ID": 3, "SignalNumber": 4}
    })"));
    EXPECT_THROW(outcome.rethrow(), Json::LogicError);
    EXPECT_EQ(outcome.out, "InitSetting 1234 b_mode_:3\nhere 1\nhere 2\nhere b\n");
    // "b" has a name but no code: its name is stored before the parts of the code are converted,
    // and its ID, an array, fails there. "c" is never reached.
    const std::map<std::string, std::string> names = {{"a", "A"}, {"b", "B"}};
    const std::map<std::string, std::string> codes = {{"a", "N;1;2;"}};
    EXPECT_EQ(device_.signalNameMap_, names);
    EXPECT_EQ(device_.nmAlarmCodeMap_, codes);
    // The one step counted belongs to the first call; the failed call adds none.
    EXPECT_EQ(hostSettingsSteps(), 1);
}

}  // namespace
}  // namespace settings_test
