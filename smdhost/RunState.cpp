/*
 * Keeps the record count, the stop flag and the first failure under one mutex, and wakes the
 * waiters after each update. A waiter takes snapshot(), acts on it and passes it to
 * waitForChange(). Writers notify after releasing the lock, so a woken thread does not run
 * straight into it.
 */
#include "RunState.h"

namespace smdhost {

long RunState::published() {
    long n;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        n = ++published_;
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

long RunState::publishedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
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
    return Snapshot{published_, stop_, failure_};
}

void RunState::waitForChange(const Snapshot& seen, Clock::time_point until) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested under the lock before the first sleep, so a count that went from 3 in `seen` to 4
    // returns at once.
    changed_.wait_until(lock, until, [&] {
        return published_ != seen.published || stop_ != seen.stop ||
               failure_.has_value() != seen.failure.has_value();
    });
}

}  // namespace smdhost
