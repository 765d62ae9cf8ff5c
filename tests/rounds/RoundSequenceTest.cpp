// What every round does, in which order, whatever the mode.
#include <cstring>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "CheckedDevice.h"
#include "DeviceCallLog.h"
#include "ttime.h"

namespace {

using Names = std::vector<std::string>;

// One analog signal and one entry per threshold map, each with a value that
// makes its check reach the host, so the sequence shows which checks ran.
void giveEverySignalAValue(CheckedDevice& d) {
    d.aiSignalMap_["ai.1"] = {"123456789", "Phase A voltage"};
    d.aoSettings["123456789"].changeCheck = true;  // delta 0: any change reports
    d.values["ai.1"] = 230.0;
    // Each value is beyond its limit: 5 over 1 for the two upper maps, 0 under 1 for the two lower
    // ones.
    giveEachMapASignal(d, {{{"up", lvc::ThresholdEntry{"1001", 1.0f, 0.0f, false, 1}, 5.0},
                            {"up2", lvc::ThresholdEntry{"1002", 1.0f, 0.0f, false, 1}, 5.0},
                            {"low", lvc::ThresholdEntry{"1003", 1.0f, 2.0f, false, 1}, 0.0},
                            {"low2", lvc::ThresholdEntry{"1004", 1.0f, 2.0f, false, 1}, 0.0}}});
}

// What one mode is expected to add to the steps that the tested modes share; checks is empty for a
// mode without a check step.
struct ModeCase {
    int mode;
    Names checks;  // host calls between Reset and DoBatchCheckThreshold
    int genJsonDataCalls;
};

class RoundSequence : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { standin::resetHostBehaviour(); }
    void TearDown() override { standin::resetHostBehaviour(); }
};

TEST_P(RoundSequence, RunsTheStepsOfItsModeInOrder) {
    const ModeCase& c = GetParam();
    CheckedDevice d;
    giveEverySignalAValue(d);
    d.b_mode_ = c.mode;
    // Two values, so that the printed count, the batch call and the emptied list can each be told
    // from a round that had none.
    d.ruleValues = {rule_value{"r1", "s1", 1.0f}, rule_value{"r2", "s2", 2.0f}};
    DeviceCallLog log(d);

    ::testing::internal::CaptureStdout();
    d.RoundDone();
    const std::string out = ::testing::internal::GetCapturedStdout();

    Names expected{"SendSP", "Reset"};
    expected.insert(expected.end(), c.checks.begin(), c.checks.end());
    expected.insert(expected.end(), {"DoBatchCheckThreshold", "SaveDeviceHistory"});
    EXPECT_EQ(log.names(), expected);
    EXPECT_EQ(d.genJsonDataCalls, c.genJsonDataCalls);
    EXPECT_EQ(out, "rvSize is 2\n");

    const auto batch = log.named("DoBatchCheckThreshold");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].args["ruleValues"].size(), 2u);
    // The batch call above still received both values, so the list is emptied only after they were
    // handed over. Values left here would still be in it when the next round starts.
    EXPECT_TRUE(d.ruleValues.empty());
    // The log holds one Reset and one SendSP, yet only the Reset is counted as having gone through
    // the device's override.
    EXPECT_EQ(d.resetOverrideCalls, 1);
    EXPECT_EQ(d.sendSpOverrideCalls, 0);
    EXPECT_TRUE(d.recordReady);
    EXPECT_EQ(d.roundStatus, 1);
    // A default-constructed ptime is not_a_date_time, so this shows that the round set the time.
    EXPECT_FALSE(d.sampleTime.is_not_a_date_time());

    // An observer of the records is told of the two calls that carry one, as
    // they were made, and of nothing else.
    DeviceCallLog records(d, standin::ObservedCalls::Records);
    ::testing::internal::CaptureStdout();
    d.RoundDone();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(records.names(), (Names{"SendSP", "SaveDeviceHistory"}));
    for (const standin::HostCall& c : records.calls())
        EXPECT_EQ(c.args["size"].asUInt(), sizeof(lowvoltagecabinet_Data_t)) << c.call;
}

// Modes 0, 3 and 7 have no check step, yet their rounds still publish, reset, run the batch check
// and save.
INSTANTIATE_TEST_SUITE_P(Modes, RoundSequence,
                         ::testing::Values(ModeCase{1, {"CheckThreshold", "CheckAOReport"}, 1},
                                           ModeCase{5,
                                                    {"CheckThresholdBool", "CheckThresholdBool",
                                                     "CheckThresholdBool", "CheckThresholdBool"},
                                                    1},
                                           ModeCase{3, {}, 0}, ModeCase{0, {}, 0},
                                           ModeCase{7, {}, 0}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // GoogleTest needs distinct names within a suite, so two cases with
                             // the same mode would clash here.
                             return "Mode" + std::to_string(info.param.mode);
                         });

