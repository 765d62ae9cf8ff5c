// The host's polling thread: RefreshStatus at once and then every interval,
// on a thread of its own, so that smdhost's main thread stays free to end the
// run while a polled walk is in progress.
//
// Before each call the worker looks, under its lock, at its stop flag, at the
// run's failure and at the rounds count; once any of them says stop it never
// calls the device again. The device may then be destroyed while a call is
// still inside it: the device ends that walk and waits for the call to leave.
// A short grace before that lets a call that returns at once (a threaded
// device's, or one without an address) leave by itself, so that the device
// is only ever destroyed under a call that is well inside it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "RunState.h"

class SMDSocketDevice;

namespace smdhost {

class PollWorker {
public:
    // Starts polling at once. `rounds`: no call starts once that many records
    // are published. An exception out of RefreshStatus is reported to `state`
    // as "RefreshStatus failed: ..." and ends the polling.
    PollWorker(SMDSocketDevice& device, RunState::Clock::duration interval,
               std::optional<long> rounds, RunState& state);
    // Stops and joins.
    ~PollWorker();
    PollWorker(const PollWorker&) = delete;
    PollWorker& operator=(const PollWorker&) = delete;

    // No call into the device starts after this returns.
    void stop();
    // After stop(): waits up to `grace` for a call in progress to return;
    // true when none is in progress any more.
    bool waitForCall(RunState::Clock::duration grace);
    // Waits for the thread; a call in progress ends first.
    void join();

private:
    void run();
    // Under mutex_: false once no call may start.
    bool mayCall() const;

    SMDSocketDevice& device_;
    const RunState::Clock::duration interval_;
    const std::optional<long> rounds_;
    RunState& state_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool calling_ = false;  // from the check before a call to its return
    std::thread thread_;
};

}  // namespace smdhost
