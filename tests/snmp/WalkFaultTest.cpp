// Walks against our scripted agent: the faults a real agent will not make,
// and the shape of the requests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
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

// One walk of the scripted agent (with the cabinet's data, or `rows` of a
// data file of its own) by a device whose committed record was
// previousRecord(); `want` starts as what a walk that commits leaves: that
// record with the device's data id.
struct WalkFromPreviousRecord {
    explicit WalkFromPreviousRecord(ScriptedAgentOptions options,
                                    const std::vector<SnmprecRow>& rows = {})
        : data(rows.empty() ? nullptr : std::make_unique<SnmprecFile>(rows)) {
        if (data != nullptr) options.dataFile = data->path();
        agent = startScriptedAgent(options);
        device = makeDevice(agent->address(), quickSession());
        setRecord(*device, previousRecord());
        result = walkOnce(*device);
        want = previousRecord();
        want.data_id = kTestDataId;
    }
    explicit WalkFromPreviousRecord(const std::vector<SnmprecRow>& rows)
        : WalkFromPreviousRecord(ScriptedAgentOptions{}, rows) {}
    // The record up to the round's time is `want`.
    bool committedWant() const {
        return std::memcmp(&result.record, &want, lvc::kCabinetRoundTimeOffset) == 0;
    }

    std::unique_ptr<SnmprecFile> data;
    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<lowvoltagecabinet> device;
    WalkResult result{};
    lowvoltagecabinet_Data_t want{};
};

// The max-repetitions of every request `agent` received after the first `before`.
std::vector<int> sizesAskedSince(const AgentProcess& agent, std::size_t before) {
    std::vector<int> asked;
    const std::vector<Json::Value> requests = agent.walkRequests();
    for (std::size_t i = before; i < requests.size(); ++i)
        asked.push_back(requests[i]["max_repetitions"].asInt());
    return asked;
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
    // tooBig in the standard shape (one variable per answer) is an error status like any other.
    {"too-big:50", 2, "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=1)\n"},
};

// Every failure drops what the walk decoded so far: the record stays as it
// was and no round completes.
TEST(WalkFaults, FailuresKeepTheRecordAndCompleteNoRound) {
    for (const FaultCase& c : kFailures) {
        SCOPED_TRACE(std::string(c.fault) + " after " + std::to_string(c.after));
        auto agent = startFaultyAgent(c.fault, c.after);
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
    WalkFromPreviousRecord walk(options);

    EXPECT_EQ(walk.result.err, "");
    EXPECT_EQ(walk.result.sends, 1u);
    walk.want.tab1_col2 = 231.4f;
    EXPECT_TRUE(walk.committedWant());
}

const std::string kRoot = "1.3.6.1.4.1.2011.6.178.1.1.9.12";

// Only two of the 79 variables: the others keep their last committed values,
// and the record always carries the device's data id.
TEST(WalkRecord, PartialWalkKeepsTheOtherFields) {
    WalkFromPreviousRecord walk({{parseOid(kRoot + ".1.1.3.4112"), "2", "-7"},
                                 {parseOid(kRoot + ".2.1.2.4112"), "4", "feeder"},
                                 {parseOid("1.3.6.1.4.1.2011.6.178.1.1.9.13.1.0"), "2", "1"}});

    EXPECT_EQ(walk.result.err, "");
    EXPECT_EQ(walk.result.sends, 1u);
    walk.want.tab1_col3 = -7.0f;
    std::memset(walk.want.tab2_col2, 0, sizeof(walk.want.tab2_col2));
    std::memcpy(walk.want.tab2_col2, "feeder", 6);
    EXPECT_TRUE(walk.committedWant());
}

// Variables of the subtree, none of them known: nothing to commit.
TEST(WalkRecord, NoKnownVariableCommitsNothing) {
    WalkFromPreviousRecord walk({{parseOid(kRoot + ".1.1.1.4112"), "2", "4112"},
                                 {parseOid(kRoot + ".1.1.2.4113"), "2", "5"},
                                 {parseOid(kRoot + ".2.1.18.4112"), "2", "7"}});

    EXPECT_EQ(walk.result.err, "");
    EXPECT_EQ(walk.result.sends, 0u);
    EXPECT_TRUE(sameBytes(walk.result.record, previousRecord()));
    EXPECT_EQ(walk.agent->walkRequests().size(), 4u);  // three variables, then endOfMibView
}

// A lone empty text is still a decoded value.
TEST(WalkRecord, AnEmptyTextAloneCommits) {
    WalkFromPreviousRecord walk({{parseOid(kRoot + ".1.1.5.4112"), "4", ""}});

    EXPECT_EQ(walk.result.sends, 1u);
    std::memset(walk.want.tab1_col5, 0, sizeof(walk.want.tab1_col5));
    EXPECT_TRUE(walk.committedWant());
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
        EXPECT_EQ(std::memcmp(&result.record, &want, lvc::kCabinetRoundTimeOffset), 0);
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
        WalkFromPreviousRecord walk({{parseOid(kRoot + ".1.1.2.4112"), "68x", "9f78043f800000"},
                                     {parseOid(kRoot + ".1.1.3.4112"), "2", "3"}});

        EXPECT_EQ(walk.result.err, "");
        EXPECT_EQ(walk.result.sends, 1u);
        walk.want.tab1_col3 = 3.0f;
        EXPECT_TRUE(walk.committedWant());
    }
    {
        WalkFromPreviousRecord walk({{parseOid(kRoot + ".1.1.2.4112"), "72x", "3f800000"}});

        const std::string& err = walk.result.err;
        const std::string failed = "lowvoltagecabinet: SNMP walk failed for " +
                                   walk.agent->address() + " (status=2, errstat=-1)\n";
        ASSERT_GE(err.size(), failed.size());
        EXPECT_EQ(err.substr(err.size() - failed.size()), failed);
        EXPECT_EQ(walk.result.sends, 0u);
        EXPECT_TRUE(sameBytes(walk.result.record, previousRecord()));
    }
}

