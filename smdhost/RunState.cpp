/*
 * One mutex guards the counters, the stop flag and the failure; reporting threads change them
 * under it, then notify. A waiting thread takes a snapshot, acts on it and hands the same snapshot
 * to waitForChange, which compares before it sleeps, so a change between the two calls ends the
 * wait at once.
 */
#include "RunState.h"

#include <algorithm>

namespace smdhost {

void RunState::setDevices(std::size_t devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    // One counter remains even for 0 devices, because fewest() dereferences the minimum.
    published_.assign(std::max<std::size_t>(devices, 1), 0);
    total_ = 0;
}

long RunState::published(std::size_t device) {
    long n = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device < published_.size()) n = ++published_[device];
        ++total_;
    }
    changed_.notify_all();
    return n;
}

void RunState::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

void RunState::fail(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = message;
    }
    changed_.notify_all();
}

// Takes no lock itself: its callers already hold mutex_, which is not recursive.
long RunState::fewest() const { return *std::min_element(published_.begin(), published_.end()); }

long RunState::publishedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fewest();
}

bool RunState::stopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

std::optional<std::string> RunState::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

RunState::Snapshot RunState::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Snapshot{fewest(), stop_, failure_, total_};
}

void RunState::waitForChange(const Snapshot& seen, Clock::time_point until) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The total is compared, not the fewest: counts going from {3, 1} to {4, 1} leave the fewest
    // at 1 but move the total from 4 to 5.
    changed_.wait_until(lock, until, [&] {
        return total_ != seen.total || stop_ != seen.stop ||
               failure_.has_value() != seen.failure.has_value();
    });
}

}  // namespace smdhost
