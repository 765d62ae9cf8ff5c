/*
 * Holds a loopback UDP socket whose arrivals can be polled for or discarded, but are never
 * answered.
 */
#include "SilentPort.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lvc_test {

SilentPort::SilentPort() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    // Zeroed, so bind gets port 0 and picks a free one, which getsockname writes back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor does not run when the constructor throws.
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("no UDP socket on loopback");
    }
    port_ = ntohs(addr.sin_port);
}

SilentPort::~SilentPort() { close(fd_); }

bool SilentPort::received(int waitMs) const {
    pollfd p{fd_, POLLIN, 0};
    // Polling leaves the datagram queued for drain(); a poll error gives false.
    return poll(&p, 1, waitMs) > 0;
}

int SilentPort::drain() const {
    // Longer datagrams are cut but count once; empty ones count too.
    char datagram[2048];
    int n = 0;
    // Bounded by what the socket's buffer can hold.
    while (n < 100000 && recv(fd_, datagram, sizeof datagram, MSG_DONTWAIT) >= 0) ++n;
    return n;
}

}  // namespace lvc_test
