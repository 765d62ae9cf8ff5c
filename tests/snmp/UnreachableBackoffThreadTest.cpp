// A device on its own thread that backs off sleeps through the stoppable
// wait: nothing goes out meanwhile, and destroying the device ends it at once.
// The backoff's lines go out after its mutex is released.
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Devices.h"
#include "SilentPort.h"
#include "StderrCapture.h"
#include "UnreachableBackoff.h"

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

// A host's log that, as each line reaches it, has another thread ask the
// backoff how long its wait lasts: whether that thread got its answer
// while the line was being written.
class AskingLog : public std::streambuf {
public:
    explicit AskingLog(const lvc::UnreachableBackoff& backoff) : backoff_(backoff) {}
    // The askers still waiting end once the line's writer lets the mutex go.
    void join() {
        for (std::thread& t : asking_) t.join();
        asking_.clear();
    }
    int lines = 0;
    int answeredDuringLine = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        ++lines;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        asking_.emplace_back([this, answered] {
            backoff_.waitLeft(Clock::now());
            *answered = true;
        });
        const auto until = Clock::now() + std::chrono::seconds(1);
        while (!*answered && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (*answered) ++answeredDuringLine;
        return n;
    }
    int overflow(int c) override { return c; }

private:
    const lvc::UnreachableBackoff& backoff_;
    std::vector<std::thread> asking_;
};

TEST(UnreachableBackoffThread, ItsLinesLeaveTheMutexFirst) {
    lvc::UnreachableBackoff backoff;
    backoff.restart(std::chrono::seconds(60));
    AskingLog log(backoff);
    std::streambuf* was = std::cerr.rdbuf(&log);
    const auto from = Clock::now();
    for (int walk = 0; walk < 3; ++walk)
        backoff.walked(backoff.begin(), "127.0.0.1:1", true, from + std::chrono::seconds(walk),
                       std::nullopt);
    backoff.walked(backoff.begin(), "127.0.0.1:1", false, from + std::chrono::seconds(3),
                   std::nullopt);
    std::cerr.rdbuf(was);
    log.join();
    EXPECT_EQ(log.lines, 2) << "the backoff's two lines";
    EXPECT_EQ(log.answeredDuringLine, log.lines);
}

}  // namespace
}  // namespace lvc_test
