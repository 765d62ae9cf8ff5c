// Walks against our scripted agent: the faults a real agent will not make,
// and the shape of the requests.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "Snmprec.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

// A committed record that no walk of the data file could produce.
lowvoltagecabinet_Data_t previousRecord() {
    lowvoltagecabinet_Data_t r;
    std::memset(&r, 0x5A, sizeof(r));
    r.data_id = 99;
    return r;
}

void setRecord(lowvoltagecabinet& device, const lowvoltagecabinet_Data_t& r) {
    std::lock_guard<std::mutex> lock(device.roundMutex_);
    device.data_ = r;
}

bool sameBytes(const lowvoltagecabinet_Data_t& a, const lowvoltagecabinet_Data_t& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

Json::Value quickSession() {
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 300;
    app["snmp_retries"] = 0;
    return app;
}

struct WalkResult {
    std::string err;
    std::size_t sends;
    lowvoltagecabinet_Data_t record;
};

std::size_t openDescriptors() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// One walk; whatever its end, it leaves no session (socket) open behind it.
WalkResult walkOnce(lowvoltagecabinet& device) {
    HostCallLog calls;
    StderrCapture err;
    const std::size_t before = openDescriptors();
    device.do_sample();
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(device.ss_, nullptr);
    EXPECT_EQ(device.pdu_, nullptr);
    EXPECT_EQ(device.response_, nullptr);
    return {err.text(), calls.count("SendSP", &device), recordOf(device)};
}

struct FaultCase {
    const char* fault;
    int after;
    const char* message;  // %s: the device's address; "" for none
};

const FaultCase kFailures[] = {
    {"error-status:2", 0, "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=2)\n"},
    {"error-status:5", 6, "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=5)\n"},
    {"silent", 0, "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"},
    {"silent", 4, "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"},
    {"empty", 3, "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=0)\n"},
    {"no-advance", 0, "lowvoltagecabinet: SNMP OID did not advance\n"},
    {"no-advance", 5, "lowvoltagecabinet: SNMP OID did not advance\n"},
    {"long-name", 5, "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"},
    {"garbage", 5, "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"},
    {"exception-repeat", 0, ""},
};

// Every failure drops what the walk decoded so far: the record stays as it
// was and no round completes.
TEST(WalkFaults, FailuresKeepTheRecordAndCompleteNoRound) {
    for (const FaultCase& c : kFailures) {
        SCOPED_TRACE(std::string(c.fault) + " after " + std::to_string(c.after));
        ScriptedAgentOptions options;
        options.fault = c.fault;
        options.after = c.after;
        auto agent = startScriptedAgent(options);
        auto device = makeDevice(agent->address(), quickSession());
        setRecord(*device, previousRecord());

        const WalkResult result = walkOnce(*device);

        char expected[256];
        std::snprintf(expected, sizeof(expected), c.message, agent->address().c_str());
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.sends, 0u);
        EXPECT_TRUE(sameBytes(result.record, previousRecord()));
        EXPECT_EQ(agent->walkRequests().size(), static_cast<std::size_t>(c.after + 1))
            << agent->output();
    }
}

// An exception that repeats the requested OID ends the walk normally: what
// was decoded before it is committed.
TEST(WalkFaults, ExceptionRepeatingTheRequestEndsNormally) {
    ScriptedAgentOptions options;
    options.fault = "exception-repeat";
    options.after = 3;  // col1 (not read), col2, col2.4113 (not read): then the exception
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), quickSession());
    setRecord(*device, previousRecord());

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.sends, 1u);
    lowvoltagecabinet_Data_t want = previousRecord();
    want.data_id = kTestDataId;
    want.tab1_col2 = 231.4f;
    EXPECT_EQ(std::memcmp(&result.record, &want, kCabinetRoundTimeOffset), 0);
}

// A private snmprec file for one test, removed with it.
class DataFile {
public:
    explicit DataFile(const std::vector<SnmprecRow>& rows) {
        char path[] = "/tmp/lvc-data-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        path_ = path;
        writeSnmprec(path_, rows);
    }
    ~DataFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string kRoot = "1.3.6.1.4.1.2011.6.178.1.1.9.12";

// Only two of the 79 variables: the others keep their last committed values,
// and the record always carries the device's data id.
TEST(WalkRecord, PartialWalkKeepsTheOtherFields) {
    const DataFile data({{parseOid(kRoot + ".1.1.3.4112"), "2", "-7"},
                         {parseOid(kRoot + ".2.1.2.4112"), "4", "feeder"},
                         {parseOid("1.3.6.1.4.1.2011.6.178.1.1.9.13.1.0"), "2", "1"}});
    ScriptedAgentOptions options;
    options.dataFile = data.path();
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), quickSession());
    setRecord(*device, previousRecord());

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.sends, 1u);
    lowvoltagecabinet_Data_t want = previousRecord();
    want.data_id = kTestDataId;
    want.tab1_col3 = -7.0f;
    std::memset(want.tab2_col2, 0, sizeof(want.tab2_col2));
    std::memcpy(want.tab2_col2, "feeder", 6);
    EXPECT_EQ(std::memcmp(&result.record, &want, kCabinetRoundTimeOffset), 0);
}

// Variables of the subtree, none of them known: nothing to commit.
TEST(WalkRecord, NoKnownVariableCommitsNothing) {
    const DataFile data({{parseOid(kRoot + ".1.1.1.4112"), "2", "4112"},
                         {parseOid(kRoot + ".1.1.2.4113"), "2", "5"},
                         {parseOid(kRoot + ".2.1.18.4112"), "2", "7"}});
    ScriptedAgentOptions options;
    options.dataFile = data.path();
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), quickSession());
    setRecord(*device, previousRecord());

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.sends, 0u);
    EXPECT_TRUE(sameBytes(result.record, previousRecord()));
    EXPECT_EQ(agent->walkRequests().size(), 4u);  // three variables, then endOfMibView
}

