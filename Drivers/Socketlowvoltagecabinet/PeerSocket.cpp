#include "PeerSocket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

namespace lvc {

// net-snmp's UDP transports (IPv4 and IPv6, in 5.8 and 5.9 alike) keep the
// peer that they send to as the remote half of an address pair in `data`.
bool tieToPeer(const netsnmp_transport& transport, std::string& why) {
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (getsockopt(transport.sock, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (type != SOCK_DGRAM) return true;
    sockaddr_storage own{};
    socklen_t ownLength = sizeof(own);
    if (getsockname(transport.sock, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) {
        why = std::strerror(errno);
        return false;
    }
    const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(transport.data);
    if (pair == nullptr ||
        transport.data_length != static_cast<int>(sizeof(netsnmp_indexed_addr_pair)) ||
        pair->remote_addr.sa.sa_family != own.ss_family ||
        (own.ss_family != AF_INET && own.ss_family != AF_INET6)) {
        why = "its transport is not UDP over IPv4 or IPv6";
        return false;
    }
    const socklen_t length = own.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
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
