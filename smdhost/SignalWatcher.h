// SIGINT and SIGTERM end smdhost. They are blocked in every thread and taken
// by one thread in sigwait, so no work runs in a signal handler. The first
// asks for a clean end; a second one ends the process at once, with exit
// code 128 + the signal's number (130 for SIGINT, 143 for SIGTERM).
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

    // Unblocks the signals again in the calling thread, for an answer that
    // starts no thread (--check, --version): a signal then ends the process
    // as it would any program, whatever call it waits in.
    void unblock();

    // Starts the waiting thread; `onFirstSignal` runs on it once, for the
    // first signal, unless the watcher is being destroyed by then.
    void start(std::function<void(int)> onFirstSignal);

private:
    sigset_t signals_{};
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

}  // namespace smdhost
