#include "PeerSocket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

namespace lvc {

// net-snmp's UDP transports (IPv4 and IPv6, in 5.8 and 5.9 alike) keep the
// peer that they send to as the remote half of an address pair in `data`.
bool tieToPeer(const netsnmp_transport& transport, std::string& why) {
    // A stream transport (TCP) is connected already. The rest is read from
    // the transport rather than asked of the socket: a session opens every
    // walk, and each system call is a share of a bulk walk's cost.
    if ((transport.flags & NETSNMP_TRANSPORT_FLAG_STREAM) != 0) return true;
    const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(transport.data);
    const sa_family_t family = pair != nullptr ? pair->remote_addr.sa.sa_family : AF_UNSPEC;
    if (pair == nullptr ||
        transport.data_length != static_cast<int>(sizeof(netsnmp_indexed_addr_pair)) ||
        (family != AF_INET && family != AF_INET6)) {
        why = "its transport is not UDP over IPv4 or IPv6";
        return false;
    }
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (connect(transport.sock, &pair->remote_addr.sa, length) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

Waiting peekDatagram(int socket) {
    unsigned char first = 0;
    // A zero-length datagram peeks as 0 bytes: it is one all the same.
    const ssize_t n = recv(socket, &first, sizeof(first), MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 ? Waiting::Datagram : Waiting::Nothing;
}

}  // namespace lvc
