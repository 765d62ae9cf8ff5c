// The walk report ("appSetting"/"walk_report" 1): one line on standard error
// after each walk, against snmpsim and against the scripted agent's faults.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Agents.h"
#include "Devices.h"
#include "Snmprec.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

const std::string kRoot = "1.3.6.1.4.1.2011.6.178.1.1.9.12";

Json::Value reporting(const std::string& community = "Harbor57") {
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 300;
    app["snmp_retries"] = 0;
    app["snmp_community"] = community;
    app["walk_report"] = 1;
    return app;
}

struct Walked {
    std::string err;
    std::size_t sends;
};

Walked walkOnce(lowvoltagecabinet& device) {
    HostCallLog calls;
    StderrCapture err;
    device.do_sample();
    return {err.text(), calls.count("SendSP", &device)};
}

// The milliseconds vary: they are replaced by "T".
std::string withoutTime(const std::string& text) {
    return std::regex_replace(text, std::regex(", [0-9]+ ms;"), ", T ms;");
}

// The simulated cabinet as snmpsim serves it: every field stored.
TEST(WalkReport, SimulatedCabinetStoresEveryField) {
    auto agent = startSnmpsim(cabinetDataFile(), "cabinet");
    auto device = makeDevice(agent->address(), reporting("cabinet"));

    const Walked w = walkOnce(*device);

    EXPECT_EQ(w.sends, 1u);
    EXPECT_EQ(withoutTime(w.err), "lowvoltagecabinet: walk report for " + agent->address() +
                                      ": 91 requests, 90 variables, T ms; 79 stored, 0 refused, "
                                      "0 missing\n");
    EXPECT_EQ(w.err.find("cabinet;"), std::string::npos);
}

// A refused type, a text that is not a number, a number beyond float32, a
// field stored by a second variable after a refused one, and the fields that
// never came; the same from snmpsim and from the scripted agent.
TEST(WalkReport, NamesRefusedAndMissingFields) {
    const SnmprecFile data({
        {parseOid(kRoot + ".1.1.2.4112"), "2", "5"},          // stored
        {parseOid(kRoot + ".1.1.3.4112"), "64", "10.0.0.1"},  // IpAddress: refused
        {parseOid(kRoot + ".1.1.5.4112"), "2", "7"},          // INTEGER into a text
        {parseOid(kRoot + ".1.1.7.4112"), "4", "abc"},        // not a number
        {parseOid(kRoot + ".1.1.8.4112"), "4", "1e39"},       // out of range
        {parseOid(kRoot + ".1.1.9.4112"), "4", "x"},          // refused, then
        {parseOid(kRoot + ".1.1.9.4112.1"), "4", "9.5"},      // stored by a longer OID
        {parseOid(kRoot + ".2.1.2.4112"), "4", "feeder"},     // stored
    });
    for (const bool snmpsim : {true, false}) {
        SCOPED_TRACE(snmpsim ? "snmpsim" : "scripted agent");
        ScriptedAgentOptions options;
        options.dataFile = data.path();
        auto agent = snmpsim ? startSnmpsim(data.path(), "cabinet") : startScriptedAgent(options);
        Json::Value app = reporting(snmpsim ? "cabinet" : "Harbor57");
        app["snmp_max_repetitions"] = 3;
        auto device = makeDevice(agent->address(), app);

        const Walked w = walkOnce(*device);

        EXPECT_EQ(w.sends, 1u);
        const std::string head = "lowvoltagecabinet: walk report for " + agent->address() +
                                 ": 3 requests, 8 variables, T ms; 3 stored, 4 refused, 72 "
                                 "missing; refused: tab1_col3 (type not taken), tab1_col5 (type "
                                 "not taken), tab1_col7 (text not a number), tab1_col8 (value out "
                                 "of range); missing: tab1_col6, tab1_col10, ";
        const std::string line = withoutTime(w.err);
        ASSERT_EQ(line.substr(0, head.size()), head) << line;
        const std::string tail = ", tab2_col19, tab2_col20, tab2_col21\n";
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        const std::string missing = line.substr(line.find("; missing: "));
        EXPECT_EQ(std::count(missing.begin(), missing.end(), ','), 71);
        for (const char* stored : {"tab1_col2,", "tab1_col9,", "tab2_col2,"})
            EXPECT_EQ(line.find(stored), std::string::npos) << stored;
    }
}

