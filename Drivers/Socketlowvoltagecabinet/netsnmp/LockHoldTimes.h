// How long the process-wide lock is waited for and held, in a build made to
// measure it (CMake option LVC_LOCK_HOLD_TIMES, off by default and never on
// in the shipped plug-in): the lock's capacity in SNMPv3 messages a second
// is one over its hold per message. In every other build the timer is empty
// and costs nothing.
//
// Each hold is counted by what it was for: an SNMPv3 request's send, read or
// due time-out, or anything else (opens, closes, set-up); the three message
// kinds together as well. When the plug-in is unloaded or the process ends,
// the figures of each kind that was held go to standard error in one line.
#pragma once

#include <chrono>
#include <cstdint>

namespace lvc {

enum class LockHoldKind { Send, Read, TimeOut, Other };

struct LockHoldFigures {
    std::uint64_t holds = 0;
    std::uint64_t contended = 0;  // holds whose wait took 1 µs or more
    double holdMeanMicros = 0;    // its inverse is the lock's capacity in holds a second
    double holdMedianMicros = 0;
    double holdP99Micros = 0;
    double holdMaxMicros = 0;
    double waitMedianMicros = 0;
    double waitP99Micros = 0;
};

// Counts one hold: asked for at `asked`, taken at `taken`, let go at `released`.
// A message's hold counts among the messages too.
void recordLockHold(LockHoldKind kind, std::chrono::steady_clock::time_point asked,
                    std::chrono::steady_clock::time_point taken,
                    std::chrono::steady_clock::time_point released);
// The figures so far, of one kind or (`messages`) of all three message kinds.
LockHoldFigures lockHoldFigures(LockHoldKind kind);
LockHoldFigures messageHoldFigures();

#if defined(LVC_LOCK_HOLD_TIMES)
// Lives inside a guard, which tells it when the hold ends, before the lock
// is let go (or, declared after the lock, it counts the hold as it is destroyed).
class LockHoldTimer {
public:
    explicit LockHoldTimer(LockHoldKind kind) : kind_(kind) {}
    LockHoldTimer(const LockHoldTimer&) = delete;
    LockHoldTimer& operator=(const LockHoldTimer&) = delete;
    ~LockHoldTimer() { released(); }
    // Just before the lock is let go: what follows the hold is not counted.
    void released() {
        if (held_) recordLockHold(kind_, asked_, taken_, std::chrono::steady_clock::now());
        held_ = false;
    }
    void asking() { asked_ = std::chrono::steady_clock::now(); }
    void taken() {
        taken_ = std::chrono::steady_clock::now();
        held_ = true;
    }

private:
    LockHoldKind kind_;
    bool held_ = false;
    std::chrono::steady_clock::time_point asked_;
    std::chrono::steady_clock::time_point taken_;
};
#else
class LockHoldTimer {
public:
    explicit LockHoldTimer(LockHoldKind) {}
    void asking() {}
    void taken() {}
    void released() {}
};
#endif

}  // namespace lvc
