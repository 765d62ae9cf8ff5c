// A stop during a walk to an agent that never answers: smdhost ends within
// half a second, in both thread modes, instead of waiting for the walk's
// time-outs (10 s and one retry by default). smdhost tells the device to stop,
// which ends the walk, and destroys it once its polling thread has left it.
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "SmdhostRun.h"

namespace {

TEST(PromptStopTest, SigtermDuringAWalkToASilentAgentEndsWithinHalfASecond) {
    for (const char* useThread : {"0", "1"}) {
        SCOPED_TRACE(std::string("use_thread ") + useThread);
        lvc_test::ScriptedAgentOptions options;
        options.fault = "silent";
        const std::unique_ptr<lvc_test::AgentProcess> agent = lvc_test::startScriptedAgent(options);
        ASSERT_NE(agent, nullptr);

        SmdhostRun host;
        host.writeFile("config.json",
                       std::string("{\"appSetting\":{\"use_thread\":") + useThread + "}}");
        host.start({"--address", agent->address(), "--config", "config.json", "--events", "events",
                    LVC_PLUGIN_PATH});
        // The walk is under way once its first request has come.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (agent->walkRequests().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(agent->walkRequests().empty()) << host.readFile("stderr");

        const auto sent = std::chrono::steady_clock::now();
        host.signal(SIGTERM);
        const SmdhostResult r = host.finish(std::chrono::seconds(30));
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_LT(took, std::chrono::milliseconds(500))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_EQ(r.err.find("smdhost:"), std::string::npos) << r.err;
        EXPECT_EQ(host.readFile("events"), "") << "an abandoned walk publishes nothing";
    }
}

}  // namespace
