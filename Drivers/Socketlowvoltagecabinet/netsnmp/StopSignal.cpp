#include "StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lvc {
StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) close(fd_);
}

void StopSignal::raise() {
    raised_.store(true, std::memory_order_release);
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // Non-blocking: a counter that cannot take more is readable already.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {}
}

bool StopSignal::sleepFor(std::chrono::milliseconds duration) const {
    return waitReadable(-1, *this, std::chrono::steady_clock::now() + duration) != WaitEnd::Stopped;
}

WaitEnd waitReadable(int fd, const StopSignal& stop, std::chrono::steady_clock::time_point until) {
    short revents = 0;
    return waitReadable(fd, stop, until, revents);
}

WaitEnd waitReadable(int fd, const StopSignal& stop, std::chrono::steady_clock::time_point until,
                     short& revents) {
    using std::chrono::nanoseconds;
    for (;;) {
        if (stop.raised()) return WaitEnd::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return WaitEnd::TimedOut;
        nanoseconds left = until - now;
        // Without a descriptor to wake it, the wait looks at the flag once a slice.
        if (stop.fd() < 0) left = std::min<nanoseconds>(left, StopSignal::kSlice);
        const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                            static_cast<long>(left.count() % 1000000000)};
        // Two entries on the stack, nothing that grows with the process's
        // descriptors; ppoll ignores one whose descriptor is negative.
        pollfd polled[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        const int count = ppoll(polled, 2, &wait, nullptr);
        if (count < 0 && errno != EINTR) return WaitEnd::Failed;
        if (count > 0 && polled[1].revents != 0) return WaitEnd::Stopped;
        if (count > 0 && polled[0].revents != 0) {
            revents = polled[0].revents;
            return WaitEnd::Readable;
        }
    }
}

}  // namespace lvc
