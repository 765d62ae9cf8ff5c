// smdhost's parts that a run through the program shows only in part.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "EventLog.h"
#include "HostExit.h"
#include "RecordListing.h"
#include "SmdhostOptions.h"
#include "StandinConfig.h"

namespace {

Json::Value parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

TEST(OptionsTest, DefaultsAndEveryOption) {
    const smdhost::Options defaults = smdhost::parseOptions({"p.so"});
    EXPECT_EQ(defaults.address, "");
    EXPECT_EQ(defaults.dataId, 1);
    EXPECT_FALSE(defaults.config);
    EXPECT_FALSE(defaults.rounds);
    EXPECT_EQ(defaults.pollSeconds, 5.0);
    EXPECT_FALSE(defaults.cache);
    EXPECT_FALSE(defaults.events);
    EXPECT_FALSE(defaults.deadlineSeconds);
    EXPECT_EQ(defaults.plugin, "p.so");

    const smdhost::Options all = smdhost::parseOptions(
        {"--address", "127.0.0.1:16100", "--data-id", "-4", "--config", "c.json", "--rounds", "3",
         "--poll", "0.25", "--cache", "rec", "--events", "-", "--deadline", "9.5", "p.so"});
    EXPECT_EQ(all.address, "127.0.0.1:16100");
    EXPECT_EQ(all.dataId, -4);
    EXPECT_EQ(all.config, "c.json");
    EXPECT_EQ(all.rounds, 3);
    EXPECT_EQ(all.pollSeconds, 0.25);
    EXPECT_EQ(all.cache, "rec");
    EXPECT_EQ(all.events, "-");
    EXPECT_EQ(all.deadlineSeconds, 9.5);
    EXPECT_EQ(all.plugin, "p.so");
}

TEST(OptionsTest, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"a.so", "b.so"},
        {"--rounds", "p.so"},
        {"p.so", "--deadline"},
        {"--data-id", "1x", "p.so"},
        {"--data-id", "99999999999", "p.so"},
        {"--rounds", "-1", "p.so"},
        {"--poll", "0", "p.so"},
        {"--poll", "nan", "p.so"},
        {"--deadline", "1e30", "p.so"},
        {"--deadline", "", "p.so"},
        {"--verbose", "1", "p.so"},
    };
    for (const auto& args : bad) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        try {
            smdhost::parseOptions(args);
            ADD_FAILURE() << "accepted: " << shown;
        } catch (const smdhost::HostExit& e) {
            EXPECT_EQ(e.code, 2) << shown;
        }
    }
}

TEST(StandinConfigTest, AnalogReportSettingsAreReadByName) {
    const smdhost::AoSettingsMap settings = smdhost::readAoSettings(parse(R"({
        "standinAoSettings": {
            "0123456789": {"changeCheck": true, "changeDelta": 0.5, "percentCheck": true,
                           "percentDelta": 2, "periodicCheck": true, "periodMinutes": 15,
                           "lastTime": 1700000000, "lastValue": -3.25},
            "9876543210": {}
        }})"));
    ASSERT_EQ(settings.size(), 2u);
    const SMDVDevice::BAOSetting& s = settings.at("0123456789");
    EXPECT_TRUE(s.changeCheck);
    EXPECT_EQ(s.changeDelta, 0.5f);
    EXPECT_TRUE(s.percentCheck);
    EXPECT_EQ(s.percentDelta, 2.0f);
    EXPECT_TRUE(s.periodicCheck);
    EXPECT_EQ(s.periodMinutes, 15.0f);
    EXPECT_EQ(s.lastTime, 1700000000u);
    EXPECT_EQ(s.lastValue, -3.25f);

    const SMDVDevice::BAOSetting& zero = settings.at("9876543210");
    EXPECT_FALSE(zero.changeCheck || zero.percentCheck || zero.periodicCheck);
    EXPECT_EQ(zero.changeDelta + zero.percentDelta + zero.periodMinutes + zero.lastValue, 0.0f);
    EXPECT_EQ(zero.lastTime, 0u);

    EXPECT_TRUE(smdhost::readAoSettings(parse("{}")).empty());
}

TEST(StandinConfigTest, MisshapenAnalogReportSettingsAreRefused) {
    for (const char* config : {
             R"({"standinAoSettings": [1]})",
             R"({"standinAoSettings": {"s": 1}})",
             R"({"standinAoSettings": {"s": {"changeCheck": 1}}})",
             R"({"standinAoSettings": {"s": {"changeDelta": true}}})",
             R"({"standinAoSettings": {"s": {"lastTime": -1}}})",
             R"({"standinAoSettings": {"s": {"changedelta": 1}}})",
         }) {
        EXPECT_THROW(smdhost::readAoSettings(parse(config)), smdhost::HostExit) << config;
    }
    EXPECT_THROW(smdhost::readFailCall(parse(R"({"standinFailCall": 1})")), smdhost::HostExit);
    EXPECT_EQ(smdhost::readFailCall(parse(R"({"standinFailCall": "SendSP"})")), "SendSP");
}

TEST(EventLogTest, TheCallsNameComesFirstOnOneLine) {
    Json::Value args(Json::objectValue);
    args["size"] = 2;
    args["data"] = "0aff";
    args["alarm"] = "报警\n";
    EXPECT_EQ(smdhost::formatEvent({"SaveDeviceHistory", args, true}),
              R"({"call":"SaveDeviceHistory","alarm":"\u62a5\u8b66\n","data":"0aff","size":2})");
    EXPECT_EQ(smdhost::formatEvent({"Reset", Json::Value(Json::objectValue), false}),
              R"({"call":"Reset"})");
}

TEST(RecordListingTest, TextsAreQuotedAndEscaped) {
    EXPECT_EQ(smdhost::quoteText(std::string()), R"("")");
    EXPECT_EQ(smdhost::quoteText(std::string("a\0b\0\0", 5)), R"("a\x00b")");
    EXPECT_EQ(smdhost::quoteText("\"\\\n\r\t\x7f\xe4"), R"("\"\\\n\r\t\x7f\xe4")");
}

}  // namespace
