// smdhost --devices: several devices in one process, as the host holds them,
// against agents on loopback; and the lists it refuses before making any.
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>
#include <net-snmp/net-snmp-config.h>

#include "Agents.h"
#include "EventLines.h"
#include "SilentPort.h"
#include "SmdhostRun.h"
#include "V3Agents.h"

namespace {

Json::Value device(const std::string& address, int dataId, const Json::Value& config) {
    Json::Value d(Json::objectValue);
    d["address"] = address;
    d["dataId"] = dataId;
    d["config"] = config;
    return d;
}

Json::Value v2cConfig(const char* useThread) {
    Json::Value config(Json::objectValue);
    config["appSetting"]["snmp_community"] = "cabinet";
    config["appSetting"]["use_thread"] = useThread;
    return config;
}

// SendSP events by data id; each must carry its device's id in its record too.
std::map<int, int> recordsById(const std::vector<Json::Value>& events) {
    std::map<int, int> count;
    for (const Json::Value& e : named(events, "SendSP")) {
        const int id = e["dataId"].asInt();
        EXPECT_EQ(e["fields"]["data_id"].asInt(), id) << "a record published under another id";
        ++count[id];
    }
    return count;
}

class DevicesRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent_ = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
        ASSERT_NE(agent_, nullptr);
    }

    std::unique_ptr<lvc_test::AgentProcess> agent_;
    SmdhostRun host_;
};

