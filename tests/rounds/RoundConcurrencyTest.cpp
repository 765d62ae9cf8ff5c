// Whole rounds of one device never interleave, whichever threads complete them.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"

namespace {

// Lets two threads load cached records into one device at the same time, then reads the single
// call log in blocks of one round's length. If the calls of two rounds mixed, a block would differ
// from kRound, or its first and last calls would carry different records. The threads fill their
// records with different bytes so that such a mix shows in the data.
constexpr int kRoundsPerThread = 40;

// One round as the host sees it in mode 5 with one entry in each map.
const std::vector<std::string> kRound{"SendSP",
                                      "Reset",
                                      "CheckThresholdBool",
                                      "CheckThresholdBool",
                                      "CheckThresholdBool",
                                      "CheckThresholdBool",
                                      "DoBatchCheckThreshold",
                                      "SaveDeviceHistory"};

TEST(RoundConcurrency, CachedRecordsFromTwoHostThreadsCompleteOneRoundAtATime) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    d.b_mode_ = 5;
    // Only u and l are beyond their limits (11 over 10, 4 under 5), but an entry with a value is
    // reported either way, which keeps every round at eight calls.
    giveEachMapASignal(d, {{{"u", lvc::ThresholdEntry{"1", 10.0f, 8.0f, false, 1}, 11.0},
                            {"u2", lvc::ThresholdEntry{"2", 20.0f, 18.0f, false, 1}, 1.0},
                            {"l", lvc::ThresholdEntry{"3", 5.0f, 6.0f, false, 1}, 4.0},
                            {"l2", lvc::ThresholdEntry{"4", 2.0f, 3.0f, false, 1}, 9.0}}});
    DeviceCallLog log(d);

    const auto host = [&d](unsigned char fill) {
        unsigned char record[sizeof(lowvoltagecabinet_Data_t)];
        std::memset(record, fill, sizeof(record));
        for (int i = 0; i < kRoundsPerThread; ++i) {
            d.LoadFromCache(record, static_cast<int>(sizeof(record)));
        }
    };
    ::testing::internal::CaptureStdout();
    std::thread a(host, 0x11);
    std::thread b(host, 0x22);
    a.join();
    b.join();
    ::testing::internal::GetCapturedStdout();

    const auto calls = log.calls();
    // 8 calls times 2 threads times 40 rounds makes 640. Checking this first keeps the indexing
    // below inside the list.
    ASSERT_EQ(calls.size(), kRound.size() * 2 * kRoundsPerThread);
    for (std::size_t start = 0; start < calls.size(); start += kRound.size()) {
        SCOPED_TRACE("round starting at call " + std::to_string(start));
        for (std::size_t i = 0; i < kRound.size(); ++i) {
            ASSERT_EQ(calls[start + i].call, kRound[i]);
        }
        // What was published is what was stored: no other round wrote in between.
        EXPECT_EQ(calls[start].args["data"], calls[start + kRound.size() - 1].args["data"]);
    }
    EXPECT_EQ(d.genJsonDataCalls, 2 * kRoundsPerThread);
}

}  // namespace
