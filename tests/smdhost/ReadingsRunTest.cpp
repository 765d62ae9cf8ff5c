// smdhost against the simulated cabinet with "check_readings": the readings
// the device publishes are the values its own checks see, round by round.
// Between rounds the test changes what the agent serves: snmpsim reads its
// data file again once the file's modification time changes.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Agents.h"
#include "EventLines.h"
#include "JsonText.h"
#include "SmdhostRun.h"
#include "Snmprec.h"

namespace {

using namespace std::chrono_literals;

// The reading the tests vary: tab1_col2, at record offset 4, filled from
// root.1.1.2.4112 (served as text, as the simulated cabinet does).
constexpr std::size_t kReadingOffset = 4;
const char kReadingOid[] = "1.3.6.1.4.1.2011.6.178.1.1.9.12.1.1.2.4112";

constexpr auto kRunLimit = 90s;

float decodedReading(const std::string& text) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// The simulated cabinet with tab1_col2 set to the text given.
class CabinetAgent {
public:
    explicit CabinetAgent(const std::string& reading) {
        rows_ = lvc_test::readSnmprec(lvc_test::cabinetDataFile());
        const std::string initial = std::filesystem::temp_directory_path() /
                                    ("lvc-readings-" + std::to_string(::getpid()) + ".snmprec");
        lvc_test::writeSnmprec(initial, withReading(reading));
        agent_ = lvc_test::startSnmpsim(initial, "cabinet");
        std::filesystem::remove(initial);
    }

    std::string address() const { return agent_->address(); }
    std::string output() const { return agent_->output(); }

    // Replaces the data file whole, then dates it ahead of snmpsim's index of
    // it, which makes snmpsim index it again at the next request.
    void serve(const std::string& reading) {
        const std::string file = agent_->workDir() + "/data/cabinet.snmprec";
        const std::string next = file + ".next";
        lvc_test::writeSnmprec(next, withReading(reading));
        ASSERT_EQ(::chmod(next.c_str(), 0644), 0);
        std::filesystem::rename(next, file);
        generation_ += 1;
        const timespec ahead[2] = {{::time(nullptr) + 10 * generation_, 0},
                                   {::time(nullptr) + 10 * generation_, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), ahead, 0), 0);
    }

private:
    std::vector<lvc_test::SnmprecRow> withReading(const std::string& reading) const {
        std::vector<lvc_test::SnmprecRow> rows = rows_;
        const std::vector<oid> name = lvc_test::parseOid(kReadingOid);
        bool found = false;
        for (lvc_test::SnmprecRow& row : rows) {
            if (row.name != name) continue;
            row.tag = "4";
            row.value = reading;
            found = true;
        }
        EXPECT_TRUE(found) << "the simulated cabinet serves " << kReadingOid;
        return rows;
    }

    std::vector<lvc_test::SnmprecRow> rows_;
    std::unique_ptr<lvc_test::AgentProcess> agent_;
    long generation_ = 0;
};

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One published record and the check calls that followed it.
struct Round {
    float reading = 0.0f;
    std::vector<Json::Value> checks;
};

// The complete rounds among the events (SendSP up to SaveDeviceHistory).
std::vector<Round> roundsOf(const std::vector<Json::Value>& events) {
    std::vector<Round> rounds;
    Round current;
    bool open = false;
    for (const Json::Value& e : events) {
        const std::string call = e["call"].asString();
        if (call == "SendSP") {
            const std::string record = unhex(e["data"].asString());
            EXPECT_EQ(record.size(), 591u);
            current = Round{};
            std::memcpy(&current.reading, record.data() + kReadingOffset, sizeof(float));
            open = true;
        } else if (call == "SaveDeviceHistory") {
            if (open) rounds.push_back(current);
            open = false;
        } else if (call.rfind("Check", 0) == 0) {
            current.checks.push_back(e);
        }
    }
    return rounds;
}

// The event lines written so far that are complete.
std::vector<Json::Value> eventsSoFar(const SmdhostRun& host) {
    const std::string text = host.readFile("events");
    return eventsOf(text.substr(0, text.rfind('\n') + 1));
}

