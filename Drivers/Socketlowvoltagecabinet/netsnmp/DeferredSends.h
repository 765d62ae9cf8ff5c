// The datagrams net-snmp sends on one session's transport while the
// process-wide lock is held, kept and sent once the lock is let go.
//
// An SNMPv3 message must be encoded under the lock (the user's keys, the
// engine's boots and time, the next salt), but the send that follows reaches
// nothing of net-snmp's: on loopback it also runs the receiving side of the
// network stack and wakes the agent, and took as long as the encoding. So,
// for the scope of a hold, the transport's send function is one that keeps
// the datagram; the walk's thread sends it with the transport's own function
// after the hold. Only that thread uses the session and its transport.
#pragma once

#include <cstddef>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

class DeferredSends {
public:
    explicit DeferredSends(netsnmp_transport* transport) : transport_(transport) {}
    DeferredSends(const DeferredSends&) = delete;
    DeferredSends& operator=(const DeferredSends&) = delete;

    // Within a hold of netSnmpMutex(), when `keep`: the transport's sends
    // are kept until the scope ends.
    class Keeping {
    public:
        Keeping(DeferredSends& sends, bool keep);
        ~Keeping();
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;

    private:
        DeferredSends* sends_;
    };

    // Sends the kept datagrams in order, after the hold; false, with errno
    // set, when one of them could not be sent (the rest are dropped).
    bool sendKept();
    bool empty() const { return kept_ == 0; }

private:
    using SendFunction = int (*)(netsnmp_transport*, const void*, int, void**, int*);
    static int keep(netsnmp_transport* transport, const void* packet, int length, void** opaque,
                    int* olength);

    netsnmp_transport* transport_;
    SendFunction send_ = nullptr;  // the transport's own, while its sends are kept
    // Reused from message to message; the first `kept_` hold datagrams.
    std::vector<std::vector<unsigned char>> datagrams_;
    std::size_t kept_ = 0;
};

}  // namespace lvc
