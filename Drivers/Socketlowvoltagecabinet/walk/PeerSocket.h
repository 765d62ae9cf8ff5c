// The walk's UDP socket tied to the agent's address and port: the kernel then
// drops every datagram from another source before net-snmp could parse,
// log or count it. net-snmp's client transports leave the socket unconnected
// and take an answer from whoever sends one.
#pragma once

#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

// Connects `transport`'s datagram socket to the address net-snmp resolved for
// the session and sends to. A stream socket is left as it is (connected
// already). False, with `why` set, when a datagram socket cannot be tied to
// its peer: its walk would take answers from anyone.
bool tieToPeer(const netsnmp_transport& transport, std::string& why);

// What the socket holds for its next read, without taking it.
enum class Waiting {
    Datagram,  // one datagram: a read takes it without blocking
    Nothing,   // no datagram; a pending error (an ICMP "port unreachable"
               // of a connected socket) was taken and cleared, if any
};
Waiting peekDatagram(int socket);

}  // namespace lvc