// Two polled devices share the polling thread, a third samples on its own;
// each publishes its rounds under its own id and keeps its own cache.
TEST_F(DevicesRunTest, PolledAndThreadedDevicesEachPublishTheirRounds) {
    host_.writeFile("polled.json", v2cConfig("0").toStyledString());
    Json::Value list(Json::arrayValue);
    list.append(device(agent_->address(), 11, "polled.json"));
    list.append(device(agent_->address(), 12, v2cConfig("0")));
    list.append(device(agent_->address(), 13, v2cConfig("1")));
    list[0]["cache"] = "eleven.cache";
    list[2]["cache"] = "thirteen.cache";
    host_.writeFile("devices.json", list.toStyledString());

    const SmdhostResult r =
        host_.run({"--devices", "devices.json", "--rounds", "2", "--poll", "0.2", "--events",
                   "events", "--deadline", "30", LVC_PLUGIN_PATH},
                  std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err << agent_->output();
    const std::vector<Json::Value> events = eventsOf(host_.readFile("events"));
    const std::map<int, int> records = recordsById(events);
    ASSERT_EQ(records.size(), 3u);
    for (const auto& [id, n] : records) EXPECT_GE(n, 2) << "data id " << id;
    for (const Json::Value& e : events) EXPECT_TRUE(e["dataId"].isInt()) << e.toStyledString();
    EXPECT_EQ(host_.readFile("eleven.cache").substr(0, 4), std::string("\x0b\0\0\0", 4));
    EXPECT_EQ(host_.readFile("thirteen.cache").substr(0, 4), std::string("\x0d\0\0\0", 4));
}

TEST_F(DevicesRunTest, EveryListingLineNamesItsDevice) {
    Json::Value list(Json::arrayValue);
    list.append(device(agent_->address(), 21, v2cConfig("0")));
    list.append(device(agent_->address(), 22, v2cConfig("1")));
    host_.writeFile("devices.json", list.toStyledString());

    const SmdhostResult r = host_.run({"--devices", "devices.json", "--rounds", "1", "--poll",
                                       "0.2", "--deadline", "30", LVC_PLUGIN_PATH},
                                      std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The device's own lines go to standard output too; a listing line
    // without its device's name would begin with the field's indent.
    std::set<std::string> headings;
    std::size_t named = 0;
    for (const std::string& line : lines(r.out)) {
        EXPECT_NE(line.rfind("  ", 0), 0u) << line;
        if (line.rfind("[data id 21] ", 0) == 0 || line.rfind("[data id 22] ", 0) == 0) ++named;
        if (line.find("] record ") != std::string::npos) headings.insert(line.substr(0, 13));
    }
    EXPECT_GE(named, 2 * 82u) << r.out;
    EXPECT_EQ(headings, (std::set<std::string>{"[data id 21] ", "[data id 22] "})) << r.out;
}

// Two polled devices on the one polling thread, a silent cabinet before a
// live one, in two runs of the same length: without the backoff every turn
// waits out the silent one's time-out before the live one walks; with it, the
// silent one is walked rarely once 3 walks went unanswered, and the live one
// walks at every poll in between. The live one walks in the bulk shape, a
// request or two, so that its walk stays short beside the silent one's
// time-out even under an emulator: what the run counts is the wait for the
// silent one, not how fast this machine walks.
TEST_F(DevicesRunTest, ASilentCabinetThatBacksOffNoLongerHoldsTheLiveOneBack) {
    struct Run {
        int liveRecords = 0;
        int silentRecords = 0;
        int silentWalks = 0;              // datagrams that reached the silent port, with no retries
        std::size_t backoffLines = 0;     // the silent device's, with its address and setting
        std::size_t anyBackoffLines = 0;  // of any device
        std::string err;
    };
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size()))
            ++n;
        return n;
    };
    const auto runWith = [&](int backoffSeconds) {
        lvc_test::SilentPort silentCabinet;
        Json::Value silentConfig = v2cConfig("0");
        silentConfig["appSetting"]["snmp_timeout_ms"] = 500;
        silentConfig["appSetting"]["snmp_retries"] = 0;
        Json::Value liveConfig = v2cConfig("0");
        liveConfig["appSetting"]["snmp_max_repetitions"] = 100;
        for (Json::Value* config : {&silentConfig, &liveConfig})
            (*config)["appSetting"]["snmp_unreachable_backoff_seconds"] = backoffSeconds;
        Json::Value list(Json::arrayValue);
        list.append(device(silentCabinet.address(), 41, silentConfig));
        list.append(device(agent_->address(), 42, liveConfig));
        SmdhostRun host;
        host.writeFile("devices.json", list.toStyledString());

        const SmdhostResult r = host.run({"--devices", "devices.json", "--poll", "0.2", "--events",
                                          "events", "--deadline", "7", LVC_PLUGIN_PATH},
                                         std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 0) << r.err << agent_->output();
        std::map<int, int> records = recordsById(eventsOf(host.readFile("events")));
        const std::string line = "lowvoltagecabinet: " + silentCabinet.address() +
                                 " has not answered 3 walks; walking it at most every 4 seconds\n";
        return Run{records[42],
                   records[41],
                   silentCabinet.drain(),
                   count(r.err, line),
                   count(r.err, " has not answered "),
                   r.err};
    };

    const Run off = runWith(0);
    const Run on = runWith(4);
    RecordProperty("live_records_backoff_off", off.liveRecords);
    RecordProperty("live_records_backoff_on", on.liveRecords);
    RecordProperty("silent_walks_backoff_off", off.silentWalks);
    RecordProperty("silent_walks_backoff_on", on.silentWalks);
    for (const Run* run : {&off, &on}) EXPECT_EQ(run->silentRecords, 0);
    // Without the backoff each of the live device's rounds came after a
    // silent walk, turn after turn, and nothing backed off.
    EXPECT_GE(off.silentWalks, 3) << off.err;
    EXPECT_LE(off.liveRecords, off.silentWalks) << off.err;
    EXPECT_EQ(off.anyBackoffLines, 0u) << off.err;
    // With it the silent device says so once, is walked its 3 times and
    // seldom after, and the live one has many rounds that waited for no
    // silent walk: more than in the run without.
    EXPECT_EQ(on.backoffLines, 1u) << on.err;
    EXPECT_EQ(on.anyBackoffLines, 1u) << on.err;
    EXPECT_GE(on.silentWalks, 3) << on.err;
    EXPECT_GE(on.liveRecords, on.silentWalks + 5) << on.err;
    EXPECT_GE(on.liveRecords, off.liveRecords + 4) << on.err;
}

// The host that holds many devices: eight threaded ones, v2c and SNMPv3
// mixed, against one snmpd, each opening its sessions beside the others.
TEST(ManyDevicesRunTest, EightThreadedDevicesV2cAndV3AgainstOneAgent) {
    auto agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
    // Protocols net-snmp 5.8 offers too (no AES-256 without its Blumenthal option).
    const char* const v3Users[] = {"sha256aes", "shaaes", "md5", "sha"};
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 8; ++i) {
        Json::Value config(Json::objectValue);
        if (i % 2 == 0) {
            config["appSetting"]["snmp_community"] = "Harbor57";
        } else {
            const std::string name = v3Users[i / 2];
            for (const lvc_test::V3User& u : lvc_test::kV3Users)
                if (u.name == name) config["appSetting"] = lvc_test::v3AppSetting(u);
        }
        config["appSetting"]["use_thread"] = "1";
        list.append(device(agent->address(), 31 + i, config));
    }
    SmdhostRun host;
    host.writeFile("devices.json", list.toStyledString());

    const SmdhostResult r = host.run({"--devices", "devices.json", "--rounds", "2", "--events",
                                      "events", "--deadline", "60", LVC_PLUGIN_PATH},
                                     std::chrono::seconds(90));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<int, int> records = recordsById(eventsOf(host.readFile("events")));
    EXPECT_EQ(records.size(), 8u);
    for (const auto& [id, n] : records) EXPECT_GE(n, 2) << "data id " << id;
    EXPECT_EQ(r.err.find("_callback_lock"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("netsnmp_assert"), std::string::npos) << r.err;
    for (const std::string& text : {r.out, r.err, host.readFile("events")}) {
        EXPECT_EQ(text.find(lvc_test::kAuthPassphrase), std::string::npos);
        EXPECT_EQ(text.find(lvc_test::kPrivPassphrase), std::string::npos);
    }
}

