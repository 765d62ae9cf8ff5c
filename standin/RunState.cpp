/*
 * Holds the published count, the stop flag and the first failure under one mutex, so that
 * different threads can report and read them. Each reporting method changes its value under the
 * lock and then wakes the waiters, and waitUntil sleeps until one of the three differs or the time
 * comes.
 */
#include "RunState.h"

namespace smdhost {

long RunState::published() {
    long n;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock, so two threads publishing at once get different numbers.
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
        // The first failure stays; later ones, often its consequences, are dropped.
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

void RunState::waitUntil(Clock::time_point until) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Compared with these values, a spurious wake-up changes nothing and the wait goes on; a count
    // going from 3 to 4 ends it.
    const long published = published_;
    const bool stop = stop_;
    const bool failed = failure_.has_value();
    changed_.wait_until(lock, until, [&] {
        return published_ != published || stop_ != stop || failure_.has_value() != failed;
    });
}

}  // namespace smdhost
