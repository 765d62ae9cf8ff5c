#include "PollWorker.h"

#include <exception>
#include <string>

#include "ExceptionText.h"
#include "SMDSocketDevice.h"

namespace smdhost {
PollWorker::PollWorker(SMDSocketDevice& device, RunState::Clock::duration interval,
                       std::optional<long> rounds, RunState& state)
    : device_(device), interval_(interval), rounds_(rounds), state_(state) {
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

bool PollWorker::waitForCall(RunState::Clock::duration grace) {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, grace, [this] { return !calling_; });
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
            calling_ = true;
        }
        bool failed = false;
        try {
            device_.RefreshStatus();
        } catch (...) {
            state_.fail("RefreshStatus failed: " + describe(std::current_exception()));
            failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calling_ = false;
        }
        wake_.notify_all();
        if (failed) return;
        next += interval_;
    }
}

}  // namespace smdhost
