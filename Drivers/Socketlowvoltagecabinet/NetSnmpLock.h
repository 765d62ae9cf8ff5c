// The one lock of this library around net-snmp's process-wide state.
//
// net-snmp keeps state that every session of the process shares and that
// it reads and changes without a lock of its own: the session-init callback
// list and its lock (a plain counter polled in 1 ms sleeps), the SNMPv3 users
// with their localized keys, the agents' engine boots and times, the salt
// counters of encryption and its one-time set-up. Devices walk on threads of
// their own, dozens to thousands to a process, so every call of ours that
// reaches that state, in v2c and SNMPv3 alike, holds this lock: the set-up,
// every session open and close, and every message of an SNMPv3 session.
// It is a leaf: nothing else is locked while it is held, and no wait for the
// network or the stop is made under it.
//
// A community session's sends, reads and time-outs reach none of it: the
// session parses every answer at its own version, so no answer gets to the
// USM code, and besides its own session such a message touches only the
// request-id counter and the statistics counters, which net-snmp keeps
// without a lock for every caller of its single-session calls. Each device's
// session is used by its own walk alone, so these go without the lock: with
// thousands of devices, two holds of it for each of their requests queued
// the walks behind one another (SessionMessageGuard).
#pragma once

#include <mutex>

#include "LockHoldTimes.h"

namespace lvc {

std::mutex& netSnmpMutex();

// Holds netSnmpMutex() for its scope.
class NetSnmpGuard {
public:
    NetSnmpGuard() : lock_(netSnmpMutex(), std::defer_lock) {
        timer_.asking();
        lock_.lock();
        timer_.taken();
    }
    NetSnmpGuard(const NetSnmpGuard&) = delete;
    NetSnmpGuard& operator=(const NetSnmpGuard&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    LockHoldTimer timer_{LockHoldKind::Other};
};

// Holds netSnmpMutex() for its scope when `sharedState`: around one
// session's send, read or time-out, whose messages reach the process-wide
// state only for an SNMPv3 session.
class SessionMessageGuard {
public:
    SessionMessageGuard(bool sharedState, LockHoldKind message)
        : lock_(netSnmpMutex(), std::defer_lock), timer_(message) {
        if (!sharedState) return;
        timer_.asking();
        lock_.lock();
        timer_.taken();
    }
    SessionMessageGuard(const SessionMessageGuard&) = delete;
    SessionMessageGuard& operator=(const SessionMessageGuard&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    LockHoldTimer timer_;
};

}  // namespace lvc