// An agent that never ends the subtree: the walk fails once it has taken more
// variables than "snmp_max_walk_variables", and the next walk starts afresh.
TEST(WalkBound, AnEndlessSubtreeEndsTheWalk) {
    struct Case {
        Json::Value maxVariables;  // null: the default
        Json::Value maxRepetitions;
        int after;  // normal answers first: in the standard shape col1, col2 (stored), col2.4113,
                    // col3
        long stoppedAfter;
    };
    const Case cases[] = {
        {Json::Value(40), Json::Value(), 4, 41},
        {Json::Value(), Json::Value(100), 0, 10001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxVariables.toStyledString());
        ScriptedAgentOptions options;
        options.fault = "endless";
        options.after = c.after;
        auto agent = startScriptedAgent(options);
        Json::Value app = quickSession();
        if (!c.maxVariables.isNull()) app["snmp_max_walk_variables"] = c.maxVariables;
        if (!c.maxRepetitions.isNull()) app["snmp_max_repetitions"] = c.maxRepetitions;
        auto device = makeDevice(agent->address(), app);
        setRecord(*device, previousRecord());

        for (int walk = 0; walk < 2; ++walk) {
            const std::size_t before = agent->walkRequests().size();
            const WalkResult result = walkOnce(*device);

            EXPECT_EQ(result.err, "lowvoltagecabinet: SNMP walk of " + agent->address() +
                                      " stopped after " + std::to_string(c.stoppedAfter) +
                                      " variables\n");
            EXPECT_EQ(result.sends, 0u);
            EXPECT_TRUE(sameBytes(result.record, previousRecord()));
            const std::vector<Json::Value> requests = agent->walkRequests();
            ASSERT_GT(requests.size(), before);
            EXPECT_EQ(requests[before]["oids"][0].asString(), kRoot) << "a walk starts at the root";
        }
    }
}

