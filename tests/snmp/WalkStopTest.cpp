// Destroying a device ends its walk at once, whatever the agent does: on the
// device's own thread, and in a polled walk that another thread runs.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

using Clock = std::chrono::steady_clock;

// The bound asked for, with margin left to the sanitizers.
constexpr auto kPrompt = std::chrono::milliseconds(500);

// Waits until the agent has logged `n` walk requests; false when it does not come.
bool waitForRequests(const AgentProcess& agent, std::size_t n) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (agent.walkRequests().size() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Clock::duration timeToDestroy(std::unique_ptr<lowvoltagecabinet>& device) {
    const auto start = Clock::now();
    device.reset();
    return Clock::now() - start;
}

struct StopCase {
    const char* fault;
    int after;
    // The session's time-out; the agent's answers to "slow" come just inside it.
    int timeoutMs;
    int retries;
};

// Silent with the default time-out and retry (20 s a request), answering
// just inside the time-out, and endless.
const StopCase kAgents[] = {
    {"silent", 3, 10000, 1},
    {"slow:900", 2, 1000, 1},
    {"endless", 2, 1000, 1},
};

Json::Value sessionFor(const StopCase& c) {
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = c.timeoutMs;
    app["snmp_retries"] = c.retries;
    app["snmp_max_walk_variables"] = 1000000;
    return app;
}

// An abandoned walk commits nothing, runs no round and prints nothing.
TEST(WalkStop, DestroyingAThreadedDeviceMidWalkIsPrompt) {
    for (const StopCase& c : kAgents) {
        SCOPED_TRACE(c.fault);
        auto agent = startFaultyAgent(c.fault, c.after);
        HostCallLog calls;
        StderrCapture err;
        auto device = makeThreadedDevice(agent->address(), sessionFor(c));
        ASSERT_TRUE(waitForRequests(*agent, static_cast<std::size_t>(c.after) + 1));

        EXPECT_LT(timeToDestroy(device), kPrompt);
        EXPECT_EQ(calls.count("SendSP"), 0u);
        EXPECT_EQ(err.text(), "");
    }
}

// The host may delete a polled device while another of its threads is
// inside RefreshStatus: the walk ends and the call returns, both at once.
// That the call no longer touches the device once the destructor is done is
// what the sanitizer builds check here (a use after free, a race).
TEST(WalkStop, DestroyingAPolledDeviceDuringItsRefreshIsPrompt) {
    for (const StopCase& c : kAgents) {
        SCOPED_TRACE(c.fault);
        auto agent = startFaultyAgent(c.fault, c.after);
        HostCallLog calls;
        StderrCapture err;
        auto device = makeDevice(agent->address(), sessionFor(c));
        lowvoltagecabinet* raw = device.get();
        std::atomic<bool> returned{false};
        std::thread host([raw, &returned] {
            raw->RefreshStatus();
            returned = true;
        });
        ASSERT_TRUE(waitForRequests(*agent, static_cast<std::size_t>(c.after) + 1));
        EXPECT_FALSE(returned.load()) << "the walk ended before the stop";

        const auto start = Clock::now();
        device.reset();
        const auto destroyed = Clock::now() - start;
        host.join();
        const auto refreshEnded = Clock::now() - start;
        EXPECT_LT(destroyed, kPrompt);
        EXPECT_LT(refreshEnded, kPrompt);
        EXPECT_EQ(calls.count("SendSP"), 0u);
        EXPECT_EQ(err.text(), "");
    }
}

// On its thread, an endless walk ends with the stopped-after line, commits
// nothing, and the thread walks again after its pause.
TEST(WalkStop, AnEndlessWalkOnTheThreadEndsAndTheThreadGoesOn) {
    ScriptedAgentOptions options;
    options.fault = "endless";
    options.after = 2;
    auto agent = startScriptedAgent(options);
    HostCallLog calls;
    StderrCapture err;
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 1000;
    app["snmp_max_walk_variables"] = 30;
    auto device = makeThreadedDevice(agent->address(), app);
    const std::string line =
        "lowvoltagecabinet: SNMP walk of " + agent->address() + " stopped after 31 variables\n";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (err.text().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(err.text(), line);

    // Destroyed in the pause that follows.
    EXPECT_LT(timeToDestroy(device), kPrompt);
    EXPECT_EQ(calls.count("SendSP"), 0u);
    EXPECT_EQ(agent->walkRequests().size(), 31u);  // 2 normal, then endless: 31 variables
}

// With the report on, the abandoned walk's line says so.
TEST(WalkStop, TheReportTellsAnAbandonedWalk) {
    ScriptedAgentOptions options;
    options.fault = "silent";
    options.after = 1;
    auto agent = startScriptedAgent(options);
    StderrCapture err;
    Json::Value app(Json::objectValue);
    app["walk_report"] = 1;
    auto device = makeThreadedDevice(agent->address(), app);
    ASSERT_TRUE(waitForRequests(*agent, 2));

    EXPECT_LT(timeToDestroy(device), kPrompt);
    const std::string text = err.text();
    const std::string head =
        "lowvoltagecabinet: walk report for " + agent->address() + ": 2 requests, 1 variable, ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(" ms; failed at request 2: abandoned: the device is being stopped; 0 "
                        "decoded (none kept), 0 refused, 79 missing\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace lvc_test
