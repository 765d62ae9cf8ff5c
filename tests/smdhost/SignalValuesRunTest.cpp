// smdhost with "standinSignalValues": one round from a cached record reaches
// the device's checks, and the host calls they make show in the events.
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "EventLines.h"
#include "JsonText.h"
#include "SmdhostRun.h"

namespace {

// Feeds smdhost signal values through its JSON configuration and compares the check calls that its
// events file then records. oneRound() lays out this settings file, the configuration and a cache
// file in a scratch directory, runs a single round and passes the events to checkCalls(), which
// keeps only the check calls. The first two tests compare them as whole vectors, so a missing,
// extra or reordered call fails. The last test uses neither helper, since it expects smdhost to
// refuse the configuration.
constexpr char kSettingsFile[] =
    "[AI]\n"
    "PhaseAVoltage = 0418101001,Phase A voltage\n"
    "PhaseBVoltage = 0418101002,Phase B voltage\n"
    "Short = 04181,Short id\n"
    "[ALARM]\n"
    "DoorOpen = 0418301003\n";

// The check calls of one round's events, in the order they came.
std::vector<Json::Value> checkCalls(const std::string& text) {
    std::vector<Json::Value> out;
    // Only a name that begins with "Check" counts. An event without a "call" member yields an
    // empty string here and is skipped.
    for (const Json::Value& event : eventsOf(text))
        if (event["call"].asString().rfind("Check", 0) == 0) out.push_back(event);
    return out;
}

// Runs one round from a 591-byte cache file, with the settings file in ./ini/.
std::vector<Json::Value> oneRound(const std::string& config) {
    SmdhostRun host;
    // The directory has to exist first, because writeFile() does not make the directories in a
    // name. The checks in this function are EXPECTs since a failed ASSERT returns without a value,
    // which does not compile in a function that returns a vector.
    EXPECT_EQ(::mkdir(host.path("ini").c_str(), 0755), 0);
    host.writeFile("ini/lowvoltagecabinet.ini", kSettingsFile);
    host.writeFile("config.json", config);
    host.writeFile("cache", std::string(591, '\0'));
    const SmdhostResult r =
        host.run({"--config", "config.json", "--cache", "cache", "--rounds", "1", "--events",
                  "events", "--deadline", "20", LVC_PLUGIN_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return checkCalls(host.readFile("events"));
}

TEST(SignalValuesRunTest, Mode1ChecksEachAISignalWithAValueUnderItsSettingsId) {
    // Only Phase A has analog report settings, and only under its settings id:
    // it borrows them and reports, since 231.5 is more than 0.5 from 0.
    const std::vector<Json::Value> calls = oneRound(R"({
        "appSetting": {"b_mode": 1},
        "standinSignalValues": {"PhaseAVoltage": 231.5, "PhaseBVoltage": -2, "Short": 7,
                                "NotInTheFile": 1},
        "standinAoSettings": {"0416101011": {"changeCheck": true, "changeDelta": 0.5}}})");
    // The ten-digit ids come back changed as settings ids: 0418101001 as 0416101011, the fourth
    // digit going from 8 to 6 and the ninth from 0 to 1. The five-digit 04181 stays as it is, and
    // CheckAOReport carries the id as the file has it. NotInTheFile has a value but no settings
    // entry, so no call is expected for it. The values are written -2.0 and 7.0 because jsoncpp
    // treats an integer and a real as unequal even when the number is the same.
    const std::vector<Json::Value> expected = {
        lvc_test::parseJson(R"({"call":"CheckThreshold","kind":1,"settingsId":"0416101011",
                   "signalName":"Phase A voltage","value":231.5})"),
        lvc_test::parseJson(R"({"call":"CheckAOReport","signalId":"0418101001","value":231.5})"),
        lvc_test::parseJson(R"({"call":"CheckThreshold","kind":1,"settingsId":"0416101012",
                   "signalName":"Phase B voltage","value":-2.0})"),
        lvc_test::parseJson(R"({"call":"CheckThreshold","kind":1,"settingsId":"04181",
                   "signalName":"Short id","value":7.0})"),
    };
    EXPECT_EQ(calls, expected);
}

TEST(SignalValuesRunTest, Mode5ReportsEachLimitOfASignalWithAValue) {
    const std::vector<Json::Value> calls = oneRound(R"({
        "appSetting": {"b_mode": 5},
        "thresholdSetting": {
            "1": {"SignalName": "PhaseAVoltage", "ID": "0418101001",
                  "UpValue": 253, "UpReconverValue": 248, "UpAlarmLevel": 2,
                  "LowValue": 198, "LowReconverValue": 203, "LowAlarmLevel": 3},
            "2": {"SignalName": "PhaseBVoltage", "ID": "0418101002",
                  "UpValue": 253, "UpReconverValue": 248, "UpAlarmLevel": 2}},
        "standinSignalValues": {"PhaseAVoltage": 255.5}})");
    // 255.5 is over UpValue 253, so the upper limit is expected active, with level 2 and the
    // signal's ID plus 001 as alarm id. It is not under LowValue 198, yet the lower limit is
    // reported too: inactive, with an empty description, level 3 and the suffix 003. PhaseBVoltage
    // has limits but no value, so it gets no call.
    const std::vector<Json::Value> expected = {
        lvc_test::parseJson(R"({"call":"CheckThresholdBool","active":true,"alarmId":"0418101001001",
                   "description":"当前值255.5高于阈值:253","kind":1,"level":2,
                   "signalName":"PhaseAVoltage","valueText":"255.5"})"),
        lvc_test::parseJson(
            R"({"call":"CheckThresholdBool","active":false,"alarmId":"0418101001003",
                   "description":"","kind":1,"level":3,
                   "signalName":"PhaseAVoltage","valueText":"255.5"})"),
    };
    EXPECT_EQ(calls, expected);
}

TEST(SignalValuesRunTest, ValuesOfTheWrongShapeEndTheRunWithOneLineAndExitCode2) {
    struct Case {
        const char* config;
        const char* line;
    };
    // The second case puts a good number before the bad member, so the message has to pick out the
    // right name. The third shows that a number in quotes is not converted.
    const Case cases[] = {
        {R"({"standinSignalValues":[231.5]})",
         R"(smdhost: invalid "standinSignalValues": not an object)"},
        {R"({"standinSignalValues":{"PhaseAVoltage":231.5,"PhaseBVoltage":true}})",
         R"(smdhost: invalid "standinSignalValues": "PhaseBVoltage" is not a number)"},
        {R"({"standinSignalValues":{"PhaseAVoltage":"231.5"}})",
         R"(smdhost: invalid "standinSignalValues": "PhaseAVoltage" is not a number)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        SmdhostRun host;
        host.writeFile("config.json", c.config);
        // No rounds count is given: the refusal itself has to end the run, and run()'s default
        // limit of 30 s bounds it otherwise.
        const SmdhostResult r = host.run({"--config", "config.json", LVC_PLUGIN_PATH});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{c.line});
    }
}

}  // namespace
