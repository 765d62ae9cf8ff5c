// SIGINT and SIGTERM end a run that has no rounds count: the device is
// destroyed, its sampling thread with it, and smdhost exits 0. A second one
// ends it at once, with 128 + the signal's number.
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "SmdhostRun.h"

namespace {

// True once `name` holds a line starting with `prefix`; gives up after `limit`.
bool waitForLine(const SmdhostRun& host, const std::string& name, const std::string& prefix,
                 std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        for (const std::string& line : lines(host.readFile(name)))
            if (line.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SignalTest, ASignalEndsAThreadedRunCleanly) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        SmdhostRun host;
        host.writeFile("config.json", R"({"appSetting":{"use_thread":1}})");
        // The cached record's round shows that the device is set up and running.
        host.writeFile("cache", std::string(591, '\0'));
        host.start({"--config", host.path("config.json"), "--cache", host.path("cache"), "--events",
                    host.path("events"), LVC_PLUGIN_PATH});
        ASSERT_TRUE(waitForLine(host, "events", "{\"call\":\"SaveDeviceHistory\"",
                                std::chrono::seconds(10)))
            << host.readFile("stderr");
        host.signal(sig);
        const SmdhostResult r = host.finish(std::chrono::seconds(5));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// The host's history call takes its time: the cached record's round is held
// up in it, on smdhost's main thread, where the first signal only asks for
// the end that follows the call.
TEST(SignalTest, ASecondSignalEndsTheRunAtOnce) {
    struct Case {
        int sig;
        int signals;
        int delayMs;
        int exitCode;
        bool saved;  // the round got to SaveDeviceHistory
    };
    const Case cases[] = {
        {SIGINT, 2, 20000, 130, false},
        {SIGTERM, 2, 20000, 143, false},
        {SIGTERM, 1, 1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.sig << " x" << c.signals);
        SmdhostRun host;
        host.writeFile("config.json", "{\"standinCallDelayMs\":{\"SaveDeviceHistory\":" +
                                          std::to_string(c.delayMs) + "}}");
        host.writeFile("cache", std::string(591, '\0'));
        host.start(
            {"--config", "config.json", "--cache", "cache", "--events", "events", LVC_PLUGIN_PATH});
        ASSERT_TRUE(waitForLine(host, "events", "{\"call\":\"SendSP\"", std::chrono::seconds(10)))
            << host.readFile("stderr");
        host.signal(c.sig);
        if (c.signals == 2) {
            // Apart, so that the first is taken before the second comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            host.signal(c.sig);
        }
        const auto sent = std::chrono::steady_clock::now();
        const SmdhostResult r = host.finish(std::chrono::seconds(30));
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.signals == 2) {
            EXPECT_LT(took, std::chrono::seconds(2));
        }
        EXPECT_EQ(host.readFile("events").find("SaveDeviceHistory") != std::string::npos, c.saved);
    }
}

}  // namespace
