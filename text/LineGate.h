// The gate every line of this library passes, one line at a time, and the
// time in which the output took nothing, which is all a line waiting behind
// others counts against its budget (LineOutput.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "SteadyCondition.h"

namespace lvc {

// The longest one line may hold its writer for an output that does not take it.
inline constexpr std::chrono::milliseconds kLineBudget{100};

// The longest a line waits behind others that do go out (a processor too
// busy to run their writers): a bound, never reached with a working output.
inline constexpr std::chrono::seconds kLineQueueLimit{1};

namespace line_output_detail {

using Clock = std::chrono::steady_clock;

// Time in which the output took nothing: what a line holding the gate spent
// in poll(2) for a full descriptor, or waiting for the host's C stream lock.
// Lines waiting behind it read it, so that they count only that time.
class OutputStall {
public:
    using Ticks = std::int64_t;  // steady-clock nanoseconds

    static Ticks ticks(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    void begin() { since_.store(ticks(Clock::now())); }
    void end() {
        const Ticks since = since_.exchange(0);
        if (since != 0) total_.fetch_add(ticks(Clock::now()) - since);
    }
    // The stall so far, as a waiter that came at `start` with `totalAtStart` sees it.
    Clock::duration since(Clock::time_point start, Ticks totalAtStart) const {
        Ticks stalled = total_.load() - totalAtStart;
        const Ticks open = since_.load();
        if (open != 0) stalled += ticks(Clock::now()) - std::max(open, ticks(start));
        return std::chrono::nanoseconds(std::max<Ticks>(stalled, 0));
    }
    Ticks total() const { return total_.load(); }

private:
    std::atomic<Ticks> total_{0};
    std::atomic<Ticks> since_{0};  // 0: not stalled now
};

// While it lives, the output counts as taking nothing.
class StallScope {
public:
    explicit StallScope(OutputStall& stall) : stall_(stall) { stall_.begin(); }
    ~StallScope() { stall_.end(); }
    StallScope(const StallScope&) = delete;
    StallScope& operator=(const StallScope&) = delete;

private:
    OutputStall& stall_;
};

// One gate for every line of this library, on any stream: one line at a
// time, the others waiting on a condition variable, woken as each line ends.
// A program that includes this header too (smdhost) has a gate of its own;
// its lines and the plug-in's still never split, since on the standard
// streams each is one write(2) under the C stream's lock.
class LineGate {
public:
    // Enters the gate, unless the output stalls for `budget` first, or
    // kLineQueueLimit passes. What is left of the budget is the line's.
    bool enter(Clock::duration budget, Clock::time_point& until) {
        const Clock::time_point start = Clock::now();
        const Clock::time_point limit = start + kLineQueueLimit;
        const OutputStall::Ticks totalAtStart = stall_.total();
        std::unique_lock<std::mutex> lock(mutex_);
        while (busy_) {
            const Clock::duration left = budget - stall_.since(start, totalAtStart);
            const Clock::time_point now = Clock::now();
            if (left <= Clock::duration::zero() || now >= limit) return false;
            // The stall grows no faster than the clock: look again when it may be spent.
            changed_.wait_until(lock, std::min(now + left, limit));
        }
        busy_ = true;
        until = Clock::now() +
                std::max(budget - stall_.since(start, totalAtStart), Clock::duration::zero());
        return true;
    }
    void leave() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        // A waiter that wakes finds the gate open and enters, even at its
        // deadline; one that gives up does so only while another holds it.
        changed_.notify_one();
    }
    OutputStall& stall() { return stall_; }

private:
    std::mutex mutex_;
    SteadyCondition changed_;
    bool busy_ = false;
    OutputStall stall_;
};

inline LineGate& lineGate() {
    static LineGate gate;
    return gate;
}

// The gate held for one line.
class GatePass {
public:
    GatePass(LineGate& gate, Clock::duration budget) : gate_(gate) {
        entered_ = gate_.enter(budget, until_);
    }
    ~GatePass() {
        if (entered_) gate_.leave();
    }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;

    bool entered() const { return entered_; }
    Clock::time_point until() const { return until_; }

private:
    LineGate& gate_;
    bool entered_ = false;
    Clock::time_point until_{};
};

}  // namespace line_output_detail

}  // namespace lvc
