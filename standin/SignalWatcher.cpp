#include "SignalWatcher.h"

#include <pthread.h>

namespace smdhost {

SignalWatcher::SignalWatcher() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void SignalWatcher::start(std::function<void(int)> onSignal) {
    thread_ = std::thread([this, onSignal = std::move(onSignal)] {
        int signal = 0;
        if (sigwait(&signals_, &signal) == 0 && !closing_) onSignal(signal);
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
