// SIGINT and SIGTERM end smdhost cleanly. They are blocked in every thread and
// taken by one thread in sigwait, so no work runs in a signal handler.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace smdhost {

class SignalWatcher {
public:
    // Blocks the signals in the calling thread, and so in every thread it
    // starts later: construct it before any other thread exists.
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Starts the waiting thread; `onSignal` runs on it once, for the first
    // signal, unless the watcher is being destroyed by then.
    void start(std::function<void(int)> onSignal);

private:
    sigset_t signals_{};
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

}  // namespace smdhost
