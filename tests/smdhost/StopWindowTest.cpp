// A stop that comes while smdhost's polling thread is on its way into the
// device: it has looked at its stop flag and not yet entered RefreshStatus.
// smdhost tells the device to stop, waits for the thread to leave it and
// only then destroys it, so the call that was on its way finds a whole
// device that no longer walks. LVC_SMDHOST_POLL_ENTRY_DELAY_MS holds every
// poll in that window for a while, so that the signal lands in it; under
// AddressSanitizer a device destroyed under the call would be a
// heap-use-after-free.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "ScopedEnv.h"
#include "SmdhostRun.h"

namespace {

constexpr int kEntryDelayMs = 400;

TEST(StopWindowTest, AStopWhileAPollIsOnItsWayInWaitsForItAndEndsPromptly) {
    lvc_test::ScriptedAgentOptions options;
    options.fault = "silent";
    const std::unique_ptr<lvc_test::AgentProcess> agent = lvc_test::startScriptedAgent(options);
    ASSERT_NE(agent, nullptr);

    SmdhostRun host;
    {
        const lvc_test::ScopedEnv delay("LVC_SMDHOST_POLL_ENTRY_DELAY_MS",
                                        std::to_string(kEntryDelayMs));
        host.writeFile("config.json", R"({"appSetting":{"b_mode":1}})");
        host.start({"--address", agent->address(), "--config", "config.json", "--events", "events",
                    LVC_PLUGIN_PATH});
    }
    // The settings step's last line in mode 1 comes just before the polling
    // starts; a quarter of the window later the first poll is in it (under
    // an emulator too), and the signal comes before it gets in.
    const std::string lastLine = "parse ini/yaml filename:";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.readFile("stdout").find(lastLine) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(host.readFile("stdout").find(lastLine), std::string::npos) << host.readFile("stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(kEntryDelayMs / 4));

    const auto sent = std::chrono::steady_clock::now();
    host.signal(SIGTERM);
    const SmdhostResult r = host.finish(std::chrono::seconds(30));
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no sanitizer report, no line";
    // The call in the window still goes in, and returns at once: the device
    // no longer walks. 0.5 s after the window, with room for the sanitizer builds.
    EXPECT_LT(took, std::chrono::milliseconds(kEntryDelayMs) + std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(agent->walkRequests().empty())
        << "the signal came after the first poll had got in, or the stopped device walked";
    EXPECT_EQ(host.readFile("events"), "");
}

}  // namespace
