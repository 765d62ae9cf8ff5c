#include "StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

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
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + duration;
    while (!raised()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return true;
        pollfd p{fd_, POLLIN, 0};
        const auto wait = fd_ < 0 ? std::min(left, kSlice) : left;
        // poll ignores an entry whose descriptor is negative: then it only sleeps.
        poll(&p, 1, static_cast<int>(wait.count()));
    }
    return false;
}

}  // namespace lvc
