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
// A community session's send and read (snmp_sess_async_send,
// snmp_sess_read2, and the next wait's plan) go without it: the session
// parses every answer at its own version, so no answer gets to the USM code.
// Besides that session, which its walk alone uses, and the answer's PDU, they
// write only these, each of which net-snmp keeps without a lock for every
// caller of its single-session calls:
//   - the transaction id counter, which every parse advances;
//   - the debug output's indent, which every parse sets to 0;
//   - on a send that fails, or an answer that does not parse or that no
//     request awaits: the statistics counters, the text of the last error's
//     detail and its flag, the process-wide error number (snmp_errno), and
//     net-snmp's log, whose handlers are called from inside the read.
// They read the statistics counters (for the walk report), and the default
// store and the debug switch, which nothing writes after the set-up.
// Everything else of such a session holds the lock: its open and close, the
// making of every PDU, and its time-outs (the request and message ids come
// from unlocked process-wide counters, by which sessions match their answers,
// and a resend takes a new message id), and the text of its last error. With
// thousands of devices, two holds of it for each of their requests queued the
// walks behind one another (SessionMessageGuard). The thread checker's
// suppressions (tools/ci/tsan-suppressions.txt) name the same variables.
#pragma once

#include <mutex>

#include "LockHoldTimes.h"
#include "NetSnmpLog.h"

namespace lvc {

std::mutex& netSnmpMutex();

// Holds netSnmpMutex() for its scope; then writes the lines net-snmp logged
// meanwhile (NetSnmpLog.h), once the lock is released. net-snmp's log
// callback, under it, takes only the kept lines' mutex, a leaf.
class NetSnmpGuard {
public:
    NetSnmpGuard() {
        timer_.asking();
        netSnmpMutex().lock();
        timer_.taken();
    }
    ~NetSnmpGuard() {
        timer_.released();
        netSnmpMutex().unlock();
        writeNetSnmpLines();
    }
    NetSnmpGuard(const NetSnmpGuard&) = delete;
    NetSnmpGuard& operator=(const NetSnmpGuard&) = delete;

private:
    LockHoldTimer timer_{LockHoldKind::Other};
};

// Holds netSnmpMutex() for its scope when `sharedState`: around one
// session's send or read, whose messages reach the process-wide state only
// for an SNMPv3 session. Then, as NetSnmpGuard, writes the lines net-snmp
// logged meanwhile.
class SessionMessageGuard {
public:
    SessionMessageGuard(bool sharedState, LockHoldKind message)
        : lock_(netSnmpMutex(), std::defer_lock), timer_(message) {
        if (!sharedState) return;
        timer_.asking();
        lock_.lock();
        timer_.taken();
    }
    ~SessionMessageGuard() {
        timer_.released();
        if (lock_.owns_lock()) lock_.unlock();
        writeNetSnmpLines();
    }
    SessionMessageGuard(const SessionMessageGuard&) = delete;
    SessionMessageGuard& operator=(const SessionMessageGuard&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    LockHoldTimer timer_;
};

}  // namespace lvc