// An agent that serves longer OIDs under a field's OID: the decoding reads
// the four components after the root, so each of them writes the field
// again, the last one wins, and the report names the fields written more
// than once.
TEST(WalkReport, NamesFieldsWrittenMoreThanOnce) {
    const SnmprecFile data({
        {parseOid(kRoot + ".1.1.2.4112"), "4", "231.4"},
        {parseOid(kRoot + ".1.1.30.4112"), "4", "1.5"},
        {parseOid(kRoot + ".1.1.30.4112.0"), "4", "2.5"},
        {parseOid(kRoot + ".1.1.31.4112"), "4", "3"},
        {parseOid(kRoot + ".1.1.31.4112.0"), "4", "4"},
        {parseOid(kRoot + ".1.1.31.4112.1.7"), "4", "5"},
        {parseOid(kRoot + ".1.1.32.4112"), "4", "6"},
        {parseOid(kRoot + ".1.1.32.4112.9"), "4", "x"},  // refused: the field keeps 6
    });
    ScriptedAgentOptions options;
    options.dataFile = data.path();
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), reporting());

    const Walked w = walkOnce(*device);

    ASSERT_EQ(w.sends, 1u);
    const std::string line = withoutTime(w.err);
    EXPECT_NE(line.find(": 9 requests, 8 variables, T ms; 4 stored, 0 refused, 75 missing; "),
              std::string::npos)
        << line;
    const std::string tail = "; written twice: tab1_col30; written 3 times: tab1_col31\n";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const lowvoltagecabinet_Data_t record = recordOf(*device);
    // Copies: the record is packed.
    const float col30 = record.tab1_col30, col31 = record.tab1_col31, col32 = record.tab1_col32;
    EXPECT_EQ(col30, 2.5f);
    EXPECT_EQ(col31, 5.0f);
    EXPECT_EQ(col32, 6.0f);
}

// A session that does not open: net-snmp's line, then the report.
TEST(WalkReport, ASessionThatDoesNotOpen) {
    auto device = makeDevice("127.0.0.1:99999999", reporting());
    const Walked w = walkOnce(*device);
    const std::string report =
        "\nlowvoltagecabinet: walk report for 127.0.0.1:99999999: 0 requests, "
        "0 variables, T ms; failed: the session did not open; 0 decoded (none kept), "
        "0 refused, 79 missing\n";
    const std::string got = withoutTime(w.err);
    EXPECT_EQ(got.rfind("snmpbulkwalk: Unknown host (127.0.0.1:99999999)", 0), 0u) << got;
    EXPECT_NE(got.find(report), std::string::npos) << got;
}

struct FailedCase {
    const char* fault;
    int after;
    const char* lines;  // %s: the address; T: the milliseconds
};