// An agent that answers slowly, every answer inside the time-out: the walk
// fails once it has lasted "snmp_max_walk_seconds", in a wait for an answer
// too, and commits nothing.
TEST(WalkBound, ASlowAgentEndsTheWalkInTime) {
    struct Case {
        const char* fault;
        int timeoutMs;  // each answer comes inside it
    };
    const Case cases[] = {
        {"slow:150", 1000},    // many answers, each in time
        {"slow:5000", 10000},  // the bound passes while one answer is awaited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto agent = startFaultyAgent(c.fault, 1);
        Json::Value app = quickSession();
        app["snmp_timeout_ms"] = c.timeoutMs;
        app["snmp_max_walk_seconds"] = 1;
        auto device = makeDevice(agent->address(), app);
        setRecord(*device, previousRecord());

        const auto started = std::chrono::steady_clock::now();
        const WalkResult result = walkOnce(*device);
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(result.err, "lowvoltagecabinet: SNMP walk of " + agent->address() +
                                  " stopped after 1 second\n");
        EXPECT_EQ(result.sends, 0u);
        EXPECT_TRUE(sameBytes(result.record, previousRecord()));
        EXPECT_GE(took, std::chrono::seconds(1));
        EXPECT_LT(took, std::chrono::milliseconds(2500));
    }
}

// With the bulk shape, tooBig halves the repetitions of the same request
// down to a size the agent takes; that size stays for later walks, and is
// told once. A repeated InitSetting puts back the configured size.
TEST(WalkRequests, TooBigHalvesTheBulkSize) {
    ScriptedAgentOptions options;
    options.fault = "too-big:30";
    options.maxVarbinds = 20;
    auto agent = startScriptedAgent(options);
    Json::Value app = quickSession();
    app["snmp_max_repetitions"] = 200;
    auto device = makeDevice(agent->address(), app);

    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
    const std::string told = "lowvoltagecabinet: SNMP walk of " + agent->address() +
                             ": tooBig at max-repetitions 200; using 25 from now on\n";
    const std::vector<int> shapes[] = {{200, 100, 50, 25, 25, 25, 25, 25}, {25, 25, 25, 25, 25}};
    for (const std::vector<int>& shape : shapes) {
        const bool first = &shape == &shapes[0];
        const std::size_t before = agent->walkRequests().size();
        const WalkResult result = walkOnce(*device);

        EXPECT_EQ(result.err, first ? told : "");
        EXPECT_EQ(result.sends, 1u);
        EXPECT_EQ(std::memcmp(&result.record, &want, lvc::kCabinetRoundTimeOffset), 0);
        const std::vector<Json::Value> requests = agent->walkRequests();
        ASSERT_EQ(sizesAskedSince(*agent, before), shape);
        for (std::size_t i = before; i < requests.size(); ++i)
            EXPECT_EQ(requests[i]["non_repeaters"].asInt(), 0) << i;
        // The halved requests ask again from where the walk stood.
        EXPECT_EQ(requests[before]["oids"][0].asString(), kRoot);
        if (first) {
            EXPECT_EQ(requests[before + 3]["oids"][0].asString(), kRoot);
        }
    }

    Json::Value config(Json::objectValue);
    config["appSetting"] = app;
    device->InitSetting(config);
    const lvc::SharedSessionSettings::Copy after = device->sessionSettings_.copy();
    EXPECT_EQ(after.settings.walk.maxRepetitions, 200);
    EXPECT_EQ(after.learnt.maxRepetitions, 0) << "a settings step forgets the size learnt";
}

struct KeptSizeCase {
    const char* fault;
    // Per walk: the lines, and the sizes asked for, in order.
    std::vector<std::pair<std::string, std::vector<int>>> walks;
};

std::string tooBigLine(const std::string& address, int from, int to) {
    return "lowvoltagecabinet: SNMP walk of " + address + ": tooBig at max-repetitions " +
           std::to_string(from) + "; using " + std::to_string(to) + " from now on\n";
}

std::string failedLine(const std::string& address, int status, long errstat) {
    return "lowvoltagecabinet: SNMP walk failed for " + address +
           " (status=" + std::to_string(status) + ", errstat=" + std::to_string(errstat) + ")\n";
}

