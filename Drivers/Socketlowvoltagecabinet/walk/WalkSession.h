// One open net-snmp session of a walk, whose requests wait for their answer
// in a way that a stop or the walk's deadline can cut short.
//
// request() behaves as snmp_sess_synch_response does (the same status values,
// time-out and retries, the same handling of late and foreign answers, and,
// like it, no regard for the process's net-snmp alarms), but waits with
// ppoll on the session's own socket and the stop's descriptor only. Its
// opening and closing hold NetSnmpGuard, and so do its due time-outs and
// the sends and reads of an SNMPv3 session (SessionMessageGuard), whose
// datagrams go out only after the hold (DeferredSends) and come in before it
// (ReadAhead); its waits, the plans of its waits and its own counts take no
// lock.
// Its socket takes datagrams from the agent's address and port only, and
// what it tells of dropped answers it counted at that socket.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "AgentEngine.h"
#include "DeferredSends.h"
#include "ReadAhead.h"
#include "RequestResult.h"
#include "SessionSettings.h"
#include "StopSignal.h"

namespace lvc {

class WalkSession {
public:
    using Clock = std::chrono::steady_clock;

    // A session to `settings.peer` as `settings` say, with the engine id and
    // keys `learnt` for SNMPv3, or null when net-snmp cannot open one; it has
    // then reported why under "snmpbulkwalk". For SNMPv3 the session points
    // into `learnt`'s keys, which must outlive it.
    static std::unique_ptr<WalkSession> open(const SessionSettings& settings,
                                             const LearntEngine& learnt = {});

    // Takes `handle`, from snmp_sess_open, and closes it when destroyed.
    explicit WalkSession(void* handle);
    WalkSession(const WalkSession&) = delete;
    WalkSession& operator=(const WalkSession&) = delete;
    ~WalkSession();

    void* handle() const { return handle_; }
    netsnmp_session* session() const { return snmp_sess_session(handle_); }

    // Sends `pdu` (always consumed) and waits for its answer, at most until
    // `deadline`.
    RequestResult request(netsnmp_pdu* pdu, const StopSignal& stop, Clock::time_point deadline);
    // Gives back the variables of the last answer.
    void releaseAnswer();

    // The library's text for the last failed request (status 1 or 2).
    std::string lastError() const;

    // Where the request stands; the net-snmp callback writes it.
    struct Pending {
        bool waiting = false;
        bool answered = false;
        int reqid = 0;
        int status = STAT_SUCCESS;
        netsnmp_pdu* answer = nullptr;  // receives the answer's header and variables
        int report = 0;
        // The last unauthenticated report to an authenticated request: the
        // cause when the request times out.
        int strayReport = 0;
        unsigned untrusted = 0;
        // Messages net-snmp parsed and handed to the callback: a datagram
        // read that adds none was dropped.
        unsigned received = 0;
        // Messages of another command with another request id.
        unsigned unmatched = 0;
    };

private:
    // Waits until the request ends, or the stop or the deadline comes
    // (result.abandoned, result.overtime).
    void awaitAnswer(const StopSignal& stop, Clock::time_point deadline, RequestResult& result);
    // One wait for the socket, the stop or the next time-out, and what follows it.
    void waitOnce(const StopSignal& stop, Clock::time_point deadline);
    // Reads the datagram waiting on the socket; one that reached no callback
    // is counted in `dropped_` by what net-snmp said of it.
    void readDatagram(bool errorPending);
    // After each send, read or time-out, outside the lock: when the next
    // wait ends at the latest (the library's next time-out of a try, none
    // when it has none).
    void planWait();
    // After a read's or time-out's hold: sends what net-snmp sent again in
    // it; a failure counts as net-snmp counts a failed resend.
    void sendKeptResends();

    void* handle_;
    Pending pending_;
    // Reused by every answer: the callback moves each answer's variables in.
    netsnmp_pdu* answer_;
    int socket_;  // the session's own: the only one its wait watches
    // An SNMPv3 session's messages go through net-snmp's shared USM state.
    bool messagesShareState_;
    Clock::time_point nextTimeout_ = Clock::time_point::max();
    // Datagrams of this session's socket that net-snmp dropped while the
    // request waited: only the agent's, the socket being tied to it.
    DroppedAnswers dropped_;
    netsnmp_large_fd_set fds_;
    // An SNMPv3 session's datagrams go out after the hold that made them.
    DeferredSends sends_;
    // ... and their answers come in before the hold that parses them.
    ReadAhead readAhead_;
};

}  // namespace lvc