// The mixed host the thread checker watches: sixteen devices, half polled
// from the one polling thread and half on threads of their own, v2c against
// snmpsim and snmpd and SNMPv3 against snmpd, all walking at once.
TEST(ManyDevicesRunTest, SixteenPolledAndThreadedDevicesV2cAndV3AgainstTwoAgents) {
    auto v3Agent = lvc_test::startSnmpdV3(lvc_test::cabinetDataFile(), lvc_test::kV3Users);
    auto v2cAgent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    ASSERT_NE(v2cAgent, nullptr);
#ifdef NETSNMP_USE_OPENSSL
    const char* const v3Users[] = {"md5", "sha256aes", "shades", "shaaes"};
#else
    // A library without OpenSSL can do MD5 alone.
    const char* const v3Users[] = {"md5", "plain", "md5", "plain"};
#endif
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 16; ++i) {
        Json::Value config(Json::objectValue);
        std::string address = v3Agent->address();
        if (i % 4 == 0) {
            config["appSetting"]["snmp_community"] = "cabinet";
            address = v2cAgent->address();
        } else if (i % 4 == 1) {
            config["appSetting"]["snmp_community"] = "Harbor57";
        } else {
            const std::string name = v3Users[(i / 4 + i % 4) % 4];
            for (const lvc_test::V3User& u : lvc_test::kV3Users)
                if (u.name == name) config["appSetting"] = lvc_test::v3AppSetting(u);
        }
        config["appSetting"]["use_thread"] = i < 8 ? "1" : "0";
        list.append(device(address, 51 + i, config));
    }
    SmdhostRun host;
    host.writeFile("devices.json", list.toStyledString());

    const SmdhostResult r = host.run({"--devices", "devices.json", "--rounds", "2", "--poll", "0.2",
                                      "--events", "events", "--deadline", "60", LVC_PLUGIN_PATH},
                                     std::chrono::seconds(90));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<int, int> records = recordsById(eventsOf(host.readFile("events")));
    EXPECT_EQ(records.size(), 16u);
    for (const auto& [id, n] : records) EXPECT_GE(n, 2) << "data id " << id;
    EXPECT_EQ(r.err.find("WARNING: ThreadSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("_callback_lock"), std::string::npos) << r.err;
}

// Every bad list is refused in one line before the plug-in is loaded: the
// plug-in named here does not exist, so a run that got that far says so.
TEST(DevicesFileTest, EachBadListGivesItsLine) {
    struct Case {
        const char* what;
        std::string list;      // the text of devices.json; empty: no such file
        std::string expected;  // after "smdhost: invalid devices file devices.json: "
    };
    const std::string good = R"({"address":"127.0.0.1:1","dataId":1,"config":{}})";
    const Case cases[] = {
        {"an object", good, "not a JSON array of devices"},
        {"empty", "[]", "no device in the array"},
        {"not JSON", "[{]", "line 1, column 3: Missing '}' or object member name"},
        {"a number", "[7]", "device 1: not a JSON object"},
        {"no address", R"([{"dataId":1,"config":{}}])",
         "device 1: \"address\" must be a text that is not empty"},
        {"empty address", R"([{"address":"","dataId":1,"config":{}}])",
         "device 1: \"address\" must be a text that is not empty"},
        {"text id", "[" + good + R"(,{"address":"a","dataId":"2","config":{}}])",
         "device 2: \"dataId\" must be a whole number from -2147483648 to 2147483647"},
        {"fraction id", R"([{"address":"a","dataId":1.5,"config":{}}])",
         "device 1: \"dataId\" must be a whole number from -2147483648 to 2147483647"},
        {"id too large", R"([{"address":"a","dataId":2147483648,"config":{}}])",
         "device 1: \"dataId\" must be a whole number from -2147483648 to 2147483647"},
        {"no config", R"([{"address":"a","dataId":1}])",
         "device 1: \"config\" must be a JSON object or a file name"},
        {"config array", R"([{"address":"a","dataId":1,"config":[]}])",
         "device 1: \"config\" must be a JSON object or a file name"},
        {"cache number", R"([{"address":"a","dataId":1,"config":{},"cache":5}])",
         "device 1: \"cache\" must be a file name"},
        {"unknown member", R"([{"address":"a","dataId":1,"config":{},"adress":"b"}])",
         "device 1: unknown member \"adress\""},
        {"same id", "[" + good + "," + good + "]",
         "device 2: data id 1 is taken by another device"},
        {"same cache",
         R"([{"address":"a","dataId":1,"config":{},"cache":"c"},)"
         R"({"address":"a","dataId":2,"config":{},"cache":"c"}])",
         "device 2: cache file c is taken by another device"},
        {"same cache, spelt otherwise",
         R"([{"address":"a","dataId":1,"config":{},"cache":"c"},)"
         R"({"address":"a","dataId":2,"config":{},"cache":"./c"},)"
         R"({"address":"a","dataId":3,"config":{},"cache":"sub/../c"}])",
         "device 2: cache file ./c is taken by another device"},
        {"same cache through a folder that is not there",
         R"([{"address":"a","dataId":1,"config":{},"cache":"c"},)"
         R"({"address":"a","dataId":2,"config":{},"cache":"none/../c"}])",
         "device 2: cache file none/../c is taken by another device"},
        {"same cache, a hard link of it",
         R"([{"address":"a","dataId":1,"config":{},"cache":"kept"},)"
         R"({"address":"a","dataId":2,"config":{},"cache":"linked"}])",
         "device 2: cache file linked is taken by another device"},
        {"the devices file as a cache",
         R"([{"address":"a","dataId":1,"config":{},"cache":"./devices.json"}])",
         "device 1: cache file ./devices.json is the devices file; every saved record would "
         "replace it"},
        {"a config file as a cache",
         R"([{"address":"a","dataId":1,"config":"c.json"},)"
         R"({"address":"a","dataId":2,"config":{},"cache":"sub/../c.json"}])",
         "device 2: cache file sub/../c.json is the config file of device 1; every saved record "
         "would replace it"},
        // The reader makes a zero byte of "\u0000", which a C string would end at.
        {"an escaped zero byte in an address",
         R"([{"address":"127.0.0.1:22009\u0000x","dataId":1,"config":{}}])",
         "line 1: a zero byte (\\u0000) in a text"},
        {"an escaped zero byte in a cache",
         "[{\"address\":\"a\",\"dataId\":1,\"config\":{},\n\"cache\":\"x\\u0000a\"}]",
         "line 2: a zero byte (\\u0000) in a text"},
        {"an escaped zero byte in a configuration's key",
         R"([{"address":"a","dataId":1,"config":{"appSetting":{"b_mode\u0000":1}}}])",
         "line 1: a zero byte (\\u0000) in a text"},
        {"host steering", R"([{"address":"a","dataId":4,"config":{"standinFailCall":"SendSP"}}])",
         "data id 4: \"standinFailCall\" steers the whole stand-in host and is taken only "
         "without --devices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        host.writeFile("devices.json", c.list);
        ASSERT_EQ(::mkdir(host.path("sub").c_str(), 0755), 0);
        host.writeFile("c.json", "{}");
        host.writeFile("kept", "");
        ASSERT_EQ(::link(host.path("kept").c_str(), host.path("linked").c_str()), 0);
        const SmdhostResult r = host.run({"--devices", "devices.json", "absent.so"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{
                                    "smdhost: invalid devices file devices.json: " + c.expected});
        EXPECT_EQ(r.out, "");
    }
}

TEST(DevicesFileTest, FilesItNamesAndOptionsItTakesNot) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string expected;  // the one line on standard error
    };
    const Case cases[] = {
        {"no list",
         {"--devices", "absent.json"},
         "smdhost: cannot read devices file absent.json: No such file or directory"},
        {"a config file that is not there",
         {"--devices", "sub/devices.json"},
         "smdhost: cannot read config file sub/cabinet.json: No such file or directory"},
        {"with --address",
         {"--devices", "sub/devices.json", "--address", "127.0.0.1:1"},
         "smdhost: --devices FILE takes no --address: each device of the file has its own; see "
         "smdhost --help"},
        {"with --cache",
         {"--devices", "sub/devices.json", "--cache", "c"},
         "smdhost: --devices FILE takes no --cache: each device of the file has its own; see "
         "smdhost --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmdhostRun host;
        ASSERT_EQ(::mkdir(host.path("sub").c_str(), 0755), 0);
        host.writeFile("sub/devices.json",
                       R"([{"address":"127.0.0.1:1","dataId":1,"config":"cabinet.json"}])");
        std::vector<std::string> args = c.args;
        args.emplace_back("absent.so");
        const SmdhostResult r = host.run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(lines(r.err), std::vector<std::string>{c.expected});
    }
}

}  // namespace
