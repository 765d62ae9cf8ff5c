// net-snmp's own log lines ("bad type returned (4c)", "snmpbulkwalk:
// Unknown host (…)"), which it writes from inside the call that found the
// trouble, often under netSnmpMutex(). Where the host has enabled no log
// handler of its own, a callback handler takes them instead: the callback
// only keeps each line, and the lines go out through the line writer once no
// lock of ours is held (writeNetSnmpLines), at most a few per device a
// minute. A host that enabled net-snmp's logging itself keeps it as it is.
#pragma once

#include <string>

namespace lvc {

// Under NetSnmpGuard, before any other net-snmp call of the library's
// one-time set-up: registers the callback handler unless the host has
// enabled one.
void routeNetSnmpLog();

// While it lives, net-snmp's lines on this thread are about `peer` (a
// device's address), which they are counted against.
class NetSnmpPeerScope {
public:
    explicit NetSnmpPeerScope(const std::string& peer);
    ~NetSnmpPeerScope();
    NetSnmpPeerScope(const NetSnmpPeerScope&) = delete;
    NetSnmpPeerScope& operator=(const NetSnmpPeerScope&) = delete;

private:
    const void* outer_;
};

// Writes the lines kept so far, from any thread. Never called while
// netSnmpMutex() is held.
void writeNetSnmpLines() noexcept;

}  // namespace lvc
