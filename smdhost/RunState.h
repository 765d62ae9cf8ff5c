// What smdhost's main loop waits for: the published rounds, a stop signal, or
// a failure reported from the device's thread. Shared by every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace smdhost {

class RunState {
public:
    using Clock = std::chrono::steady_clock;

    // Counts one published record; returns its number, from 1.
    long published();
    void requestStop();
    // The first failure is kept; later ones are dropped.
    void fail(const std::string& message);

    long publishedCount() const;
    bool stopRequested() const;
    std::optional<std::string> failure() const;

    // All of the state at one moment.
    struct Snapshot {
        long published = 0;
        bool stop = false;
        std::optional<std::string> failure;
    };
    Snapshot snapshot() const;

    // Returns once the state differs from `seen`, or at `until`, whichever
    // is first; a change made after `seen` was taken is not missed.
    void waitForChange(const Snapshot& seen, Clock::time_point until) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    long published_ = 0;
    bool stop_ = false;
    std::optional<std::string> failure_;
};

}  // namespace smdhost
