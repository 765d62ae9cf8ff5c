// smdhost with its standard error a blocking pipe of one page that nobody
// reads, as a log reader that has stopped leaves it: three devices, a silent
// polled one whose walk report fills the pipe, a live polled one behind it
// and a threaded one. Every line then waits at most its bound and is
// dropped, so the live device goes on publishing and `--deadline` and
// SIGTERM end the run on time.
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Agents.h"
#include "SilentPort.h"
#include "SmdhostRun.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeadlineSeconds = 4;
// Room for the last poll's walk and the stop; far below a run that hangs.
constexpr auto kEndSlack = std::chrono::seconds(3);

enum class End { Deadline, Sigterm };

int liveRecords(const SmdhostRun& host) {
    const std::string events = host.readFile("events");
    const std::string call = "\"call\":\"SendSP\",\"dataId\":2,";
    int n = 0;
    for (std::size_t at = events.find(call); at != std::string::npos;
         at = events.find(call, at + 1))
        ++n;
    return n;
}

TEST(UnreadStderrTest, TheRunEndsOnTimeAndTheLiveDeviceGoesOn) {
    for (const End end : {End::Deadline, End::Sigterm}) {
        SCOPED_TRACE(end == End::Deadline ? "--deadline" : "SIGTERM");
        lvc_test::SilentPort silent;
        const std::unique_ptr<lvc_test::AgentProcess> agent = lvc_test::startScriptedAgent();
        ASSERT_NE(agent, nullptr);
        SmdhostRun host;
        const std::string community = R"("snmp_community":"Harbor57")";
        host.writeFile(
            "devices.json",
            R"([{"address":")" + silent.address() + R"(","dataId":1,"config":{"appSetting":{)" +
                community +
                R"(,"use_thread":0,"walk_report":1,"snmp_timeout_ms":200,"snmp_retries":0,
                "snmp_unreachable_backoff_seconds":0}}},
              {"address":")" +
                agent->address() + R"(","dataId":2,"config":{"appSetting":{)" + community +
                R"(,"use_thread":0}}},
              {"address":")" +
                agent->address() + R"(","dataId":3,"config":{"appSetting":{)" + community +
                R"(,"use_thread":1}}}])");
        host.errorsToAPipeNobodyReads();
        const auto started = Clock::now();
        host.start({"--devices", "devices.json", "--poll", "0.1", "--deadline",
                    std::to_string(kDeadlineSeconds), "--events", "events", LVC_PLUGIN_PATH});
        auto endBy = started + std::chrono::seconds(kDeadlineSeconds) + kEndSlack;
        if (end == End::Sigterm) {
            std::this_thread::sleep_for(std::chrono::seconds(kDeadlineSeconds / 2));
            host.signal(SIGTERM);
            endBy = Clock::now() + kEndSlack;
        }
        const SmdhostResult r = host.finish(std::chrono::seconds(30));
        const auto ended = Clock::now();
        EXPECT_LE(ended, endBy)
            << "smdhost ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(ended - endBy).count()
            << " ms late";
        EXPECT_NE(r.exitCode, -1) << "did not end by itself";
        // The silent device's lines fill the pipe within its first ten
        // walks or so; a line that blocked would stop the polling there, and
        // the run with it. Each later turn costs the silent walk and the
        // bound of its two lines.
        EXPECT_GE(liveRecords(host), 3) << "records of the live polled device";
    }
}

}  // namespace