// A lone empty text is still a decoded value.
TEST(WalkRecord, AnEmptyTextAloneCommits) {
    const DataFile data({{parseOid(kRoot + ".1.1.5.4112"), "4", ""}});
    ScriptedAgentOptions options;
    options.dataFile = data.path();
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), quickSession());
    setRecord(*device, previousRecord());

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.sends, 1u);
    lowvoltagecabinet_Data_t want = previousRecord();
    want.data_id = kTestDataId;
    std::memset(want.tab1_col5, 0, sizeof(want.tab1_col5));
    EXPECT_EQ(std::memcmp(&result.record, &want, kCabinetRoundTimeOffset), 0);
}

struct ShapeCase {
    Json::Value maxRepetitions;  // null: not set
    int nonRepeaters;
    int requested;
    int agentLimit;
    std::size_t requests;
};

// Without "snmp_max_repetitions" every request is the standard one and the
// agent answers one variable each time; with it, requests ask for that many
// and answers of any size are taken whole.
TEST(WalkRequests, ShapeFollowsTheMaxRepetitionsSetting) {
    const std::size_t variables =
        readSnmprec(cabinetDataFile()).size() - 2;  // two lie before the root
    const ShapeCase cases[] = {
        {Json::Value(), 1, 100, 1000, variables + 1},
        {Json::Value(1000), 0, 1000, 1000, 1},
        {Json::Value(100), 0, 100, 1000, 1},
        {Json::Value(30), 0, 30, 1000, (variables + 1 + 29) / 30},
        {Json::Value(100), 0, 100, 7, (variables + 1 + 6) / 7},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.maxRepetitions.toStyledString() + " limit " + std::to_string(c.agentLimit));
        ScriptedAgentOptions options;
        options.maxVarbinds = c.agentLimit;
        auto agent = startScriptedAgent(options);
        Json::Value app = quickSession();
        if (!c.maxRepetitions.isNull()) app["snmp_max_repetitions"] = c.maxRepetitions;
        auto device = makeDevice(agent->address(), app);

        const WalkResult result = walkOnce(*device);

        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.sends, 1u);
        const lowvoltagecabinet_Data_t want =
            expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
        EXPECT_EQ(std::memcmp(&result.record, &want, kCabinetRoundTimeOffset), 0);
        const std::vector<Json::Value> requests = agent->walkRequests();
        EXPECT_EQ(requests.size(), c.requests);
        for (const Json::Value& r : requests) {
            EXPECT_EQ(r["pdu"].asString(), "getbulk");
            EXPECT_EQ(r["non_repeaters"].asInt(), c.nonRepeaters);
            EXPECT_EQ(r["max_repetitions"].asInt(), c.requested);
            EXPECT_EQ(r["oids"].size(), 1u);
        }
        if (c.maxRepetitions.isNull()) {
            for (const Json::Value& r : requests) EXPECT_EQ(r["answered"].asInt(), 1);
        }
    }
}

// How net-snmp hands over floats: an Opaque-wrapped float arrives as type
// 0x78, which no field takes; a bare application-8 value (0x48) makes the
// library drop the whole answer, so the request times out.
TEST(WalkRecord, FloatsAsTheLibraryDeliversThem) {
    {
        const DataFile data({{parseOid(kRoot + ".1.1.2.4112"), "68x", "9f78043f800000"},
                             {parseOid(kRoot + ".1.1.3.4112"), "2", "3"}});
        ScriptedAgentOptions options;
        options.dataFile = data.path();
        auto agent = startScriptedAgent(options);
        auto device = makeDevice(agent->address(), quickSession());
        setRecord(*device, previousRecord());

        const WalkResult result = walkOnce(*device);

        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.sends, 1u);
        lowvoltagecabinet_Data_t want = previousRecord();
        want.data_id = kTestDataId;
        want.tab1_col3 = 3.0f;
        EXPECT_EQ(std::memcmp(&result.record, &want, kCabinetRoundTimeOffset), 0);
    }
    {
        const DataFile data({{parseOid(kRoot + ".1.1.2.4112"), "72x", "3f800000"}});
        ScriptedAgentOptions options;
        options.dataFile = data.path();
        auto agent = startScriptedAgent(options);
        auto device = makeDevice(agent->address(), quickSession());
        setRecord(*device, previousRecord());

        const WalkResult result = walkOnce(*device);

        const std::string failed = "lowvoltagecabinet: SNMP walk failed for " + agent->address() +
                                   " (status=2, errstat=-1)\n";
        ASSERT_GE(result.err.size(), failed.size());
        EXPECT_EQ(result.err.substr(result.err.size() - failed.size()), failed);
        EXPECT_EQ(result.sends, 0u);
        EXPECT_TRUE(sameBytes(result.record, previousRecord()));
    }
}

// A session that cannot be opened is reported by net-snmp under the walk's name.
TEST(WalkFaults, OpenFailureIsReported) {
    auto device = makeDevice("127.0.0.1:99999999", quickSession());
    setRecord(*device, previousRecord());

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.err.rfind("snmpbulkwalk: Unknown host (127.0.0.1:99999999)", 0), 0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(result.sends, 0u);
    EXPECT_TRUE(sameBytes(result.record, previousRecord()));
}

TEST(WalkFaults, EmptyAddressSendsNothing) {
    auto agent = startScriptedAgent();
    auto device = makeDevice("", quickSession());
    const WalkResult result = walkOnce(*device);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.sends, 0u);
    EXPECT_TRUE(agent->walkRequests().empty());
}

}  // namespace
}  // namespace lvc_test
