// A device on its own thread that backs off sleeps through the stoppable
// wait: nothing goes out meanwhile, and destroying the device ends it at once.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Devices.h"
#include "SilentPort.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

using Clock = std::chrono::steady_clock;

// The bound asked for, with margin left to the sanitizers.
constexpr auto kPrompt = std::chrono::milliseconds(500);

bool waitForText(const StderrCapture& err, const std::string& text, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (err.text().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Three walks 5 s apart, then a wait of 10 s after the third: past the 5 s
// pause that a device without the backoff would walk after, no request goes
// out, and the stop comes in the middle of the wait.
TEST(UnreachableBackoffThread, AStopWhileBackingOffIsPrompt) {
    SilentPort cabinet;
    StderrCapture err;
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 10;
    app["snmp_retries"] = 0;
    app["snmp_unreachable_backoff_seconds"] = 60;
    auto device = makeThreadedDevice(cabinet.address(), app);
    ASSERT_TRUE(waitForText(err,
                            "lowvoltagecabinet: " + cabinet.address() +
                                " has not answered 3 walks; walking it at most every 60 seconds\n",
                            std::chrono::seconds(20)))
        << err.text();
    EXPECT_EQ(cabinet.drain(), 3);

    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_EQ(cabinet.drain(), 0) << "walked after the pause";

    const auto start = Clock::now();
    device.reset();
    EXPECT_LT(Clock::now() - start, kPrompt);
}

}  // namespace
}  // namespace lvc_test