// Runs smdhost with `args` until a round has published each reading in turn:
// the agent serves the first at the start and the next one once a round
// with the current one has come. A reading may come in more rounds than one.
std::vector<Round> runThrough(SmdhostRun& host, CabinetAgent& agent,
                              const std::vector<std::string>& readings,
                              const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"--address",  agent.address(),
                                     "--events",   "events",
                                     "--deadline", std::to_string(kRunLimit.count())};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(LVC_PLUGIN_PATH);
    host.writeFile("events", "");
    host.start(argv);

    std::size_t next = 0;
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (next < readings.size() && std::chrono::steady_clock::now() < until) {
        const std::vector<Round> rounds = roundsOf(eventsSoFar(host));
        if (!rounds.empty() && rounds.back().reading == decodedReading(readings[next])) {
            ++next;
            if (next < readings.size()) agent.serve(readings[next]);
        }
        std::this_thread::sleep_for(20ms);
    }
    host.signal(SIGTERM);
    const SmdhostResult r = host.finish(30s);
    EXPECT_EQ(next, readings.size()) << "rounds came for " << next << " readings\n"
                                     << r.err << agent.output();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return roundsOf(eventsOf(host.readFile("events")));
}

// Mode 5 with an upper limit of 253 that clears at 248 on tab1_col2, one on
// tab1_col3 that its 229.8 never reaches, and one on a name that is no field.
std::string mode5Config(int useThread, bool checkReadings = true) {
    return R"({"appSetting": {"b_mode": 5, "snmp_community": "cabinet", )" +
           std::string(checkReadings ? R"("check_readings": 1, )" : "") + R"("use_thread": )" +
           std::to_string(useThread) + R"(},
        "thresholdSetting": {
            "1": {"SignalName": "tab1_col2", "ID": "0418101001",
                  "UpValue": 253, "UpReconverValue": 248, "UpAlarmLevel": 2},
            "2": {"SignalName": "tab1_col3", "ID": "0418101002",
                  "UpValue": 253, "UpReconverValue": 248, "UpAlarmLevel": 2},
            "3": {"SignalName": "PhaseAVoltage", "ID": "0418101003",
                  "UpValue": 0, "UpReconverValue": 0, "UpAlarmLevel": 1}}})";
}

Json::Value upperLimitCall(const char* signal, const char* alarmId, const std::string& value,
                           bool active) {
    Json::Value call = lvc_test::parseJson(R"({"call":"CheckThresholdBool","kind":1,"level":2})");
    call["signalName"] = signal;
    call["alarmId"] = alarmId;
    call["valueText"] = value;
    call["active"] = active;
    call["description"] = active ? "当前值" + value + "高于阈值:253" : "";
    return call;
}

class ReadingsRunTest : public ::testing::TestWithParam<int> {};

// Raised at 260, kept at 250 (between the limit and its recover value),
// cleared at 240; polled, and sampled on the device's own thread.
TEST_P(ReadingsRunTest, Mode5RaisesKeepsAndClearsAnAlarmOnTheCabinetsReading) {
    CabinetAgent agent("260");
    SmdhostRun host;
    host.writeFile("config.json", mode5Config(GetParam()));
    const std::vector<Round> rounds =
        runThrough(host, agent, {"260", "250", "240"}, {"--config", "config.json", "--poll", "1"});

    ASSERT_FALSE(rounds.empty());
    EXPECT_EQ(rounds.front().reading, 260.0f);
    EXPECT_EQ(rounds.back().reading, 240.0f);
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Round& r = rounds[i];
        SCOPED_TRACE("round " + std::to_string(i + 1) + ", reading " + std::to_string(r.reading));
        const bool raised = r.reading != 240.0f;
        const std::string text = r.reading == 260.0f ? "260" : raised ? "250" : "240";
        const std::vector<Json::Value> expected = {
            upperLimitCall("tab1_col2", "0418101001001", text, raised),
            upperLimitCall("tab1_col3", "0418101002001", "229.800003", false),
        };
        EXPECT_EQ(r.checks, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(SamplingModes, ReadingsRunTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param != 0 ? "Threaded" : "Polled");
                         });

