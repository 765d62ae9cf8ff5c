// A condition variable whose timed waits run on the monotonic clock, and
// that needs nothing of the C library newer than its oldest threads calls.
//
// std::condition_variable's waits on the steady clock use
// pthread_cond_clockwait where the C library it is built against has it
// (glibc 2.30 and later), and a program built so no longer loads where the
// C library is older. A pthread condition variable that keeps its time on
// CLOCK_MONOTONIC, waited on with pthread_cond_timedwait, gives the same
// wait with the calls every glibc has.
#pragma once

#include <chrono>
#include <ctime>
#include <mutex>

#include <pthread.h>

namespace lvc {

class SteadyCondition {
public:
    using Clock = std::chrono::steady_clock;

    SteadyCondition() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Linux has CLOCK_MONOTONIC for condition variables since 2.6.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond_, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~SteadyCondition() { pthread_cond_destroy(&cond_); }
    SteadyCondition(const SteadyCondition&) = delete;
    SteadyCondition& operator=(const SteadyCondition&) = delete;

    void notify_one() noexcept { pthread_cond_signal(&cond_); }
    void notify_all() noexcept { pthread_cond_broadcast(&cond_); }

    // Waits without a time limit, as std::condition_variable::wait.
    void wait(std::unique_lock<std::mutex>& lock) {
        pthread_cond_wait(&cond_, lock.mutex()->native_handle());
    }
    template <typename Ready>
    void wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) wait(lock);
    }

    // Waits until notified or `until`, whichever comes first (or spuriously).
    // steady_clock is CLOCK_MONOTONIC in libstdc++ on Linux.
    void wait_until(std::unique_lock<std::mutex>& lock, Clock::time_point until) {
        const auto since = until.time_since_epoch();
        if (since <= Clock::duration::zero()) return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        timespec at{};
        at.tv_sec = static_cast<std::time_t>(seconds.count());
        at.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        pthread_cond_timedwait(&cond_, lock.mutex()->native_handle(), &at);
    }
    // Waits until `ready()` or `until`; the value of `ready()` at the end.
    template <typename Ready>
    bool wait_until(std::unique_lock<std::mutex>& lock, Clock::time_point until, Ready ready) {
        while (!ready()) {
            if (Clock::now() >= until) return ready();
            wait_until(lock, until);
        }
        return true;
    }
    template <typename Rep, typename Period, typename Ready>
    bool wait_for(std::unique_lock<std::mutex>& lock, std::chrono::duration<Rep, Period> d,
                  Ready ready) {
        return wait_until(lock, Clock::now() + std::chrono::ceil<Clock::duration>(d), ready);
    }

private:
    pthread_cond_t cond_;
};

}  // namespace lvc
