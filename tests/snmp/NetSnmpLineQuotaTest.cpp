// net-snmp's lines, a few a minute for each device: what a flood leaves
// out is said once that device's minute has passed, and devices do not share
// their shares.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetSnmpLineQuota.h"

namespace {

using lvc::KeptLine;
using lvc::NetSnmpLineQuota;
using Strings = std::vector<std::string>;

struct Step {
    int atSeconds;
    std::vector<KeptLine> lines;
    unsigned long unkept;
    Strings written;
};

TEST(NetSnmpLineQuota, AFewLinesAMinuteForEachDeviceThenHowManyWereLeftOut) {
    const std::string a = "127.0.0.1:1";
    const std::string b = "127.0.0.1:2";
    const Step steps[] = {
        {0, {{a, "a1"}, {a, "a2"}}, 0, {"a1", "a2"}},
        {10, {{a, "a3"}, {a, "a4"}, {b, "b1"}, {a, "a5"}}, 0, {"a3", "b1"}},
        {59, {{a, "a6"}}, 2, {"lowvoltagecabinet: 2 lines of net-snmp left out: too many at once"}},
        // a's minute has passed: what it left out is said, then a new minute.
        {60,
         {{a, "a7"}},
         0,
         {"lowvoltagecabinet: 3 lines of net-snmp about 127.0.0.1:1 left out in the last minute",
          "a7"}},
        // b's minute passes with nothing left out: no line.
        {75, {}, 0, {}},
        {130,
         {{"", "set-up"}},
         1,
         {"set-up", "lowvoltagecabinet: 1 line of net-snmp left out: too many at once"}},
    };
    NetSnmpLineQuota quota;
    const auto start = NetSnmpLineQuota::Clock::now();
    for (const Step& step : steps) {
        SCOPED_TRACE("at " + std::to_string(step.atSeconds) + " s");
        EXPECT_EQ(
            quota.admit(step.lines, step.unkept, start + std::chrono::seconds(step.atSeconds)),
            step.written);
    }
    EXPECT_FALSE(quota.idle());
    EXPECT_EQ(quota.admit({}, 0, start + std::chrono::seconds(200)), Strings{});
    EXPECT_TRUE(quota.idle()) << "every minute has passed";
}

}  // namespace
