// Rounds completed by a device's own sampling thread, against a real agent,
// while the host loads cached records into the same device.
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Agents.h"
#include "Devices.h"
#include "SilentPort.h"
#include "StderrCapture.h"

namespace {

using namespace std::chrono_literals;

// A walk, the pause after it and the next walk, with room to spare.
constexpr auto kTwoWalks = 20s;

// Built the way the host builds one, with the given maps and values in place
// before InitSetting starts the thread, so no test write races the rounds.
struct CabinetSetup {
    std::string address;
    int mode = 1;
    std::map<std::string, std::pair<std::string, std::string>> signals;
    Json::Value values;
    Json::Value thresholdSetting;
};

std::unique_ptr<lowvoltagecabinet> startThreadedCabinet(const CabinetSetup& s) {
    auto device = std::make_unique<lowvoltagecabinet>();
    device->dataId = lvc_test::kTestDataId;
    device->deviceAddress = s.address;
    device->aiSignalMap_ = s.signals;
    device->jsonData_ = s.values;
    Json::Value config(Json::objectValue);
    config["appSetting"]["use_thread"] = 1;
    config["appSetting"]["snmp_community"] = "cabinet";
    config["appSetting"]["b_mode"] = s.mode;
    if (!s.thresholdSetting.isNull()) config["thresholdSetting"] = s.thresholdSetting;
    device->InitSetting(config);
    return device;
}

std::string whatJsonSaysOfAStringAsFloat() {
    try {
        Json::Value("230 V").asFloat();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(SamplingThreadRounds, AFailedRoundIsReportedAndSamplingGoesOn) {
    auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    lvc_test::HostCallLog log;
    lvc_test::StderrCapture err;
    ::testing::internal::CaptureStdout();

    CabinetSetup setup;
    setup.address = agent->address();
    setup.signals = {{"ai.a", {"123456789", "Phase A"}}, {"ai.b", {"223456789", "Phase B"}}};
    setup.values["ai.a"] = 230.0;
    setup.values["ai.b"] = "230 V";
    auto device = startThreadedCabinet(setup);

    // The first round gets as far as Phase A, then fails on Phase B's text.
    const bool reachedChecks = log.waitFor("CheckThreshold", 1, kTwoWalks, device.get());
    {
        // Rounds read the values under this lock; the failing one has left it.
        std::lock_guard<std::mutex> lock(device->mutex_);
        device->jsonData_["ai.b"] = 231.0;
    }
    const bool savedLater = log.waitFor("SaveDeviceHistory", 1, kTwoWalks, device.get());
    device.reset();
    ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(reachedChecks) << err.text() << agent->output();
    EXPECT_TRUE(savedLater) << "the thread walked again after the failed round\n" << err.text();
    const std::string line = "lowvoltagecabinet: round for " + agent->address() +
                             " failed: " + whatJsonSaysOfAStringAsFloat() + "\n";
    EXPECT_NE(err.text().find(line), std::string::npos) << err.text();
    // The failed round stopped before the batch check; the next one ran whole.
    EXPECT_EQ(log.count("SaveDeviceHistory"), log.count("DoBatchCheckThreshold"));
    EXPECT_EQ(log.count("SendSP"), log.count("SaveDeviceHistory") + 1);
}

// What one round looks like to the host in mode 5 with one raised limit.
const std::vector<std::string> kRound{"SendSP", "Reset", "CheckThresholdBool",
                                      "DoBatchCheckThreshold", "SaveDeviceHistory"};

TEST(SamplingThreadRounds, CacheLoadsWhileTheThreadSamplesNeverInterleave) {
    auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    lvc_test::HostCallLog log;
    ::testing::internal::CaptureStdout();

    CabinetSetup setup;
    setup.address = agent->address();
    setup.mode = 5;
    setup.values["Ua"] = 250.0;
    setup.thresholdSetting["ua"]["ID"] = "77";
    setup.thresholdSetting["ua"]["SignalName"] = "Ua";
    setup.thresholdSetting["ua"]["UpValue"] = "240";
    setup.thresholdSetting["ua"]["UpReconverValue"] = "235";
    setup.thresholdSetting["ua"]["UpAlarmLevel"] = "2";
    auto device = startThreadedCabinet(setup);

    // The host loads cached records, one round after another, until the
    // thread has finished two walks of its own in between. Loads are taken
    // until the first walk commits, and refused from then on.
    unsigned char cached[sizeof(lowvoltagecabinet_Data_t)];
    std::memset(cached, 0xA5, sizeof(cached));
    const std::string walkedId = "67120000";  // data id 4711, little-endian
    const auto walkRounds = [&] {
        std::size_t n = 0;
        for (const auto& c : log.calls()) {
            if (c.call.call == "SendSP" && c.call.args["data"].asString().rfind(walkedId, 0) == 0)
                ++n;
        }
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + kTwoWalks;
    int loads = 0;
    int refused = 0;
    {
        const lvc_test::StderrCapture refusals;
        while (walkRounds() < 2 && std::chrono::steady_clock::now() < deadline) {
            const int taken = device->LoadFromCache(cached, static_cast<int>(sizeof(cached)));
            if (taken == 1) {
                ASSERT_EQ(refused, 0) << "a cached record was taken after the first walk's";
                ++loads;
            } else {
                ++refused;
            }
            // Paced, so a walk's requests meet many loads but the log stays small.
            log.waitFor("never", 1, 2ms);
        }
        device.reset();
    }
    ::testing::internal::GetCapturedStdout();

    ASSERT_GE(walkRounds(), 2u) << agent->output();
    std::vector<lvc_test::RecordedCall> calls;
    for (const auto& c : log.calls()) {
        if (c.call.call != "InitSetting") calls.push_back(c);
    }
    ASSERT_EQ(calls.size() % kRound.size(), 0u);
    std::size_t cacheRounds = 0;
    for (std::size_t start = 0; start < calls.size(); start += kRound.size()) {
        SCOPED_TRACE("round starting at call " + std::to_string(start));
        for (std::size_t i = 0; i < kRound.size(); ++i)
            ASSERT_EQ(calls[start + i].call.call, kRound[i]);
        const Json::Value& sent = calls[start].call.args["data"];
        EXPECT_EQ(sent, calls[start + kRound.size() - 1].call.args["data"]);
        if (sent.asString().rfind("a5a5a5a5", 0) == 0) ++cacheRounds;
    }
    EXPECT_EQ(cacheRounds, static_cast<std::size_t>(loads));
    EXPECT_GT(loads, 0);
    EXPECT_GT(refused, 0);
}

// Once a walk has committed since the settings step, a record the host
// hands back is older than the device's: it is refused, whole, with one
// line, whether the walk ran on the device's thread or in the host's
// RefreshStatus. A walk that committed nothing leaves the cache welcome, and
// so does the next settings step.
TEST(SamplingThreadRounds, ACachedRecordNeverFollowsACommittedWalk) {
    auto agent = lvc_test::startSnmpsim(lvc_test::cabinetDataFile(), "cabinet");
    const lvc_test::SilentPort silent;
    Json::Value app(Json::objectValue);
    app["snmp_community"] = "cabinet";
    app["snmp_timeout_ms"] = 100;
    app["snmp_retries"] = 0;
    struct Case {
        const char* what;
        std::string address;
        bool threaded;
        bool commits;
    };
    const Case cases[] = {
        {"polled, after a RefreshStatus", agent->address(), false, true},
        {"threaded, after its first walk", agent->address(), true, true},
        {"polled, after a walk that got no answer", silent.address(), false, false},
    };
    unsigned char cached[sizeof(lowvoltagecabinet_Data_t)];
    std::memset(cached, 0x5A, sizeof(cached));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lvc_test::HostCallLog log;
        ::testing::internal::CaptureStdout();
        const lvc_test::StderrCapture err;
        Json::Value config(Json::objectValue);
        config["appSetting"] = app;
        if (c.threaded) config["appSetting"]["use_thread"] = 1;
        auto device = lvc_test::makeDevice(c.address, config["appSetting"]);
        if (c.threaded) {
            ASSERT_TRUE(log.waitFor("SaveDeviceHistory", 1, kTwoWalks)) << agent->output();
        } else {
            device->RefreshStatus();
        }
        const lowvoltagecabinet_Data_t before = lvc_test::recordOf(*device);
        const std::size_t callsBefore = log.calls().size();
        const int taken = device->LoadFromCache(cached, static_cast<int>(sizeof(cached)));
        const lowvoltagecabinet_Data_t after = lvc_test::recordOf(*device);
        const std::size_t loadCalls = log.calls().size() - callsBefore;
        // The settings step again: the cache is taken once more.
        device->InitSetting(config);
        const int takenAfterSettings =
            device->LoadFromCache(cached, static_cast<int>(sizeof(cached)));
        device.reset();
        ::testing::internal::GetCapturedStdout();

        const std::string line = "lowvoltagecabinet: cached record for " + c.address +
                                 " refused: a walk has published a newer one since the "
                                 "settings step\n";
        const std::size_t found = err.text().find(line);
        EXPECT_EQ(takenAfterSettings, 1);
        if (c.commits) {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the record stays";
            if (!c.threaded) {
                EXPECT_EQ(loadCalls, 0u) << "nothing is published";
            }
            EXPECT_NE(found, std::string::npos) << err.text();
            EXPECT_EQ(err.text().find(line, found + 1), std::string::npos) << "one line";
        } else {
            EXPECT_EQ(taken, 1);
            EXPECT_EQ(std::memcmp(&after, cached, 584), 0);
            EXPECT_EQ(found, std::string::npos) << err.text();
        }
    }
}

}  // namespace
