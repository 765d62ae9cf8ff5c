// The datagram a session's next read takes, received before the process-wide
// lock is taken and handed to net-snmp's read within the hold.
//
// net-snmp's read of an SNMPv3 answer must run under the lock (it finds the
// user and keys and sets the engine's boots and time), but the receive that
// starts it reaches nothing of net-snmp's: it is a system call on the
// session's own socket. So the walk's thread receives the datagram first,
// with the transport's own receive function (the same bytes, sender address
// and error as net-snmp's read would get), and for the hold the transport's
// receive function hands over what was received. Only that thread uses the
// session and its transport.
#pragma once

#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

class ReadAhead {
public:
    explicit ReadAhead(netsnmp_transport* transport) : transport_(transport) {}
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Outside the lock: receives the datagram that waits on the socket.
    void receive();

    // Within a hold of netSnmpMutex(), when `handOver`: the transport's next
    // receive takes what receive() got; anything not taken by the end of the
    // scope is dropped.
    class Handing {
    public:
        Handing(ReadAhead& read, bool handOver);
        ~Handing();
        Handing(const Handing&) = delete;
        Handing& operator=(const Handing&) = delete;

    private:
        ReadAhead* read_;
    };

private:
    using ReceiveFunction = int (*)(netsnmp_transport*, void*, int, void**, int*);
    static int handOver(netsnmp_transport* transport, void* packet, int length, void** opaque,
                        int* olength);
    void drop();

    netsnmp_transport* transport_;
    ReceiveFunction receive_ = nullptr;  // the transport's own, while it is swapped
    bool received_ = false;
    std::vector<unsigned char> datagram_;  // reused; grows to the longest answer
    int length_ = 0;                       // or -1, with `error_`, for a failed receive
    int error_ = 0;
    void* opaque_ = nullptr;  // the sender's address, as the transport made it
    int opaqueLength_ = 0;
};

}  // namespace lvc
