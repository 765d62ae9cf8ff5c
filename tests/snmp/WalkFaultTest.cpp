// Walks against our scripted agent: the faults a real agent will not make,
// and the shape of the requests.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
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

WalkResult walkOnce(lowvoltagecabinet& device) {
    HostCallLog calls;
    StderrCapture err;
    device.do_sample();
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
        EXPECT_EQ(agent->walkRequests().size(), static_cast<std::size_t>(c.after + 1)) << agent->output();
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
