// The device's stop: a flag that the walk looks at between requests, and a
// descriptor that becomes readable when it is raised, so that a wait for an
// answer or the pause between walks can be woken at once; and the one wait
// that every wait of a device goes through.
#pragma once

#include <atomic>
#include <chrono>

namespace lvc {
class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    // From any thread; stays raised.
    void raise();
    bool raised() const { return raised_.load(std::memory_order_acquire); }

    // Readable once raised; -1 when no descriptor could be made, in which
    // case waits are cut into slices of kSlice and look at the flag between them.
    int fd() const { return fd_; }
    static constexpr std::chrono::milliseconds kSlice{50};

    // Sleeps up to `duration`; false when the signal was raised before or during it.
    bool sleepFor(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> raised_{false};
    int fd_;
};

enum class WaitEnd {
    Readable,  // the descriptor has something to read
    Stopped,   // the stop was raised, before or during the wait
    TimedOut,  // `until` passed
    Failed,    // the wait itself failed (not an interruption); errno says why
};

// Until `fd` is readable (a negative `fd`: nothing to read, a sleep), `stop`
// is raised or `until` passes, whichever comes first; the stop is looked at
// first. Bounded by `until`: an interrupted wait goes on for what is left.
WaitEnd waitReadable(int fd, const StopSignal& stop, std::chrono::steady_clock::time_point until);
// The same, telling in `revents` what poll(2) said of `fd` when it ends Readable.
WaitEnd waitReadable(int fd, const StopSignal& stop, std::chrono::steady_clock::time_point until,
                     short& revents);

}  // namespace lvc
