// SIGINT and SIGTERM end a run that has no rounds count: the device is
// destroyed, its sampling thread with it, and smdhost exits 0.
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

}  // namespace
