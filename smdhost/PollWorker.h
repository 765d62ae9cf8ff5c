// The host's polling thread: RefreshStatus of every device in turn, at once
// and then every interval, on one thread of its own, as a host polls many
// devices from one thread; smdhost's main thread stays free to end the run
// while a polled walk is in progress. A device that samples on its own thread
// returns at once; a polled one whose walk is slow holds the turn of the
// devices after it, and only this thread's. A turn that took longer than the
// interval is followed by the next at once; the turns it missed are dropped.
//
// Before each call the worker looks, under its lock, at its stop flag, at the
// run's failure and at the rounds count; once any of them says stop it never
// calls the device again. A call that had already passed that look may still
// be on its way into the device, or inside it: the device must outlive it,
// so it is destroyed only after join(). The device's own stop (StopSampling)
// makes such a call return at once.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "RunState.h"
#include "SteadyCondition.h"

class SMDSocketDevice;

namespace smdhost {

class PollWorker {
public:
    // Starts polling at once. `rounds`: no call starts once every device has
    // published that many records. An exception out of RefreshStatus is reported to `state`
    // as "RefreshStatus failed: ..." and ends the polling. `entryDelay`, for
    // tests only: a wait between the look before a call and the call, which
    // widens the window in which a stop finds a call on its way in.
    PollWorker(std::vector<SMDSocketDevice*> devices, RunState::Clock::duration interval,
               std::optional<long> rounds, RunState& state,
               RunState::Clock::duration entryDelay = RunState::Clock::duration::zero());
    // Stops and joins.
    ~PollWorker();
    PollWorker(const PollWorker&) = delete;
    PollWorker& operator=(const PollWorker&) = delete;

    // No call into the device starts after this returns, apart from one
    // that had passed its look before.
    void stop();
    // Waits for the thread; a call in progress ends first. Once it returns,
    // the thread is out of the device for good.
    void join();

private:
    void run();
    // Under mutex_: false once no call may start.
    bool mayCall() const;
    // Waits for the turn's time; false once no call may start.
    bool awaitTurn(RunState::Clock::time_point next);
    // False when the call failed and the polling ends.
    bool refresh(SMDSocketDevice& device);

    const std::vector<SMDSocketDevice*> devices_;
    const RunState::Clock::duration interval_;
    const std::optional<long> rounds_;
    RunState& state_;
    const RunState::Clock::duration entryDelay_;

    std::mutex mutex_;
    lvc::SteadyCondition wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace smdhost
