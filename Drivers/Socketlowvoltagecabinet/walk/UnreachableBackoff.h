// The backoff of a cabinet that does not answer ("appSetting"/
// "snmp_unreachable_backoff_seconds"): after kUnansweredWalksBeforeBackoff
// walks in a row that got no answer at all, the device walks less often. The
// first wait is twice the host's own cadence, each walk that still gets no
// answer doubles it, up to the setting; the first walk that gets any answer
// ends it. One line when the backoff begins and one when it ends.
//
// "No answer at all" is a walk whose first request timed out (an SNMPv3
// engine id discovery that timed out too): an answer with an error status, a
// report or a walk that failed later is an answer, since the agent is there.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace lvc {

constexpr int kUnansweredWalksBeforeBackoff = 3;

class UnreachableBackoff {
public:
    using Clock = std::chrono::steady_clock;

    // What a walk takes with it from its start.
    struct WalkStart {
        std::uint64_t generation;
        // The wait that came before the walk, when the walk is made while backing off.
        std::optional<std::chrono::milliseconds> wait;
    };

    // Forgets every walk and takes `limit` as the longest wait; 0 turns the backoff off.
    void restart(std::chrono::seconds limit);

    // How much longer the device waits at `now` before its next walk; zero when one may start.
    Clock::duration waitLeft(Clock::time_point now) const;

    // Whether a host's call at `now` may walk. The host calls on a cadence of
    // its own and the wait was measured from one of its calls, so the call
    // that ought to walk comes a moment before or after the wait ends: the
    // call nearest to the end walks, one up to half the time since the host's
    // last call early (at most an eighth of the wait).
    bool callMayWalk(Clock::time_point now);

    WalkStart begin() const;

    // A walk that began with `start` ended; `unanswered`: it got no answer at
    // all. The next wait counts from `from`. `cadence` is the host's own time
    // between walks; without it, the time from the last walk's `from` to this
    // one's is taken (the host's calls as observed). A walk that began before
    // the last restart() counts for nothing.
    void walked(const WalkStart& start, const std::string& peer, bool unanswered,
                Clock::time_point from, std::optional<Clock::duration> cadence);

private:
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    Clock::duration limit_{0};
    int unanswered_ = 0;  // walks in a row without an answer
    // The current wait between walks while backing off; zero otherwise.
    Clock::duration wait_{0};
    std::optional<Clock::time_point> lastFrom_;
    std::optional<Clock::time_point> lastCall_;  // of callMayWalk
};

}  // namespace lvc