// The [AI] signal on tab1_col2 is checked every round; its analog report,
// with a deadband of 5 from the last report at 231.4, is due at 237 (5.6
// away) and not at 235 (3.6 away). A key that names no field is passed over.
TEST(ReadingsRunTest, Mode1ReportsAReadingThatMovedMoreThanTheDeadband) {
    CabinetAgent agent("231.4");
    SmdhostRun host;
    ASSERT_EQ(::mkdir(host.path("ini").c_str(), 0755), 0);
    host.writeFile("ini/lowvoltagecabinet.ini",
                   "[AI]\n"
                   "tab1_col2 = 0418101001,Phase A voltage\n"
                   "PhaseAVoltage = 0418101002,No field of the record\n"
                   "[ALARM]\n");
    host.writeFile("config.json", R"({
        "appSetting": {"b_mode": 1, "check_readings": 1, "snmp_community": "cabinet"},
        "standinAoSettings": {"0418101001": {"changeCheck": true, "changeDelta": 5,
                                             "lastValue": 231.4}}})");
    const std::vector<Round> rounds = runThrough(host, agent, {"231.4", "235", "237"},
                                                 {"--config", "config.json", "--poll", "1"});

    bool reported = false;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Round& r = rounds[i];
        SCOPED_TRACE("round " + std::to_string(i + 1) + ", reading " + std::to_string(r.reading));
        std::vector<Json::Value> expected = {lvc_test::parseJson(
            R"({"call":"CheckThreshold","kind":1,"settingsId":"0416101011",
                "signalName":"Phase A voltage"})")};
        expected[0]["value"] = static_cast<double>(r.reading);
        // Only the first round at 237 reports: it moves the last report there.
        if (r.reading == 237.0f && !reported) {
            expected.push_back(
                lvc_test::parseJson(R"({"call":"CheckAOReport","signalId":"0418101001"})"));
            expected[1]["value"] = 237.0;
            reported = true;
        }
        EXPECT_EQ(r.checks, expected);
    }
    EXPECT_TRUE(reported);
}

// A cached record is checked with its own readings, the walk after it with
// the agent's; without "check_readings" neither reaches a check.
TEST(ReadingsRunTest, ACachedRecordIsCheckedWithItsReadingsThenTheWalkWithItsOwn) {
    std::string cached(591, '\0');
    const float reading = 255.5f;
    std::memcpy(&cached[kReadingOffset], &reading, sizeof reading);

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "check_readings 1" : "check_readings absent");
        CabinetAgent agent("240");
        SmdhostRun host;
        host.writeFile("cache", cached);
        host.writeFile("config.json", mode5Config(0, on));
        const SmdhostResult r =
            host.run({"--address", agent.address(), "--config", "config.json", "--cache", "cache",
                      "--rounds", "2", "--poll", "0.2", "--events", "events", "--deadline", "60",
                      LVC_PLUGIN_PATH});
        ASSERT_EQ(r.exitCode, 0) << r.err;

        const std::vector<Round> rounds = roundsOf(eventsOf(host.readFile("events")));
        ASSERT_EQ(rounds.size(), 2u);
        EXPECT_EQ(rounds[0].reading, 255.5f);
        EXPECT_EQ(rounds[1].reading, 240.0f);
        if (!on) {
            EXPECT_TRUE(rounds[0].checks.empty());
            EXPECT_TRUE(rounds[1].checks.empty());
            continue;
        }
        const std::vector<Json::Value> fromCache = {
            upperLimitCall("tab1_col2", "0418101001001", "255.5", true),
            upperLimitCall("tab1_col3", "0418101002001", "0", false),
        };
        const std::vector<Json::Value> fromWalk = {
            upperLimitCall("tab1_col2", "0418101001001", "240", false),
            upperLimitCall("tab1_col3", "0418101002001", "229.800003", false),
        };
        EXPECT_EQ(rounds[0].checks, fromCache);
        EXPECT_EQ(rounds[1].checks, fromWalk);
    }
}

}  // namespace
