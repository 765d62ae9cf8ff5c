/*
 * Calls the device's RefreshStatus on a fixed schedule from one thread, until a stop, a failure in
 * the shared state or the round limit ends the loop. The wait and the check hold the worker's
 * lock, but the device call does not, so stop() need not wait for a walk. Destruction stops first
 * and then joins.
 */
#include "PollWorker.h"

#include <exception>
#include <string>

#include "ExceptionText.h"
#include "SMDSocketDevice.h"

namespace smdhost {
PollWorker::PollWorker(SMDSocketDevice& device, RunState::Clock::duration interval,
                       std::optional<long> rounds, RunState& state,
                       RunState::Clock::duration entryDelay)
    : device_(device),
      interval_(interval),
      rounds_(rounds),
      state_(state),
      entryDelay_(entryDelay) {
    thread_ = std::thread(&PollWorker::run, this);
}

PollWorker::~PollWorker() {
    stop();
    join();
}

void PollWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void PollWorker::join() {
    if (thread_.joinable()) thread_.join();
}

bool PollWorker::mayCall() const {
    if (stop_ || state_.failure()) return false;
    return !rounds_ || state_.publishedCount() < *rounds_;
}

void PollWorker::run() {
    RunState::Clock::time_point next = RunState::Clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop_ && RunState::Clock::now() < next) wake_.wait_until(lock, next);
            if (!mayCall()) return;
        }
        if (entryDelay_ > RunState::Clock::duration::zero())
            std::this_thread::sleep_for(entryDelay_);
        bool failed = false;
        try {
            device_.RefreshStatus();
        } catch (...) {
            state_.fail("RefreshStatus failed: " + describe(std::current_exception()));
            failed = true;
        }
        if (failed) return;
        // Counts from the planned time, not from now, so late calls are caught up: at 5 s, after a
        // first call of 12 s, those due at 5 and 10 follow without a wait.
        next += interval_;
    }
}

}  // namespace smdhost
