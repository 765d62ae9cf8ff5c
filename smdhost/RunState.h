// What smdhost's main loop waits for: the published rounds of every device, a
// stop signal, or a failure reported from a device's thread. Shared by every
// thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SteadyCondition.h"

namespace smdhost {

class RunState {
public:
    using Clock = std::chrono::steady_clock;

    // Counts for `devices` devices, each from 0; before any thread reports.
    void setDevices(std::size_t devices);

    // Counts one published record of the device at `device` (from 0);
    // returns its number for that device, from 1.
    long published(std::size_t device = 0);
    void requestStop();
    // The first failure is kept; later ones are dropped.
    void fail(const std::string& message);

    // The fewest records any device has published.
    long publishedCount() const;
    bool stopRequested() const;
    std::optional<std::string> failure() const;

    // All of the state at one moment; `published` is the fewest of any device.
    struct Snapshot {
        long published = 0;
        bool stop = false;
        std::optional<std::string> failure;
        long total = 0;  // every device's records together
    };
    Snapshot snapshot() const;

    // Returns once the state differs from `seen`, or at `until`, whichever
    // is first; a change made after `seen` was taken is not missed.
    void waitForChange(const Snapshot& seen, Clock::time_point until) const;

private:
    long fewest() const;  // under mutex_

    mutable std::mutex mutex_;
    mutable lvc::SteadyCondition changed_;
    std::vector<long> published_ = std::vector<long>(1, 0);
    long total_ = 0;
    bool stop_ = false;
    std::optional<std::string> failure_;
};

}  // namespace smdhost
