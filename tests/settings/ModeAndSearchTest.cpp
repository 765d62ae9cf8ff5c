// The working mode from "appSetting"/"b_mode" and the search for the settings file.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "SettingsFixture.h"

namespace settings_test {
namespace {

// The whole output of a search that finds nothing when no mode was given: there is no mode line,
// and the second line ends at its colon because the chosen name is empty.
const char* const kNotFound =
    "data_id:1234 model:lowvoltagecabinet b ini not found\n"
    "parse ini/yaml filename:\n";

// The out text is compared as a whole, so it also proves which lines are absent, such as those of
// the search when the mode is not 1.
struct ModeCase {
    const char* config;
    int mode;
    const char* out;
};

// A mode other than 1 loads no settings file, so only the mode line is written;
// without a "b_mode" the mode stays 1 and the search runs (and finds nothing).
const ModeCase kModeCases[] = {
    {R"({})", 1, kNotFound},
    {R"({"appSetting": 5})", 1, kNotFound},
    {R"({"appSetting": [5]})", 1, kNotFound},
    {R"({"appSetting": {}})", 1, kNotFound},
    {R"({"appSetting": {"b_mode": null}})", 1, kNotFound},
    {R"({"appSetting": {"b_mode": "5"}})", 5, "InitSetting 1234 b_mode_:5\n"},
    {R"({"appSetting": {"b_mode": 5}})", 5, "InitSetting 1234 b_mode_:5\n"},
    {R"({"appSetting": {"b_mode": " 5"}})", 5, "InitSetting 1234 b_mode_:5\n"},
    {R"({"appSetting": {"b_mode": 5.9}})", 5, "InitSetting 1234 b_mode_:5\n"},
    {R"({"appSetting": {"b_mode": "5abc"}})", 5, "InitSetting 1234 b_mode_:5\n"},
    {R"({"appSetting": {"b_mode": "abc"}})", 0, "InitSetting 1234 b_mode_:0\n"},
    {R"({"appSetting": {"b_mode": ""}})", 0, "InitSetting 1234 b_mode_:0\n"},
    {R"({"appSetting": {"b_mode": true}})", 0, "InitSetting 1234 b_mode_:0\n"},
    {R"({"appSetting": {"b_mode": "-7"}})", -7, "InitSetting 1234 b_mode_:-7\n"},
    {R"({"appSetting": {"b_mode": "99999999999"}})", INT_MAX,
     "InitSetting 1234 b_mode_:2147483647\n"},
    {R"({"appSetting": {"b_mode": "1"}})", 1,
     "InitSetting 1234 b_mode_:1\n"
     "data_id:1234 model:lowvoltagecabinet b ini not found\n"
     "parse ini/yaml filename:\n"},
};

// The mode is read from the value's text as a leading integer: blanks before it are skipped and
// reading stops at the first character that does not fit. So 5.9 and "5abc" give 5, while "abc",
// "" and true give 0. 99999999999 is held at INT_MAX, 2147483647. No mode is refused: 0 and -7 are
// stored as they are and still reach the host step.
TEST_F(SettingsTest, ModeFollowsBModeTextAndEveryModeEndsInTheHostStep) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.config);
        // A config without a usable "b_mode" leaves the mode as it was, so the mode a previous
        // case set would otherwise show up in the next.
        device_.b_mode_ = 1;
        // The count runs on through all cases of the test, so each case checks the difference: one
        // step more, whether or not a file was searched for.
        const int stepsBefore = hostSettingsSteps();
        const Outcome outcome = initSetting(json(c.config));
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(device_.b_mode_.load(), c.mode);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(hostSettingsSteps(), stepsBefore + 1);
    }
}

// An "appSetting" that is there but is no object is said once, on standard
// error, naming the device by its address; every setting of the device keeps
// its default. A null one is the same as none, and says nothing.
struct NotAnObjectCase {
    // JSON text pasted in as the value, so a string case has to bring its own quotes.
    const char* appSetting;
    // When it is empty, the message leaves out the "for ..." part instead of naming a blank
    // device.
    const char* address;
    const char* err;
};

// The array case wraps valid settings in a list: its mode 5, thread flag and retries must not be
// picked up from inside it. The last two rows are the silent ones.
const NotAnObjectCase kNotAnObject[] = {
    {"5", "", "lowvoltagecabinet: appSetting is not an object; using the defaults\n"},
    {R"([{"b_mode": 5, "use_thread": 1, "snmp_retries": 3}])", "127.0.0.1:16100",
     "lowvoltagecabinet: appSetting for 127.0.0.1:16100 is not an object; using the defaults\n"},
    {R"("b_mode=5")", "cabinet-7",
     "lowvoltagecabinet: appSetting for cabinet-7 is not an object; using the defaults\n"},
    {"true", "cabinet-7",
     "lowvoltagecabinet: appSetting for cabinet-7 is not an object; using the defaults\n"},
    {"null", "cabinet-7", ""},
    {"{}", "cabinet-7", ""},
};