// The record is 591 bytes: 584 that a round must leave alone, then the time as 4 bytes at 584, 2
// at 588 and 1 at 590. The first part is compared with the cached input, the rest with the clock.
TEST(RoundRecord, OnlyTheTimeBytesChangeAndBothCopiesCarryThem) {
    standin::resetHostBehaviour();
    CheckedDevice d;
    // Mode 3 makes no check calls, so the device needs no signals or limits.
    d.b_mode_ = 3;
    unsigned char cached[sizeof(lowvoltagecabinet_Data_t)];
    // The pattern runs 3, 10, 17 and so on. As 7 is odd, it repeats only after 256 bytes, so a
    // copy shifted by fewer bytes would not match.
    for (std::size_t i = 0; i < sizeof(cached); ++i)
        cached[i] = static_cast<unsigned char>(i * 7 + 3);
    DeviceCallLog log(d);

    // Read before and after the round with the same conversion, so the stamp must fall between the
    // two even if a second passes meanwhile.
    const auto clock = [] {
        return get_ttime(boost::posix_time::second_clock::local_time()).time32;
    };
    const std::uint32_t before = clock();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(d.LoadFromCache(cached, static_cast<int>(sizeof(cached))), 1);
    ::testing::internal::GetCapturedStdout();
    const std::uint32_t after = clock();

    unsigned char now[sizeof(lowvoltagecabinet_Data_t)];
    std::memcpy(now, &d.data_, sizeof(now));
    EXPECT_EQ(std::memcmp(now, cached, 584), 0);

    std::uint32_t t32;
    std::uint16_t t16;
    std::memcpy(&t32, now + 584, 4);
    std::memcpy(&t16, now + 588, 2);
    EXPECT_GE(t32, before);
    EXPECT_LE(t32, after);
    EXPECT_EQ(t16, 0u) << "whole seconds: no milliseconds";
    EXPECT_EQ(now[590], 0u);
    // The device's own sample time and the bytes in the record must name the same second.
    EXPECT_EQ(get_ttime(d.sampleTime).time32, t32);

    const auto sent = log.named("SendSP");
    const auto saved = log.named("SaveDeviceHistory");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(sent[0].args["kind"].asInt(), 0);
    EXPECT_EQ(sent[0].args["size"].asUInt(), 591u);
    EXPECT_FALSE(sent[0].args["delayed"].asBool());
    // Compared with the record as it stands after the round: SendSP is the first host call, so the
    // time bytes must be in place before it is made.
    EXPECT_EQ(sent[0].args["data"].asString(), recordHex(d.data_));
    EXPECT_EQ(saved[0].args["size"].asUInt(), 591u);
    EXPECT_EQ(saved[0].args["data"].asString(), recordHex(d.data_));
}

// One way for the flag to come about: from the batch result, from the host during the batch check,
// or not at all. The name becomes the suffix of the test's name.
struct FlagCase {
    const char* name;
    bool batchResult;
    bool hostRaisesFlagDuringBatch;
    bool expected;
};

class RoundResultFlag : public ::testing::TestWithParam<FlagCase> {};

// The flag starts every round cleared and ends as the batch result OR what the
// host left in it during the batch check.
TEST_P(RoundResultFlag, IsTheBatchResultOrWhatTheHostSetMeanwhile) {
    const FlagCase& c = GetParam();
    standin::resetHostBehaviour();
    CheckedDevice d;
    d.b_mode_ = 0;
    d.checkResultFlag = true;  // left from an earlier round
    standin::hostBehaviour().batchCheckResult = c.batchResult;
    standin::hostBehaviour().beforeCall = [&d, &c](const std::string& call) {
        if (call == "DoBatchCheckThreshold" && c.hostRaisesFlagDuringBatch)
            d.checkResultFlag = true;
    };
    ::testing::internal::CaptureStdout();
    d.RoundDone();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "rvSize is 0\n");
    // The hook refers to d and c, so it is removed while both still exist; this fixture has no
    // TearDown to do it.
    standin::resetHostBehaviour();
    // BatchFalse starts from a true flag and must end false, which fails if the round does not
    // clear it first. HostSetFlag ends true only if the batch's false is combined with the flag
    // and does not overwrite it.
    EXPECT_EQ(d.checkResultFlag, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Batch, RoundResultFlag,
                         ::testing::Values(FlagCase{"BatchFalse", false, false, false},
                                           FlagCase{"BatchTrue", true, false, true},
                                           FlagCase{"HostSetFlag", false, true, true}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
