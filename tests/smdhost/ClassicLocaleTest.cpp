// smdhost's own numbers under a host's global locale with a decimal comma and
// a thousands separator: std::locale::global with a named locale sets the C
// library's locale too, which strtod, printf and every new stream then follow.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include "ConfigFile.h"
#include "EventLog.h"
#include "HostExit.h"
#include "RecordListing.h"
#include "ShortestFloatText.h"
#include "SmdhostOptions.h"

namespace {

// tools/install-deps generates it.
const char* const kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8"};

// Swaps the process-wide locale for the length of one test. The numbers under test are formatted
// and parsed between SetUp and TearDown, so streams they open take on the comma locale.
class ClassicLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kCommaLocales) {
            try {
                // The std::locale constructor throws for a name the machine lacks, before global()
                // is called, so a failed try leaves both the global locale and previous_ as they
                // were.
                previous_ = std::locale::global(std::locale(name));
                return;
            } catch (const std::runtime_error&) {}
        }
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine; tools/install-deps makes it";
    }
    void TearDown() override { std::locale::global(previous_); }

    // TearDown runs after a skipped SetUp too; it then restores this classic locale.
    std::locale previous_ = std::locale::classic();
};

// Zero-filled, so each byte not set here reads as 0; the values are copied in the machine's own
// byte order.
std::string recordWith(std::int32_t dataId, float reading) {
    std::string record(591, '\0');
    std::memcpy(&record[0], &dataId, sizeof dataId);
    std::memcpy(&record[4], &reading, sizeof reading);  // tab1_col2
    const std::uint32_t t32 = 1700000000;
    std::memcpy(&record[584], &t32, sizeof t32);
    return record;
}

TEST_F(ClassicLocaleTest, TheLocaleReallyHasADecimalComma) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    ASSERT_STREQ(text, "0,5") << "the test would show nothing";
}

TEST_F(ClassicLocaleTest, OptionsAreReadWithADecimalPoint) {
    // A parser that followed the locale would stop at the point and read 0.2 as 0.
    const smdhost::Options o = smdhost::parseOptions({"--poll", "0.2", "--deadline=2.5", "p.so"});
    EXPECT_EQ(o.pollSeconds, 0.2);
    EXPECT_EQ(o.deadlineSeconds, 2.5);
    EXPECT_THROW(smdhost::parseOptions({"--poll", "0,2", "p.so"}), smdhost::HostExit);
}

TEST_F(ClassicLocaleTest, ListingAndFieldsWriteClassicNumbers) {
    EXPECT_EQ(lvc::shortestFloatText(231.2f), "231.2");
    EXPECT_EQ(lvc::shortestFloatText(1.5e-7f), "1.5e-07");
    const std::string record = recordWith(1234567, 231.2f);
    const std::string listed = lvc::listRecord(1234, record);
    // rfind with position 0 matches only at the start. Grouping by the locale would turn 1234567
    // into 1.234.567 and fail here.
    EXPECT_EQ(
        listed.rfind("record 1234:\n  data_id = 1234567\n  tab1_col2 (1.1.2.4112) = 231.2\n", 0),
        0u)
        << listed;
    EXPECT_NE(listed.find("  round_time = 1700000000 0 0 ("), std::string::npos) << listed;
    const std::optional<std::string> fields = lvc::recordFieldsJson(record);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->rfind("{\"data_id\":1234567,\"tab1_col2\":231.2,", 0), 0u) << *fields;
}

TEST_F(ClassicLocaleTest, EventLinesAndTheConfigurationKeepTheirPoint) {
    Json::Value args(Json::objectValue);
    args["value"] = 231.5;
    args["size"] = 1234567;
    // Captures args by reference, so args must outlive call.
    const auto makeArgs = [&args] { return args; };
    const standin::HostCallView call("CheckThreshold", true, nullptr, 0, makeArgs);
    // The members come out in key order, with dataId merged in between call and size; 231.5 is
    // exact in binary, so its text has no rounding tail.
    EXPECT_EQ(smdhost::formatEvent(call, "", 1234),
              R"({"call":"CheckThreshold","dataId":1234,"size":1234567,"value":231.5})");

    char dir[] = "/tmp/lvc-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string events = std::string(dir) + "/events";
    const std::string config = std::string(dir) + "/config.json";
    {
        // The block destroys the log before its file is read back. The temporary ofstream closes
        // at the end of its own statement.
        smdhost::EventLog log(events);
        EXPECT_TRUE(log.write(call));
        std::ofstream(config) << R"({"standinSignalValues": {"tab1_col2": 231.5, "n": 1234567}})";
    }
    std::ifstream in(events);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, R"({"call":"CheckThreshold","size":1234567,"value":231.5})");
    const Json::Value read = smdhost::readDeviceConfig(config);
    EXPECT_EQ(read["standinSignalValues"]["tab1_col2"].asDouble(), 231.5);
    EXPECT_EQ(read["standinSignalValues"]["n"].asInt(), 1234567);
    // rmdir removes only an empty directory, so both files go first.
    std::remove(events.c_str());
    std::remove(config.c_str());
    ::rmdir(dir);
}

}  // namespace
