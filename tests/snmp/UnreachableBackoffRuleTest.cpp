// The backoff's rule on its own, with made-up times: when it begins, how its
// wait grows, what ends it, and its two lines.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StderrCapture.h"
#include "UnreachableBackoff.h"

namespace lvc_test {
namespace {

using lvc::UnreachableBackoff;
using std::chrono::seconds;
using Clock = UnreachableBackoff::Clock;

constexpr const char* kPeer = "127.0.0.1:16100";

struct RuleCase {
    const char* name;
    long limitSeconds;
    // The host's own time between walks; none: observed from the walks' times, 7 s apart.
    std::optional<seconds> cadence;
    const char* walks;  // one per walk: 'x' no answer at all, 'a' any answer
    // The wait after each walk, in seconds (0: the next walk may start at once).
    std::vector<long> waits;
    const char* lines;
};

const std::string kBegins =
    std::string("lowvoltagecabinet: ") + kPeer + " has not answered 3 walks";
const std::string kAgain = std::string("lowvoltagecabinet: ") + kPeer + " answers again after ";

// clang-format off
const RuleCase kRuleCases[] = {
    {"off", 0, seconds(5), "xxxxx", {0, 0, 0, 0, 0}, ""},
    {"doubles up to the setting", 60, seconds(5), "xxxxxxx", {0, 0, 10, 20, 40, 60, 60},
     "@; walking it at most every 60 seconds\n"},
    {"a setting below twice the cadence", 1, seconds(5), "xxxx", {0, 0, 1, 1},
     "@; walking it at most every 1 second\n"},
    {"an answer in between", 60, seconds(5), "xxaxxaxx", {0, 0, 0, 0, 0, 0, 0, 0}, ""},
    {"ends at the first answer", 60, seconds(5), "xxxxaxx", {0, 0, 10, 20, 0, 0, 0},
     "@; walking it at most every 60 seconds\n#4 walks without an answer\n"},
    {"the host's calls as observed", 300, std::nullopt, "xxxxx", {0, 0, 14, 28, 56},
     "@; walking it at most every 300 seconds\n"},
    {"begins again after an answer", 30, seconds(5), "xxxaxxx", {0, 0, 10, 0, 0, 0, 10},
     "@; walking it at most every 30 seconds\n#3 walks without an answer\n"
     "@; walking it at most every 30 seconds\n"},
};  // clang-format on

std::string expectedLines(const char* pattern) {
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '@') {
            out += kBegins;
        } else if (*p == '#') {
            out += kAgain;
        } else {
            out += *p;
        }
    }
    return out;
}

TEST(UnreachableBackoffRule, WaitsAndLines) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        StderrCapture err;
        UnreachableBackoff backoff;
        backoff.restart(seconds(c.limitSeconds));
        const Clock::time_point t0 = Clock::now();
        std::vector<long> waits;
        for (std::size_t i = 0; c.walks[i] != '\0'; ++i) {
            const Clock::time_point from = t0 + seconds(7 * static_cast<long>(i));
            const UnreachableBackoff::WalkStart start = backoff.begin();
            backoff.walked(start, kPeer, c.walks[i] == 'x', from,
                           c.cadence ? std::optional<Clock::duration>(*c.cadence) : std::nullopt);
            waits.push_back(static_cast<long>(
                std::chrono::duration_cast<seconds>(backoff.waitLeft(from)).count()));
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(err.text(), expectedLines(c.lines));
    }
}

// The wait is counted from the last walk's time and runs out by itself.
TEST(UnreachableBackoffRule, TheWaitRunsOutAndTheNextWalkIsToldIt) {
    UnreachableBackoff backoff;
    backoff.restart(seconds(60));
    const Clock::time_point t0 = Clock::now();
    StderrCapture err;
    for (int i = 0; i < 3; ++i) backoff.walked(backoff.begin(), kPeer, true, t0, seconds(5));
    EXPECT_EQ(backoff.waitLeft(t0 + seconds(4)), seconds(6));
    EXPECT_EQ(backoff.waitLeft(t0 + seconds(10)), Clock::duration::zero());
    EXPECT_EQ(backoff.waitLeft(t0 + seconds(11)), Clock::duration::zero());
    EXPECT_EQ(backoff.begin().wait, std::chrono::milliseconds(10000));
}

// The host calls every 2 s: the call nearest to the end of the wait walks,
// even a moment before it; one a whole call early does not.
TEST(UnreachableBackoffRule, TheHostsCallNearestTheEndOfTheWaitWalks) {
    UnreachableBackoff backoff;
    backoff.restart(seconds(60));
    const Clock::time_point t0 = Clock::now();
    StderrCapture err;
    for (int i = 0; i < 3; ++i) backoff.walked(backoff.begin(), kPeer, true, t0, seconds(5));
    const std::chrono::milliseconds jitter(10);
    EXPECT_FALSE(backoff.callMayWalk(t0 + seconds(6) - jitter));
    EXPECT_FALSE(backoff.callMayWalk(t0 + seconds(8) - jitter));
    EXPECT_TRUE(backoff.callMayWalk(t0 + seconds(10) - jitter));
}

// A settings step forgets the walks, also the one that was under way.
TEST(UnreachableBackoffRule, RestartStartsAfresh) {
    UnreachableBackoff backoff;
    backoff.restart(seconds(60));
    const Clock::time_point t0 = Clock::now();
    StderrCapture err;
    for (int i = 0; i < 3; ++i) backoff.walked(backoff.begin(), kPeer, true, t0, seconds(5));
    const UnreachableBackoff::WalkStart underWay = backoff.begin();
    ASSERT_TRUE(underWay.wait);

    backoff.restart(seconds(60));
    EXPECT_EQ(backoff.waitLeft(t0), Clock::duration::zero());
    EXPECT_FALSE(backoff.begin().wait);
    backoff.walked(underWay, kPeer, false, t0, seconds(5));  // no "answers again": it is forgotten
    for (int i = 0; i < 2; ++i) backoff.walked(backoff.begin(), kPeer, true, t0, seconds(5));
    EXPECT_EQ(backoff.waitLeft(t0), Clock::duration::zero());
    EXPECT_EQ(err.text(), kBegins + "; walking it at most every 60 seconds\n");
}

}  // namespace
}  // namespace lvc_test