TEST_F(SettingsTest, AnAppSettingThatIsNoObjectIsSaidOnceAndTheDefaultsHold) {
    // Compared with a default-constructed object rather than with literals, so a changed default
    // needs no change here.
    const lvc::SessionSettings defaults;
    for (const NotAnObjectCase& c : kNotAnObject) {
        SCOPED_TRACE(c.appSetting);
        device_.deviceAddress = c.address;
        // GoogleTest allows one stderr capture at a time, so each must be ended by
        // GetCapturedStderr before the next case begins. The driver's standard output comes back
        // separately in outcome.out.
        testing::internal::CaptureStderr();
        const Outcome outcome =
            initSetting(json(std::string(R"({"appSetting": )") + c.appSetting + "}"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(err, c.err);
        // Mode 1 is the default, so the search still runs and its output is the same as for an
        // empty config.
        EXPECT_EQ(outcome.out, kNotFound);
        EXPECT_EQ(device_.b_mode_.load(), 1);
        EXPECT_EQ(device_.use_thread_, 0);
        const lvc::SessionSettings now = device_.sessionSettings_.copy().settings;
        EXPECT_EQ(now.community, defaults.community);
        EXPECT_EQ(now.timeoutMicros, defaults.timeoutMicros);
        EXPECT_EQ(now.retries, defaults.retries);
        EXPECT_EQ(now.walk.maxVariables, defaults.walk.maxVariables);
    }
}

// JsonCpp cannot turn an array or an object into a string and throws LogicError. The throw falls
// between two steps: the data id is already stored, but the mode, its output line and the host
// step have not been reached.
TEST_F(SettingsTest, BModeWithoutTextFormLeavesAfterTheDataIdIsStored) {
    for (const char* config :
         {R"({"appSetting": {"b_mode": [5]}})", R"({"appSetting": {"b_mode": {"v": 5}}})"}) {
        SCOPED_TRACE(config);
        // Zeroed for each config, so finding kDataId afterwards proves that this very call stored
        // it.
        device_.data_.data_id = 0;
        const Outcome outcome = initSetting(json(config));
        // The fixture's initSetting keeps the exception in the outcome, so the state left behind
        // can be checked as well; rethrow brings it back with its type.
        EXPECT_THROW(outcome.rethrow(), Json::LogicError);
        EXPECT_EQ(device_.data_.data_id, kDataId);
        EXPECT_EQ(device_.b_mode_.load(), 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(hostSettingsSteps(), 0);
    }
}

// Each .ini file names itself in its [AI] section, so the map shows which one was read.
std::string selfNamingIni(const std::string& path) {
    // The path is the part before the comma and so lands as the signal's id, with "x" as its name.
    // The [ALARM] section has to be there too, because a file without one is an error.
    return "[AI]\nfrom=" + path + ",x\n[ALARM]\nalarm=1\n";
}

struct SearchCase {
    const char* name;
    int dataId;
    // Created in this order, which plays no part in the choice: several cases list the losing file
    // first.
    std::vector<std::string> files;
    std::string chosen;  // empty: none found
};

// The rows pin the precedence: ./ini/ comes before ./ini/veltra/, a file named by the id beats the
// model's .ini beside it, and .yaml beats .ini of the same name. Names match exactly, so
// LowVoltageCabinet.ini is not found. An id of -1 is looked up in its unsigned form, 4294967295.
const SearchCase kSearchCases[] = {
    {"nothing", 1234, {}, ""},
    {"id ini", 1234, {"./ini/1234.ini"}, "./ini/1234.ini"},
    {"id before model", 1234, {"./ini/1234.ini", "./ini/lowvoltagecabinet.ini"}, "./ini/1234.ini"},
    {"yaml before ini", 1234, {"./ini/1234.yaml", "./ini/1234.ini"}, "./ini/1234.yaml"},
    {"model yaml in ini/",
     1234,
     {"./ini/lowvoltagecabinet.yaml", "./ini/veltra/1234.ini"},
     "./ini/lowvoltagecabinet.yaml"},
    {"ini/ before veltra",
     1234,
     {"./ini/veltra/1234.ini", "./ini/lowvoltagecabinet.ini"},
     "./ini/lowvoltagecabinet.ini"},
    {"veltra id yaml",
     1234,
     {"./ini/veltra/lowvoltagecabinet.ini", "./ini/veltra/1234.yaml"},
     "./ini/veltra/1234.yaml"},
    {"veltra id before model",
     1234,
     {"./ini/veltra/lowvoltagecabinet.ini", "./ini/veltra/1234.ini"},
     "./ini/veltra/1234.ini"},
    {"veltra model yaml",
     1234,
     {"./ini/veltra/lowvoltagecabinet.yaml", "./ini/veltra/lowvoltagecabinet.ini"},
     "./ini/veltra/lowvoltagecabinet.yaml"},
    {"only try 8",
     1234,
     {"./ini/veltra/lowvoltagecabinet.ini"},
     "./ini/veltra/lowvoltagecabinet.ini"},
    {"other id ignored", 1234, {"./ini/1235.ini", "./ini/veltra/LowVoltageCabinet.ini"}, ""},
    {"id -1 unsigned", -1, {"./ini/-1.ini", "./ini/4294967295.ini"}, "./ini/4294967295.ini"},
    {"id -1 not found", -1, {"./ini/-1.ini"}, ""},
};

TEST_F(SettingsTest, SearchTakesTheFirstCandidateThatExists) {
    int steps = 0;
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case would still be candidates, and loading merges into the maps
        // instead of replacing them, so both have to start empty for each case.
        freshWorkDir();
        device_.aiSignalMap_.clear();
        device_.alarmSignalIdMap_.clear();
        device_.dataId = c.dataId;
        for (const std::string& file : c.files) writeFile(file, selfNamingIni(file));

        const Outcome outcome = initSetting(json("{}"));
        ASSERT_FALSE(outcome.error);
        // A search that finds nothing, or finds a .yaml, still ends in the host step, so the count
        // grows by one in every case.
        EXPECT_EQ(hostSettingsSteps(), ++steps);

        // The same conversion as in the candidate names: -1 becomes 4294967295, both in the path
        // and in the output.
        const std::string id = std::to_string(static_cast<std::uint32_t>(c.dataId));
        if (c.chosen.empty()) {
            EXPECT_EQ(outcome.out, "data_id:" + id +
                                       " model:lowvoltagecabinet b ini not found\n"
                                       "parse ini/yaml filename:\n");
            EXPECT_TRUE(device_.aiSignalMap_.empty());
        } else if (c.chosen.size() > 5 && c.chosen.compare(c.chosen.size() - 5, 5, ".yaml") == 0) {
            // Found, not read: the listing shows the map as it was.
            EXPECT_EQ(outcome.out, "parse ini/yaml filename:" + c.chosen + "\nAI " + id + "\n");
            EXPECT_TRUE(device_.aiSignalMap_.empty());
        } else {
            // The order matters: the alarm line is written while the file is being loaded, the
            // listing of the AI map only afterwards.
            EXPECT_EQ(outcome.out, "parse ini/yaml filename:" + c.chosen + "\n" +
                                       "alarmSignalIdMap_ alarm : 1\n" + "AI " + id + "\n" +
                                       "first:from second:" + c.chosen + " name:x\n");
            const std::pair<std::string, std::string> from{c.chosen, "x"};
            EXPECT_EQ(device_.aiSignalMap_.at("from"), from);
        }
    }
}

TEST_F(SettingsTest, YamlFileLeavesTheMapsAsTheyWere) {
    // Entries put in by hand show that a chosen .yaml neither clears nor replaces what is in the
    // maps.
    device_.aiSignalMap_["kept"] = {"0418101001", "Kept signal"};
    device_.alarmSignalIdMap_["kept"] = "0418301001";
    // Broken as INI and as YAML, so an attempt to parse it would fail. The valid .ini beside it in
    // veltra must not be used either: the search ends at its first hit.
    writeFile("./ini/lowvoltagecabinet.yaml", "not: [ini");
    writeFile("./ini/veltra/1234.ini", selfNamingIni("./ini/veltra/1234.ini"));

    const Outcome outcome = initSetting(json("{}"));
    ASSERT_FALSE(outcome.error);
    // The listing prints the AI map as it stands, so the kept signal appears. The kept alarm does
    // not, since alarm lines are written only for keys read from a file.
    EXPECT_EQ(outcome.out,
              "parse ini/yaml filename:./ini/lowvoltagecabinet.yaml\n"
              "AI 1234\n"
              "first:kept second:0418101001 name:Kept signal\n");
    EXPECT_EQ(device_.aiSignalMap_.size(), 1u);
    EXPECT_EQ(device_.alarmSignalIdMap_.size(), 1u);
    EXPECT_EQ(hostSettingsSteps(), 1);
}

}  // namespace
}  // namespace settings_test
