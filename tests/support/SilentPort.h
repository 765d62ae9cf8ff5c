// A UDP socket on loopback that reads nothing and never answers: an agent
// that is silent, which can still tell whether a request reached it.
#pragma once

#include <string>

namespace lvc_test {

class SilentPort {
public:
    SilentPort();  // throws std::runtime_error without a loopback socket
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Whether a datagram waits for it, within `waitMs`.
    bool received(int waitMs) const;
    // Reads every datagram that waits, without waiting, and returns how many there were.
    int drain() const;

private:
    int fd_;
    int port_ = 0;
};

}  // namespace lvc_test
