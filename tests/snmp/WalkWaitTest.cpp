// The wait for an answer in a process that is not ours: the host may run
// net-snmp alarms of its own and hold thousands of descriptors.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include "Agents.h"
#include "Devices.h"
#include "ExpectedRecord.h"
#include "Snmprec.h"
#include "StderrCapture.h"

namespace lvc_test {
namespace {

std::chrono::microseconds processCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto of = [](const timeval& tv) {
        return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// A host that runs net-snmp's alarms from its own loop instead of SIGALRM,
// with one alarm that is due all along (nobody runs it here).
class DueHostAlarm {
public:
    DueHostAlarm() {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
        timeval every{0, 1000};
        id_ = snmp_alarm_register_hr(
            every, SA_REPEAT, [](unsigned int, void*) {}, nullptr);
    }
    DueHostAlarm(const DueHostAlarm&) = delete;
    DueHostAlarm& operator=(const DueHostAlarm&) = delete;
    ~DueHostAlarm() {
        snmp_alarm_unregister(id_);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 0);
    }
    bool registered() const { return id_ != 0; }

private:
    unsigned int id_ = 0;
};

// As net-snmp's own synchronous request does, the wait leaves the host's
// alarms to the host: a silent agent costs a wait, not a spin.
TEST(WalkWait, DueHostAlarmsDoNotMakeTheWaitSpin) {
    auto agent = startFaultyAgent("silent", 0);
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 2000;
    app["snmp_retries"] = 0;
    auto device = makeDevice(agent->address(), app);
    DueHostAlarm alarm;
    ASSERT_TRUE(alarm.registered());

    StderrCapture err;
    const auto cpuBefore = processCpu();
    const auto started = std::chrono::steady_clock::now();
    device->do_sample();
    const auto took = std::chrono::steady_clock::now() - started;
    const auto cpu = processCpu() - cpuBefore;

    EXPECT_EQ(err.text(), "lowvoltagecabinet: SNMP walk failed for " + agent->address() +
                              " (status=2, errstat=-1)\n");
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the request waited out its time-out";
    // A fault check, loose on purpose: a spinning wait burns the whole 2 s.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count(), 500)
        << "ms of CPU over the wait";
}

// Several thousand descriptors of the host's, opened before the walk, so that
// the session's socket lies far above what an fd_set holds.
class HostDescriptors {
public:
    explicit HostDescriptors(int wanted) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit raised = saved_;
        const rlim_t need = static_cast<rlim_t>(wanted) + 256;
        if (raised.rlim_cur < need) raised.rlim_cur = std::min(need, saved_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &raised);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (int i = 0; null >= 0 && i < wanted; ++i) {
            const int fd = fcntl(null, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) break;
            fds_.push_back(fd);
        }
        if (null >= 0) close(null);
    }
    HostDescriptors(const HostDescriptors&) = delete;
    HostDescriptors& operator=(const HostDescriptors&) = delete;
    ~HostDescriptors() {
        for (int fd : fds_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    std::size_t count() const { return fds_.size(); }
    int highest() const { return fds_.empty() ? -1 : fds_.back(); }

private:
    rlimit saved_{};
    std::vector<int> fds_;
};

TEST(WalkWait, AProcessWithThousandsOfDescriptorsWalksAsAnyOther) {
    auto agent = startScriptedAgent();
    Json::Value app(Json::objectValue);
    app["snmp_timeout_ms"] = 1000;
    app["snmp_retries"] = 0;
    auto device = makeDevice(agent->address(), app);
    HostDescriptors held(6000);
    if (held.count() < 3000) GTEST_SKIP() << "only " << held.count() << " descriptors to be had";
    ASSERT_GT(held.highest(), FD_SETSIZE);

    HostCallLog calls;
    StderrCapture err;
    device->do_sample();

    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(calls.count("SendSP", device.get()), 1u);
    const lowvoltagecabinet_Data_t want =
        expectedRecord(readSnmprec(cabinetDataFile()), lowvoltagecabinet_Data_t{}, kTestDataId);
    const lowvoltagecabinet_Data_t got = recordOf(*device);
    EXPECT_EQ(std::memcmp(&got, &want, lvc::kCabinetRoundTimeOffset), 0);
}

}  // namespace
}  // namespace lvc_test
