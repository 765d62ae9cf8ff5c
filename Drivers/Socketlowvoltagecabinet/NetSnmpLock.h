// The one lock of this library around net-snmp's process-wide state.
//
// net-snmp keeps state that every session of the process shares and that
// it reads and changes without a lock of its own: the session-init callback
// list and its lock (a plain counter polled in 1 ms sleeps), the SNMPv3 users
// with their localized keys, the agents' engine boots and times, the salt
// counters of encryption, the statistics counters and its one-time set-up.
// Devices walk on threads of their own, dozens to a process, so every call
// of ours that reaches that state, in v2c and SNMPv3 alike, holds this lock.
// It is a leaf: nothing else is locked while it is held, and no wait for the
// network or the stop is made under it.
#pragma once

#include <mutex>

namespace lvc {

std::mutex& netSnmpMutex();

// Holds netSnmpMutex() for its scope.
class NetSnmpGuard {
public:
    NetSnmpGuard() : lock_(netSnmpMutex()) {}
    NetSnmpGuard(const NetSnmpGuard&) = delete;
    NetSnmpGuard& operator=(const NetSnmpGuard&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

}  // namespace lvc