// A failed walk's line follows the walk's usual line and names the request
// that failed and what the library said; it names the missing fields only
// when the walk decoded some.
const FailedCase kFailed[] = {
    {"silent", 2,
     "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"
     "lowvoltagecabinet: walk report for %s: 3 requests, 2 variables, T ms; failed at request 3: "
     "status=2 (Timeout); 1 decoded (none kept), 0 refused, 78 missing; missing: "},
    {"error-status:2", 1,
     "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=2)\n"
     "lowvoltagecabinet: walk report for %s: 2 requests, 1 variable, T ms; failed at request 2: "
     "errstat=2 (noSuchName) There is no such variable name in this MIB.; 0 decoded (none kept), "
     "0 refused, 79 missing\n"},
    {"empty", 0,
     "lowvoltagecabinet: SNMP walk failed for %s (status=0, errstat=0)\n"
     "lowvoltagecabinet: walk report for %s: 1 request, 0 variables, T ms; failed at request 1: "
     "an answer without variables (status=0, errstat=0); 0 decoded (none kept), 0 refused, "
     "79 missing\n"},
    {"no-advance", 3,
     "lowvoltagecabinet: SNMP OID did not advance\n"
     "lowvoltagecabinet: walk report for %s: 4 requests, 3 variables, T ms; failed at request 4: "
     "OID did not advance; 1 decoded (none kept), 0 refused, 78 missing; missing: "},
    {"long-name", 0,
     "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"
     "lowvoltagecabinet: walk report for %s: 1 request, 0 variables, T ms; failed at request 1: "
     "status=2 (Timeout), answers dropped by net-snmp meanwhile: 1 parse error; 0 decoded "
     "(none kept), 0 refused, 79 missing\n"},
    // Counted at the walk's socket: net-snmp's own counters leave out a datagram
    // that is not BER.
    {"garbage", 0,
     "lowvoltagecabinet: SNMP walk failed for %s (status=2, errstat=-1)\n"
     "lowvoltagecabinet: walk report for %s: 1 request, 0 variables, T ms; failed at request 1: "
     "status=2 (Timeout), answers dropped by net-snmp meanwhile: 1 parse error; 0 decoded "
     "(none kept), 0 refused, 79 missing\n"},
};

TEST(WalkReport, FailedWalksSayWhichRequestAndWhy) {
    for (const FailedCase& c : kFailed) {
        SCOPED_TRACE(std::string(c.fault) + " after " + std::to_string(c.after));
        auto agent = startFaultyAgent(c.fault, c.after);
        auto device = makeDevice(agent->address(), reporting());

        const Walked w = walkOnce(*device);

        std::string want = c.lines;
        for (std::size_t at; (at = want.find("%s")) != std::string::npos;)
            want.replace(at, 2, agent->address());
        const std::string got = withoutTime(w.err);
        EXPECT_EQ(got.substr(0, want.size()), want);
        EXPECT_EQ(w.sends, 0u);
    }
}

// A value the library cannot parse (a bare application-8 float) makes it
// drop the whole answer: the report tells that from a silent agent.
TEST(WalkReport, ADroppedAnswerIsNotLeftToLookLikeATimeOut) {
    const SnmprecFile data({{parseOid(kRoot + ".1.1.2.4112"), "72x", "3f800000"}});
    ScriptedAgentOptions options;
    options.dataFile = data.path();
    auto agent = startScriptedAgent(options);
    auto device = makeDevice(agent->address(), reporting());

    const Walked w = walkOnce(*device);

    EXPECT_NE(w.err.find("; failed at request 1: status=2 (Timeout), answers dropped by net-snmp "
                         "meanwhile: 1 parse error; 0 decoded (none kept)"),
              std::string::npos)
        << w.err;
}

// Off (absent, 0 or false), nothing is added; the community never shows.
TEST(WalkReport, OffLeavesStandardErrorAsItWas) {
    ScriptedAgentOptions options;
    options.community = "s3cr3t-c0mm";
    options.fault = "silent";
    options.after = 2;
    auto agent = startScriptedAgent(options);
    const std::string failed =
        "lowvoltagecabinet: SNMP walk failed for " + agent->address() + " (status=2, errstat=-1)\n";
    for (const Json::Value& setting : {Json::Value(), Json::Value(0), Json::Value(false)}) {
        SCOPED_TRACE(setting.toStyledString());
        Json::Value app = reporting("s3cr3t-c0mm");
        if (setting.isNull()) {
            app.removeMember("walk_report");
        } else {
            app["walk_report"] = setting;
        }
        auto device = makeDevice(agent->address(), app);
        EXPECT_EQ(walkOnce(*device).err, failed);
    }
    auto device = makeDevice(agent->address(), reporting("s3cr3t-c0mm"));
    const Walked on = walkOnce(*device);
    EXPECT_EQ(on.err.rfind(failed, 0), 0u);
    EXPECT_EQ(on.err.find("s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace lvc_test
