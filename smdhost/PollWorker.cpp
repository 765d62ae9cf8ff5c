#include "PollWorker.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "ExceptionText.h"
#include "SMDSocketDevice.h"

namespace smdhost {
PollWorker::PollWorker(std::vector<SMDSocketDevice*> devices, RunState::Clock::duration interval,
                       std::optional<long> rounds, RunState& state,
                       RunState::Clock::duration entryDelay)
    : devices_(std::move(devices)),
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

bool PollWorker::awaitTurn(RunState::Clock::time_point next) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && RunState::Clock::now() < next) wake_.wait_until(lock, next);
    return mayCall();
}

bool PollWorker::refresh(SMDSocketDevice& device) {
    if (entryDelay_ > RunState::Clock::duration::zero()) std::this_thread::sleep_for(entryDelay_);
    try {
        device.RefreshStatus();
    } catch (...) {
        state_.fail("RefreshStatus failed: " + describe(std::current_exception()));
        return false;
    }
    return true;
}

void PollWorker::run() {
    RunState::Clock::time_point next = RunState::Clock::now();
    for (;;) {
        // Each device passes the look on its own: a stop during one walk
        // starts none of the devices after it.
        for (SMDSocketDevice* device : devices_)
            if (!awaitTurn(next) || !refresh(*device)) return;
        // A turn that a slow walk made longer than the interval is followed
        // by the next one at once, not by a burst of the turns it missed.
        next = std::max(next + interval_, RunState::Clock::now());
    }
}

}  // namespace smdhost
