// smdhost's parts that a run through the program shows only in part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "AppSettingOverrides.h"
#include "ConfigOverrides.h"
#include "EventLog.h"
#include "HostExit.h"
#include "JsonText.h"
#include "LvcVersion.h"
#include "RecordListing.h"
#include "SmdhostOptions.h"
#include "StandinConfig.h"

namespace {

// The table test below builds its expected options from this same call, so a wrong default would
// pass there; these checks are what pins the defaults. The argument list holds no program name.
TEST(OptionsTest, Defaults) {
    const smdhost::Options defaults = smdhost::parseOptions({"p.so"});
    EXPECT_EQ(defaults.action, smdhost::Options::Action::Run);
    EXPECT_EQ(defaults.address, "");
    EXPECT_EQ(defaults.dataId, 1);
    EXPECT_FALSE(defaults.config);
    EXPECT_FALSE(defaults.rounds);
    EXPECT_EQ(defaults.pollSeconds, 5.0);
    EXPECT_FALSE(defaults.cache);
    EXPECT_FALSE(defaults.events);
    EXPECT_FALSE(defaults.deadlineSeconds);
    EXPECT_FALSE(defaults.dump || defaults.devices);
    EXPECT_TRUE(defaults.appSettings.empty());
    EXPECT_EQ(defaults.plugin, "p.so");
}

// Each case's options, read back as one text, so that a table holds them.
std::string summary(const smdhost::Options& o) {
    // An unset option reads "-" and one set to empty text reads "[]", so the two stay distinct in
    // a comparison.
    auto text = [](const std::optional<std::string>& v) { return v ? "[" + *v + "]" : "-"; };
    std::ostringstream out;
    // The action and the help text are not part of the summary, so tests that care about them
    // compare them directly.
    out << "address=[" << o.address << "] id=" << o.dataId << " config=" << text(o.config)
        << " rounds=" << (o.rounds ? std::to_string(*o.rounds) : "-") << " poll=" << o.pollSeconds
        << " cache=" << text(o.cache) << " events=" << text(o.events)
        << " deadline=" << (o.deadlineSeconds ? std::to_string(*o.deadlineSeconds) : "-")
        << " devices=" << text(o.devices) << " dump=" << text(o.dump) << " quiet=" << o.quiet
        << " plugin=[" << o.plugin << "]";
    // An override with an empty value still prints, as key=[], which is how the "--community=" row
    // differs from a command line without the option.
    for (const auto& [key, value] : o.appSettings) out << " " << key << "=[" << value << "]";
    return out.str();
}

// Each row's expected options are the defaults with its own change applied, and the whole
// summaries are compared, so a row also shows that its arguments disturb no other option in the
// summary.
TEST(OptionsTest, EachOptionInBothForms) {
    using smdhost::Options;
    struct Case {
        std::vector<std::string> args;
        std::function<void(Options&)> change;  // what the args change from the defaults
    };
    // Several rows pin parsing rules: "--rounds 3 --rounds 5" keeps the last value, "--data-id -4"
    // takes the dash as part of the value, "--community=-x=y" splits at the first equals sign
    // only, the plug-in may come before the options, and "--" makes "-p.so" a plug-in instead of
    // an option.
    const Case cases[] = {
        {{"--address", "127.0.0.1:16100", "p.so"},
         [](Options& o) { o.address = "127.0.0.1:16100"; }},
        {{"--address=127.0.0.1:16100", "p.so"}, [](Options& o) { o.address = "127.0.0.1:16100"; }},
        {{"--data-id", "-4", "p.so"}, [](Options& o) { o.dataId = -4; }},
        {{"--data-id=-4", "p.so"}, [](Options& o) { o.dataId = -4; }},
        {{"--config", "c.json", "p.so"}, [](Options& o) { o.config = "c.json"; }},
        {{"--rounds=3", "p.so"}, [](Options& o) { o.rounds = 3; }},
        {{"--rounds", "3", "--rounds", "5", "p.so"}, [](Options& o) { o.rounds = 5; }},
        {{"--poll", "0.25", "p.so"}, [](Options& o) { o.pollSeconds = 0.25; }},
        {{"--cache=rec", "p.so"}, [](Options& o) { o.cache = "rec"; }},
        {{"--events", "-", "p.so"}, [](Options& o) { o.events = "-"; }},
        {{"--deadline=9.5", "p.so"}, [](Options& o) { o.deadlineSeconds = 9.5; }},
        {{"--devices", "d.json", "p.so"}, [](Options& o) { o.devices = "d.json"; }},
        {{"--community", "s3cret", "p.so"},
         [](Options& o) { o.appSettings["snmp_community"] = "s3cret"; }},
        {{"--community=-x=y", "p.so"},
         [](Options& o) { o.appSettings["snmp_community"] = "-x=y"; }},
        {{"--community=", "p.so"}, [](Options& o) { o.appSettings["snmp_community"] = ""; }},
        {{"--timeout-ms", "500", "p.so"},
         [](Options& o) { o.appSettings["snmp_timeout_ms"] = "500"; }},
        {{"--retries=abc", "p.so"}, [](Options& o) { o.appSettings["snmp_retries"] = "abc"; }},
        {{"--max-repetitions", "20", "p.so"},
         [](Options& o) { o.appSettings["snmp_max_repetitions"] = "20"; }},
        {{"--walk-report", "p.so"}, [](Options& o) { o.appSettings["walk_report"] = "1"; }},
        {{"--snmp-version=3", "--security-level", "authPriv", "p.so"},
         [](Options& o) {
             // These two options write separate keys, so neither may replace the other's entry.
             o.appSettings["snmp_version"] = "3";
             o.appSettings["snmp_security_level"] = "authPriv";
         }},
        {{"--auth-passphrase-file=", "p.so"},
         [](Options& o) { o.appSettings["snmp_auth_passphrase"] = ""; }},
        {{"--quiet", "p.so"}, [](Options& o) { o.quiet = true; }},
        {{"p.so", "--rounds", "2"}, [](Options& o) { o.rounds = 2; }},
        {{"--", "-p.so"}, [](Options& o) { o.plugin = "-p.so"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Parsed afresh for each row, so that one row's change does not carry over into the next.
        Options expected = smdhost::parseOptions({"p.so"});
        c.change(expected);
        EXPECT_EQ(summary(smdhost::parseOptions(c.args)), summary(expected));
    }
}

TEST(OptionsTest, HelpVersionAndDumpNeedNoPlugin) {
    for (const char* help : {"--help", "-h"}) {
        const smdhost::Options o = smdhost::parseOptions({help});
        EXPECT_EQ(o.action, smdhost::Options::Action::Help);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the help begins with the usage line.
        EXPECT_EQ(o.helpText.rfind("usage: smdhost [OPTIONS] PLUGIN\n", 0), 0u) << o.helpText;
        for (const char* option :
             {"--address ADDR", "--community TEXT", "--timeout-ms MS", "--retries N",
              "--max-repetitions N", "--walk-report", "--dump FILE", "--version", "-h,--help"})
            EXPECT_NE(o.helpText.find(option), std::string::npos) << option;
    }
    // Help wins even where the other arguments alone would make a valid run.
    EXPECT_EQ(smdhost::parseOptions({"--rounds", "2", "--help", "p.so"}).action,
              smdhost::Options::Action::Help);
    EXPECT_EQ(smdhost::parseOptions({"--version"}).action, smdhost::Options::Action::Version);
    // Wrapping the first literal in std::string makes this a comparison of texts, not of pointers.
    EXPECT_EQ(smdhost::kVersionLine, std::string("smdhost ") + LVC_VERSION);

    const smdhost::Options dump = smdhost::parseOptions({"--dump=cache"});
    EXPECT_EQ(dump.action, smdhost::Options::Action::Dump);
    EXPECT_EQ(dump.dump, "cache");
}

// A refusal is a HostExit that carries exit code 2 and the exact line; parseOptions returns
// nothing in that case.
TEST(OptionsTest, BadCommandLinesAreRefusedWithTheirLine) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // In "--rounds p.so" the option takes the plug-in's name as its value, so the complaint is
    // about the value and not about a missing plug-in. The number rows cover trailing letters, a
    // number too large, zero, a negative, nan, empty text and 1e30, which is above the 1e9 limit.
    const Case cases[] = {
        {{}, "expected one PLUGIN; see smdhost --help"},
        {{"a.so", "b.so"}, "expected one PLUGIN; see smdhost --help"},
        {{"--rounds", "p.so"},
         "invalid value \"p.so\" for --rounds: expected a whole number above 0"},
        {{"p.so", "--deadline"}, "--deadline: 1 required SECONDS missing; see smdhost --help"},
        {{"p.so", "--community"}, "--community: 1 required TEXT missing; see smdhost --help"},
        {{"--data-id", "1x", "p.so"},
         "invalid value \"1x\" for --data-id: expected a whole number"},
        {{"--data-id=99999999999", "p.so"},
         "invalid value \"99999999999\" for --data-id: expected a whole number"},
        {{"--rounds", "-1", "p.so"},
         "invalid value \"-1\" for --rounds: expected a whole number above 0"},
        {{"--rounds=0", "p.so"},
         "invalid value \"0\" for --rounds: expected a whole number above 0"},
        {{"--poll", "0", "p.so"},
         "invalid value \"0\" for --poll: expected a number of seconds above 0, at most 1e9"},
        {{"--poll=nan", "p.so"},
         "invalid value \"nan\" for --poll: expected a number of seconds above 0, at most 1e9"},
        {{"--deadline", "1e30", "p.so"},
         "invalid value \"1e30\" for --deadline: expected a number of seconds above 0, at most "
         "1e9"},
        {{"--deadline=", "p.so"},
         "invalid value \"\" for --deadline: expected a number of seconds above 0, at most 1e9"},
        {{"--verbose", "1", "p.so"}, "unknown option --verbose; see smdhost --help"},
        // A mistyped --community: its value is not shown.
        {{"--comunity=s3cret", "p.so"}, "unknown option --comunity; see smdhost --help"},
        {{"-x", "p.so"}, "unknown option -x; see smdhost --help"},
        {{"--dump", "cache", "p.so"}, "--dump FILE takes no other argument; see smdhost --help"},
        {{"--dump", "cache", "--rounds", "1"},
         "--dump FILE takes no other argument; see smdhost --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        try {
            smdhost::parseOptions(c.args);
            // Reached only if no exception came. It records a failure without leaving the loop, so
            // the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const smdhost::HostExit& e) {
            EXPECT_EQ(e.code, 2);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The parsed options are applied to the configuration in place: keys that no option names keep
// their values, and appSetting is created where it is absent or null.
TEST(ConfigOverridesTest, OptionsReplaceTheirAppSettingKeys) {
    struct Case {
        std::vector<std::string> args;
        const char* config;
        const char* expected;
    };
    // Digits become JSON numbers, so "500" goes in as 500, while "-1", "1.5" and empty text stay
    // strings because they are not made of digits alone. In the second row snmp_retries 3 becomes
    // 0 and b_mode stays 5.
    const Case cases[] = {
        {{"p.so"}, R"({"appSetting":{"snmp_retries":3}})", R"({"appSetting":{"snmp_retries":3}})"},
        {{"--community", "c", "--timeout-ms", "500", "--retries=0", "--max-repetitions", "20",
          "--walk-report", "p.so"},
         R"({"appSetting":{"snmp_community":"x","snmp_retries":3,"b_mode":5},"thresholdSetting":{}})",
         R"({"appSetting":{"snmp_community":"c","snmp_timeout_ms":500,"snmp_retries":0,
             "snmp_max_repetitions":20,"walk_report":1,"b_mode":5},"thresholdSetting":{}})"},
        // Texts that are not digits go in as texts, for the device to refuse.
        {{"--retries", "-1", "--timeout-ms=1.5", "--max-repetitions=", "p.so"},
         R"({})",
         R"({"appSetting":{"snmp_retries":"-1","snmp_timeout_ms":"1.5",
             "snmp_max_repetitions":""}})"},
        {{"--community=", "p.so"},
         R"({"appSetting":null})",
         R"({"appSetting":{"snmp_community":""}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Json::Value config = lvc_test::parseJson(c.config);
        smdhost::applyOverrides(config, smdhost::parseOptions(c.args));
        // Both sides are parsed values, so key order and spacing do not matter, but the number 500
        // and the text "500" would differ.
        EXPECT_EQ(config, lvc_test::parseJson(c.expected));
    }

    // An array cannot take a key, so an override on it is refused. The message names the option
    // but leaves out its value, here a community.
    Json::Value notAnObject = lvc_test::parseJson(R"({"appSetting":[1]})");
    try {
        smdhost::applyOverrides(notAnObject,
                                smdhost::parseOptions({"--community", "s3cret", "p.so"}));
        ADD_FAILURE() << "applied";
    } catch (const smdhost::HostExit& e) {
        EXPECT_EQ(std::string(e.what()),
                  "--community cannot be applied: \"appSetting\" of the configuration is not an "
                  "object");
    }
    // With no override to apply, the same misshapen appSetting is neither refused nor changed.
    Json::Value untouched = lvc_test::parseJson(R"({"appSetting":[1]})");
    smdhost::applyOverrides(untouched, smdhost::parseOptions({"p.so"}));
    EXPECT_EQ(untouched, lvc_test::parseJson(R"({"appSetting":[1]})"));
}

// Each row of the overrides table is an option in --help and replaces its
// key, so that a new row needs nothing else to work.
TEST(ConfigOverridesTest, EveryRowOfTheTableIsAnOptionThatReplacesItsKey) {
    const std::string help = smdhost::parseOptions({"--help"}).helpText;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/lvc-overrides-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/pass";
    {
        // The inner block closes the stream, so the text is on disk before an option reads the
        // file.
        std::ofstream out(file);
        // The expected value further down is "7", so the newline that ends the file must not
        // become part of the passphrase.
        out << "7\n";
    }
    ::chmod(file.c_str(), 0600);
    for (const smdhost::AppSettingOverride& o : smdhost::kAppSettingOverrides) {
        SCOPED_TRACE(o.option);
        const bool flag = o.kind == smdhost::OverrideKind::Flag;
        // The help shows a placeholder after each option that takes a value; a flag stands alone.
        const std::string shown =
            std::string(o.option) + (flag ? "" : " " + std::string(o.placeholder));
        // The spaces on both sides keep an option from matching inside a longer one that starts
        // with the same text.
        EXPECT_NE(help.find("  " + shown + " "), std::string::npos) << help;
        EXPECT_NE(help.find(o.help), std::string::npos);

        std::vector<std::string> args{o.option};
        // A passphrase option is given the path of the file, not the passphrase; the other kinds
        // that take a value get "7" itself.
        if (!flag) args.push_back(o.kind == smdhost::OverrideKind::PassphraseFile ? file : "7");
        args.emplace_back("p.so");
        Json::Value config(Json::objectValue);
        smdhost::applyOverrides(config, smdhost::parseOptions(args));
        // Text and passphrase kinds keep "7" as a string even though it is all digits, a flag
        // gives 1, and what remains gives the number 7.
        const Json::Value expected =
            o.kind == smdhost::OverrideKind::Text || o.kind == smdhost::OverrideKind::PassphraseFile
                ? Json::Value("7")
                : Json::Value(flag ? 1 : 7);
        EXPECT_EQ(config["appSetting"][o.key], expected);
        // One entry only: the option must not write a second key beside its own.
        EXPECT_EQ(config["appSetting"].size(), 1u);
    }
    // The file has to go first, as rmdir removes only an empty directory.
    std::remove(file.c_str());
    ::rmdir(dir);
}

// The fractions used, such as 0.5 and -3.25, have exact binary forms, so the floats can be
// compared for equality.
TEST(StandinConfigTest, AnalogReportSettingsAreReadByName) {
    const smdhost::AoSettingsMap settings = smdhost::readAoSettings(lvc_test::parseJson(R"({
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

    // An empty object is a valid entry: it stays in the map with its switches off and its numbers
    // zero.
    const SMDVDevice::BAOSetting& zero = settings.at("9876543210");
    EXPECT_FALSE(zero.changeCheck || zero.percentCheck || zero.periodicCheck);
    EXPECT_EQ(zero.changeDelta + zero.percentDelta + zero.periodMinutes + zero.lastValue, 0.0f);
    EXPECT_EQ(zero.lastTime, 0u);

    EXPECT_TRUE(smdhost::readAoSettings(lvc_test::parseJson("{}")).empty());
}

// In order: a list in place of the object, an entry that is no object, a number for a switch, a
// switch for a number, a negative time, and a key whose case is wrong. The last shows that an
// unknown key is refused, not skipped.
TEST(StandinConfigTest, MisshapenAnalogReportSettingsAreRefused) {
    for (const char* config : {
             R"({"standinAoSettings": [1]})",
             R"({"standinAoSettings": {"s": 1}})",
             R"({"standinAoSettings": {"s": {"changeCheck": 1}}})",
             R"({"standinAoSettings": {"s": {"changeDelta": true}}})",
             R"({"standinAoSettings": {"s": {"lastTime": -1}}})",
             R"({"standinAoSettings": {"s": {"changedelta": 1}}})",
         }) {
        EXPECT_THROW(smdhost::readAoSettings(lvc_test::parseJson(config)), smdhost::HostExit)
            << config;
    }
    EXPECT_THROW(smdhost::readFailCall(lvc_test::parseJson(R"({"standinFailCall": 1})")),
                 smdhost::HostExit);
    EXPECT_EQ(smdhost::readFailCall(lvc_test::parseJson(R"({"standinFailCall": "SendSP"})")),
              "SendSP");
}

TEST(EventLogTest, TheCallsNameComesFirstOnOneLine) {
    // The members are set as size, data, alarm, but Json::Value keeps them sorted by key, hence
    // alarm, data, size in the expected lines. "call" would sort between alarm and data, so
    // formatEvent has to put it first itself.
    Json::Value args(Json::objectValue);
    args["size"] = 2;
    args["data"] = "0aff";
    args["alarm"] = "报警\n";
    // The lambda holds a reference to args, so args must outlive each view that may call it.
    const auto withArgs = [&args] { return args; };
    const auto noArgs = [] { return Json::Value(Json::objectValue); };
    using standin::HostCallView;
    EXPECT_EQ(smdhost::formatEvent(HostCallView("SaveDeviceHistory", true, nullptr, 0, withArgs)),
              R"({"call":"SaveDeviceHistory","alarm":"\u62a5\u8b66\n","data":"0aff","size":2})");
    EXPECT_EQ(smdhost::formatEvent(HostCallView("Reset", false, nullptr, 0, noArgs)),
              R"({"call":"Reset"})");
    // The second argument is ready JSON text; it goes in as it stands, as the last member, named
    // "fields".
    EXPECT_EQ(smdhost::formatEvent(HostCallView("SendSP", true, nullptr, 0, withArgs),
                                   R"({"data_id":7})"),
              R"({"call":"SendSP","alarm":"\u62a5\u8b66\n","data":"0aff","size":2,)"
              R"("fields":{"data_id":7}})");
}

TEST(RecordListingTest, TextsAreQuotedAndEscaped) {
    EXPECT_EQ(lvc::quoteText(std::string()), R"("")");
    // The explicit length 5 is needed, as a plain literal would end at its first zero byte. The
    // two zeros at the end are dropped as padding, while the one inside shows as \x00.
    EXPECT_EQ(lvc::quoteText(std::string("a\0b\0\0", 5)), R"("a\x00b")");
    EXPECT_EQ(lvc::quoteText("\"\\\n\r\t\x7f\xe4"), R"("\"\\\n\r\t\x7f\xe4")");
}

// A record with a few fields set; the rest stay zero.
std::string sampleRecord() {
    // The layout adds up to 591 bytes: data_id at 0, 73 floats of 4 bytes from 4 to 296, six texts
    // of 48 bytes from 296 to 584, then a time of 4, 2 and 1 bytes. memcpy writes the numbers in
    // the machine's own byte order.
    std::string record(591, '\0');
    const std::int32_t id = -7;
    const float reading = 231.4f, last = -0.5f, nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&record[0], &id, sizeof id);
    std::memcpy(&record[4], &reading, sizeof reading);  // tab1_col2
    std::memcpy(&record[292], &last, sizeof last);      // tab2_col21
    std::memcpy(&record[8], &nan, sizeof nan);          // tab1_col3
    // Ten bytes: the text holds a space, two quotes, a backslash and a control byte, so that the
    // listing has something to escape.
    std::memcpy(&record[296], "Line \"A\"\\\x01", 10);  // tab1_col5
    std::memcpy(&record[344], "\xe6\x9f\x9c \xff", 5);  // tab1_col6: UTF-8, then a stray byte
    std::memcpy(&record[536], "ab\0cd", 5);             // tab2_col2, a zero byte inside
    const std::uint32_t t32 = 1700000000;
    const std::uint16_t t16 = 250;
    std::memcpy(&record[584], &t32, sizeof t32);
    std::memcpy(&record[588], &t16, sizeof t16);
    record[590] = 3;
    return record;
}

TEST(RecordListingTest, EachFieldWithItsOidSuffixAndShortestValue) {
    const std::vector<std::string> listed = [] {
        std::vector<std::string> out;
        std::istringstream in(lvc::listRecord(4, sampleRecord()));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    // 82 lines: the heading, data_id, 79 fields (73 floats and six texts) and round_time. The
    // fixed indexes below need this count, so a mismatch stops the test here.
    ASSERT_EQ(listed.size(), 1u + 1u + 79u + 1u);
    EXPECT_EQ(listed[0], "record 4:");
    EXPECT_EQ(listed[1], "  data_id = -7");
    // 231.4 has no exact float form; the listing gives the shortest text for it rather than digits
    // such as 231.399994.
    EXPECT_EQ(listed[2], "  tab1_col2 (1.1.2.4112) = 231.4");
    EXPECT_EQ(listed[3], "  tab1_col3 (1.1.3.4112) = nan");
    EXPECT_EQ(listed[4], "  tab1_col7 (1.1.7.4112) = 0");
    EXPECT_EQ(listed[59], "  tab1_col66 (1.1.66.4112) = 0");
    EXPECT_EQ(listed[60], "  tab2_col3 (2.1.3.4112) = 0");
    EXPECT_EQ(listed[74], "  tab2_col21 (2.1.21.4112) = -0.5");
    EXPECT_EQ(listed[75], R"(  tab1_col5 (1.1.5.4112) = "Line \"A\"\\\x01")");
    // Bytes outside ASCII are shown in hex even where they form valid UTF-8, unlike in the JSON
    // form, which keeps the character.
    EXPECT_EQ(listed[76], R"(  tab1_col6 (1.1.6.4112) = "\xe6\x9f\x9c \xff")");
    EXPECT_EQ(listed[80], R"(  tab2_col2 (2.1.2.4112) = "ab\x00cd")");
    // 1700000000 seconds is this date in UTC, so the expected text does not depend on the
    // machine's time zone.
    EXPECT_EQ(listed[81], "  round_time = 1700000000 250 3 (2023-11-14 22:13:20)");

    // One byte short of a record: the listing is a single line that gives the size, and no field
    // is read. A text label is printed as given, where a number becomes "record 4".
    EXPECT_EQ(lvc::listRecord("record in x", std::string(590, '\0')),
              "record in x: 590 bytes, not a cabinet record\n");
}

TEST(RecordListingTest, FieldsAsJsonNumbersAndStrings) {
    const std::optional<std::string> text = lvc::recordFieldsJson(sampleRecord());
    // An empty result means that the bytes are no record, so this must hold before the text is
    // used.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    // Checked on the raw text, since 231.4 and 231.399994 would both parse to the same float.
    EXPECT_NE(text->find("\"tab1_col2\":231.4,"), std::string::npos) << "the shortest text";
    const Json::Value fields = lvc_test::parseJson(*text);
    ASSERT_TRUE(fields.isObject());
    // 81 members: unlike the listing there is no heading, and the three parts of the time share
    // one object.
    EXPECT_EQ(fields.size(), 1u + 79u + 1u);
    EXPECT_EQ(fields["data_id"], -7);
    // JSON numbers are read as doubles, and 231.4 as a double is not equal to 231.4f, so the value
    // is narrowed first.
    EXPECT_EQ(fields["tab1_col2"].asFloat(), 231.4f);
    // JSON has no way to write NaN, so null stands in its place.
    EXPECT_TRUE(fields["tab1_col3"].isNull()) << "not a number";
    EXPECT_EQ(fields["tab2_col21"].asFloat(), -0.5f);
    // A null would also read as 0 through asFloat, so the type is checked before the value.
    EXPECT_TRUE(fields["tab1_col7"].isNumeric());
    EXPECT_EQ(fields["tab1_col7"].asFloat(), 0.0f);
    EXPECT_EQ(fields["tab1_col5"], "Line \"A\"\\\x01");
    EXPECT_EQ(fields["tab1_col6"], "\xe6\x9f\x9c \xef\xbf\xbd") << "a stray byte is U+FFFD";
    EXPECT_EQ(fields["tab2_col2"], std::string("ab\0cd", 5));
    EXPECT_EQ(fields["tab1_col33"], "");
    EXPECT_EQ(fields["round_time"],
              lvc_test::parseJson(R"({"time32":1700000000,"time16":250,"time8":3})"));

    // One byte too long is refused as well: the size must be exactly 591.
    EXPECT_FALSE(lvc::recordFieldsJson(std::string(592, '\0')));
}

}  // namespace
