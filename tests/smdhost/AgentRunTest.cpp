// smdhost driving a device that walks a simulated cabinet on loopback, in
// both thread modes, and what a failing round does to each.
#include <gtest/gtest.h>

#include "Agents.h"
#include "EventLines.h"
#include "SmdhostRun.h"

namespace {

// Each test gets a new fixture, so its own agent and scratch directory; runs within one test share
// both.
class AgentRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent_ = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
        // A fatal failure here keeps the test body from running, so the tests may dereference
        // agent_ without a check.
        ASSERT_NE(agent_, nullptr);
    }

    // Runs smdhost against the agent, polling every 0.2 s when unthreaded.
    SmdhostResult runAgainstAgent(const std::string& useThread, const std::string& failCall,
                                  const std::string& rounds) {
        Json::Value config(Json::objectValue);
        config["appSetting"]["snmp_community"] = "cabinet";
        config["appSetting"]["use_thread"] = useThread;
        // The fail switch sits at the top level of the configuration, not under "appSetting"; an
        // empty name leaves the key out, so no call is made to fail.
        if (!failCall.empty()) config["standinFailCall"] = failCall;
        host_.writeFile("config.json", config.toStyledString());
        // smdhost's own 30 s deadline is half the 60 s given to run, so a stuck round ends with
        // smdhost's exit code and message first.
        return host_.run({"--address", agent_->address(), "--data-id", "9", "--config",
                          host_.path("config.json"), "--rounds", rounds, "--poll", "0.2",
                          "--events", host_.path("events"), "--deadline", "30", LVC_PLUGIN_PATH},
                         std::chrono::seconds(60));
    }

    std::unique_ptr<lvc_test::AgentProcess> agent_;
    SmdhostRun host_;
};

TEST_F(AgentRunTest, WalkedRecordsArePublishedInBothModes) {
    for (const char* useThread : {"0", "1"}) {
        SCOPED_TRACE(std::string("use_thread ") + useThread);
        // Polling brings two rounds quickly; with use_thread 1 the device's own thread sets the
        // pace, so one is enough.
        const std::string rounds = std::string(useThread) == "0" ? "2" : "1";
        const SmdhostResult r = runAgainstAgent(useThread, "", rounds);
        ASSERT_EQ(r.exitCode, 0) << r.err << agent_->output();
        const std::vector<Json::Value> sent = named(eventsOf(host_.readFile("events")), "SendSP");
        // A lower bound: one round more than asked for is no failure.
        ASSERT_GE(sent.size(), std::stoul(rounds));
        for (const Json::Value& e : sent) {
            const std::string hex = e["data"].asString();
            // Id 9 is stored as a 32-bit little-endian number, bytes 09 00 00 00, hence these
            // eight hex digits.
            EXPECT_EQ(hex.substr(0, 8), "09000000") << "the record carries the device's data id";
            // The 584 bytes before the round time make 1168 hex digits, less 8 for the id. The
            // time is left out because it is set even when the walk yields nothing.
            EXPECT_NE(hex.substr(8, 584 * 2 - 8), std::string(584 * 2 - 8, '0'))
                << "the walk decoded readings";
        }
    }
}

TEST_F(AgentRunTest, ARoundFailingOnSmdhostsThreadEndsTheRun) {
    const SmdhostResult r = runAgainstAgent("0", "SendSP", "1");
    EXPECT_EQ(r.exitCode, 2);
    // Comparing the whole list also fails the test on an extra line.
    EXPECT_EQ(lines(r.err),
              std::vector<std::string>{"smdhost: RefreshStatus failed: stand-in fault in SendSP"});
}

TEST_F(AgentRunTest, ARoundFailingOnTheDevicesThreadIsReportedAndTheHostGoesOn) {
    // The round is published, then its history step fails on the sampling
    // thread; smdhost has its round and ends normally.
    const SmdhostResult r = runAgainstAgent("1", "SaveDeviceHistory", "1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.err),
              std::vector<std::string>{"lowvoltagecabinet: round for " + agent_->address() +
                                       " failed: stand-in fault in SaveDeviceHistory"});
    EXPECT_EQ(named(eventsOf(host_.readFile("events")), "SendSP").size(), 1u);
}

}  // namespace