// The size kept is the one with which answers last came back without
// tooBig (or genError), told once per change; a halved request that fails
// otherwise changes nothing and tells nothing of tooBig.
TEST(WalkRequests, TooBigKeepsTheSizeThatLastWorked) {
    const std::vector<int> halvedThenFailed{40, 20};
    const std::vector<int> halvedToOne{40, 20, 10, 5, 2, 1};
    const KeptSizeCase cases[] = {
        // Limit 20 for the first columns, 10 from column 40 on.
        {"too-big:20:40:10", {{"40>20 20>10", {}}, {"", {}}}},
        {"too-big-else:20:error-status:6",
         {{"errstat 6", halvedThenFailed}, {"errstat 6", halvedThenFailed}}},
        // genError, which snmpd answers for an answer too big for the message
        // size, halves like tooBig, down to one repetition.
        {"too-big-else:20:error-status:5",
         {{"errstat 5", halvedToOne}, {"errstat 5", halvedToOne}}},
        {"too-big-else:20:silent", {{"timeout", halvedThenFailed}, {"timeout", halvedThenFailed}}},
    };
    for (const KeptSizeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        ScriptedAgentOptions options;
        options.fault = c.fault;
        auto agent = startScriptedAgent(options);
        Json::Value app = quickSession();
        app["snmp_max_repetitions"] = 40;
        auto device = makeDevice(agent->address(), app);
        const std::string& a = agent->address();
        const std::map<std::string, std::string> lines = {
            {"", ""},
            {"40>20 20>10", tooBigLine(a, 40, 20) + tooBigLine(a, 20, 10)},
            {"errstat 5", failedLine(a, 0, 5)},
            {"errstat 6", failedLine(a, 0, 6)},
            {"timeout", failedLine(a, 2, -1)},
        };
        for (std::size_t w = 0; w < c.walks.size(); ++w) {
            SCOPED_TRACE("walk " + std::to_string(w + 1));
            const std::size_t before = agent->walkRequests().size();
            const WalkResult result = walkOnce(*device);
            EXPECT_EQ(result.err, lines.at(c.walks[w].first));
            const std::vector<int> asked = sizesAskedSince(*agent, before);
            if (!c.walks[w].second.empty()) {
                EXPECT_EQ(asked, c.walks[w].second);
            }
        }
    }
}

// The first walk of the two-limit agent in detail: 40 is too big, 20 works
// up to column 40, where 10 takes over; the second walk asks for 10 only.
TEST(WalkRequests, TooBigFollowsALimitThatShrinksInTheWalk) {
    ScriptedAgentOptions options;
    options.fault = "too-big:20:40:10";
    auto agent = startScriptedAgent(options);
    Json::Value app = quickSession();
    app["snmp_max_repetitions"] = 40;
    auto device = makeDevice(agent->address(), app);
    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);

    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE("walk " + std::to_string(walk + 1));
        const std::size_t before = agent->walkRequests().size();
        const WalkResult result = walkOnce(*device);
        EXPECT_EQ(result.sends, 1u);
        EXPECT_EQ(std::memcmp(&result.record, &want, lvc::kCabinetRoundTimeOffset), 0);
        const std::vector<int> asked = sizesAskedSince(*agent, before);
        ASSERT_GE(asked.size(), 4u);
        if (walk == 0) {
            EXPECT_EQ(asked[0], 40);
            EXPECT_EQ(asked[1], 20);
            const auto firstTen = std::find(asked.begin(), asked.end(), 10);
            ASSERT_NE(firstTen, asked.end());
            EXPECT_EQ(*(firstTen - 1), 20) << "20 asked for again, from column 40, was too big";
            EXPECT_TRUE(std::all_of(firstTen, asked.end(), [](int n) { return n == 10; }));
        } else {
            EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int n) { return n == 10; }));
        }
    }
    // Learnt apart: the settings keep the size the host gave.
    const lvc::SharedSessionSettings::Copy kept = device->sessionSettings_.copy();
    EXPECT_EQ(kept.learnt.maxRepetitions, 10);
    EXPECT_EQ(kept.settings.walk.maxRepetitions, 40);
}

// Down to one repetition and still tooBig: the walk fails as any error status does.
TEST(WalkRequests, TooBigAtOneRepetitionFails) {
    ScriptedAgentOptions options;
    options.fault = "too-big:0";
    auto agent = startScriptedAgent(options);
    Json::Value app = quickSession();
    app["snmp_max_repetitions"] = 4;
    auto device = makeDevice(agent->address(), app);

    const WalkResult result = walkOnce(*device);

    EXPECT_EQ(result.err, "lowvoltagecabinet: SNMP walk failed for " + agent->address() +
                              " (status=0, errstat=1)\n");
    EXPECT_EQ(result.sends, 0u);
    EXPECT_EQ(sizesAskedSince(*agent, 0), (std::vector<int>{4, 2, 1}));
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
