// "snmp_unreachable_backoff_seconds" on polled devices, against the scripted
// agent and a silent port: which walks count as unanswered, what a refresh
// costs while the device backs off, and what ends the backoff.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "SilentPort.h"
#include "StderrCapture.h"
#include "V3Agents.h"

namespace lvc_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 100;

Json::Value backoffSession(long seconds) {
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = kTimeoutMs;
    app["snmp_retries"] = 0;
    app["walk_report"] = 1;
    app["snmp_unreachable_backoff_seconds"] = static_cast<Json::Int64>(seconds);
    return app;
}

std::string beginsLine(const std::string& address, long seconds) {
    return "lowvoltagecabinet: " + address +
           " has not answered 3 walks; walking it at most every " + std::to_string(seconds) +
           " seconds\n";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Where a device walks, and how many requests reached it so far.
struct Target {
    std::unique_ptr<AgentProcess> agent;
    std::unique_ptr<SilentPort> port;
    std::size_t drained = 0;

    std::string address() const { return agent ? agent->address() : port->address(); }
    std::size_t requests() {
        if (agent) return agent->walkRequests().size();
        drained += static_cast<std::size_t>(port->drain());
        return drained;
    }
};

Target silentPort() {
    Target t;
    t.port = std::make_unique<SilentPort>();
    return t;
}

Target scriptedAgent(const char* fault, int after) {
    Target t;
    t.agent = startFaultyAgent(fault, after);
    return t;
}

struct Refresh {
    Clock::duration took;
    std::size_t requests;  // that reached the target
    std::size_t hostCalls;
    std::string err;
};

Refresh refresh(lowvoltagecabinet& device, Target& target) {
    const std::size_t before = target.requests();
    HostCallLog calls;
    StderrCapture err;
    const auto start = Clock::now();
    device.RefreshStatus();
    const auto took = Clock::now() - start;
    return {took, target.requests() - before, calls.calls().size(), err.text()};
}

struct NoAnswerCase {
    const char* name;
    // The scripted agent's fault, from request `after` on; null: SNMPv3 to a silent port.
    const char* fault;
    int after;
    bool backsOff;  // after three walks
};

// Only a walk that got no answer at all counts. The agent counts requests
// over all walks, so "silent" after 3 answers the first walk's first three
// requests and none of the later walks'.
const NoAnswerCase kNoAnswerCases[] = {
    {"silent", "silent", 0, true},
    {"an error status", "error-status:2", 0, false},
    {"an answer without variables", "empty", 0, false},
    {"answers, then silent within the first walk", "silent", 3, false},
    {"SNMPv3 engine id discovery times out", nullptr, 0, true},
};

// While it backs off, a refresh returns without waiting for a time-out and
// sends nothing, writes nothing and calls the host for nothing.
TEST(UnreachableBackoff, WhatCountsAsNoAnswerAndWhatARefreshCostsMeanwhile) {
    for (const NoAnswerCase& c : kNoAnswerCases) {
        SCOPED_TRACE(c.name);
        Target target = c.fault != nullptr ? scriptedAgent(c.fault, c.after) : silentPort();
        Json::Value app = backoffSession(60);
        if (c.fault == nullptr) {
            const Json::Value v3 = v3AppSetting(kV3Users[2]);  // "sha": offered by every net-snmp
            for (const std::string& key : v3.getMemberNames()) app[key] = v3[key];
        }
        auto device = makeDevice(target.address(), app);
        std::string err;
        for (int i = 0; i < 3; ++i) {
            const Refresh walked = refresh(*device, target);
            EXPECT_EQ(walked.requests, i == 0 ? static_cast<std::size_t>(c.after) + 1 : 1u);
            err += walked.err;
        }
        EXPECT_EQ(occurrences(err, beginsLine(target.address(), 60)), c.backsOff ? 1u : 0u) << err;

        const Refresh next = refresh(*device, target);
        if (c.backsOff) {
            EXPECT_LT(next.took, std::chrono::milliseconds(kTimeoutMs / 2));
            EXPECT_EQ(next.requests, 0u);
            EXPECT_EQ(next.hostCalls, 0u);
            EXPECT_EQ(next.err, "");
        } else {
            EXPECT_EQ(next.requests, 1u);
            EXPECT_NE(next.err.find("lowvoltagecabinet: SNMP walk failed"), std::string::npos);
        }
    }
}

// Refreshes until one walks, within `limit`; the refreshes that walked none are dropped.
Refresh refreshUntilAWalk(lowvoltagecabinet& device, Target& target, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    Refresh r{};
    while (Clock::now() < end) {
        r = refresh(device, target);
        if (r.requests != 0 || !r.err.empty()) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return r;
}

bool sameReadings(const lowvoltagecabinet_Data_t& a, const lowvoltagecabinet_Data_t& b) {
    return std::memcmp(&a, &b, lvc::kCabinetRoundTimeOffset) == 0;
}

// The first answer ends the backoff, and the walk that got it makes the round
// and the record a device that never backed off makes.
TEST(UnreachableBackoff, TheFirstAnswerEndsIt) {
    Target silent = silentPort();
    Target live = scriptedAgent("none", 0);
    auto device = makeDevice(silent.address(), backoffSession(2));
    for (int i = 0; i < 3; ++i) refresh(*device, silent);
    ASSERT_EQ(refresh(*device, silent).requests, 0u) << "not backing off";

    device->deviceAddress = live.address();
    const Refresh answered = refreshUntilAWalk(*device, live, std::chrono::seconds(3));
    EXPECT_NE(answered.err.find("; backing off, after a wait of "), std::string::npos)
        << answered.err;
    EXPECT_NE(answered.err.find("lowvoltagecabinet: " + live.address() +
                                " answers again after 3 walks without an answer\n"),
              std::string::npos)
        << answered.err;

    auto control = makeDevice(live.address(), backoffSession(0));
    HostCallLog controlCalls;
    {
        StderrCapture report;
        control->RefreshStatus();
    }
    EXPECT_EQ(answered.hostCalls, controlCalls.calls().size());
    EXPECT_TRUE(sameReadings(recordOf(*device), recordOf(*control)));

    // Walking again at every refresh, and saying nothing more of it.
    const Refresh after = refresh(*device, live);
    EXPECT_GT(after.requests, 0u);
    EXPECT_EQ(after.err.find("backing off"), std::string::npos) << after.err;
    EXPECT_EQ(after.err.find("answers again"), std::string::npos) << after.err;
}

// A settings step while backing off: the next refresh walks, and it takes
// three unanswered walks again to back off.
TEST(UnreachableBackoff, InitSettingStartsAfresh) {
    Target silent = silentPort();
    auto device = makeDevice(silent.address(), backoffSession(60));
    for (int i = 0; i < 3; ++i) refresh(*device, silent);
    ASSERT_EQ(refresh(*device, silent).requests, 0u) << "not backing off";

    Json::Value config(Json::objectValue);
    config["appSetting"] = backoffSession(60);
    device->InitSetting(config);
    std::string err;
    for (int i = 0; i < 3; ++i) {
        const Refresh walked = refresh(*device, silent);
        EXPECT_EQ(walked.requests, 1u) << "walk " << i;
        EXPECT_EQ(walked.err.find("backing off"), std::string::npos) << walked.err;
        err += walked.err;
    }
    EXPECT_EQ(occurrences(err, beginsLine(silent.address(), 60)), 1u) << err;
    EXPECT_EQ(refresh(*device, silent).requests, 0u);
}

}  // namespace
}  // namespace lvc_test
