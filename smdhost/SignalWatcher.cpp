#include "SignalWatcher.h"

#include <pthread.h>
#include <unistd.h>

namespace smdhost {

SignalWatcher::SignalWatcher() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void SignalWatcher::unblock() { pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr); }

void SignalWatcher::start(std::function<void(int)> onFirstSignal) {
    thread_ = std::thread([this, onFirstSignal = std::move(onFirstSignal)] {
        bool first = true;
        int signal = 0;
        while (sigwait(&signals_, &signal) == 0 && !closing_) {
            if (!first) {
                // The clean end is taking too long for whoever sent both:
                // no destructor runs, no device is waited for.
                ::_exit(128 + signal);
            }
            first = false;
            onFirstSignal(signal);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    if (!thread_.joinable()) return;
    // A run that ends by itself wakes the waiting thread with one of its own
    // signals; the signal stays blocked, so nothing else sees it.
    closing_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

}  // namespace smdhost
