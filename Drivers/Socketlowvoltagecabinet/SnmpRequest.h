// One open net-snmp session of a walk, whose requests wait for their answer
// in a way that a stop can cut short.
//
// request() behaves as snmp_sess_synch_response does (the same status values,
// time-out and retries, the same handling of late and foreign answers), but
// waits with ppoll on the session's sockets and the stop's descriptor, and
// gives up at once when the stop is raised.
#pragma once

#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "StopSignal.h"

// Answers net-snmp read and then dropped while one request waited, from its
// process-wide counters: they may include drops of other sessions of the
// process that waited at the same time.
struct DroppedAnswers {
    unsigned parseErrors = 0;  // STAT_SNMPINASNPARSEERRS
    unsigned badVersions = 0;  // STAT_SNMPINBADVERSIONS
    unsigned invalid = 0;      // STAT_SNMPINVALIDMSGS, STAT_SNMPUNKNOWNSECURITYMODELS
    unsigned unmatched = 0;    // STAT_SNMPUNKNOWNPDUHANDLERS: no request of that id waits
    bool any() const { return parseErrors + badVersions + invalid + unmatched != 0; }
};

struct RequestResult {
    int status = STAT_SUCCESS;  // STAT_SUCCESS, STAT_ERROR or STAT_TIMEOUT
    bool abandoned = false;     // the stop was raised: status means nothing
    DroppedAnswers dropped;
    // The last SNMPv3 report the agent sent (snmpv3_get_report_type), 0 for none.
    int report = 0;
    // Answers of another SNMP version, or of a lower security level than
    // the session's, that were not taken as the answer.
    unsigned untrusted = 0;
};

class WalkSession {
public:
    // Takes `handle`, from snmp_sess_open, and closes it when destroyed.
    explicit WalkSession(void* handle);
    WalkSession(const WalkSession&) = delete;
    WalkSession& operator=(const WalkSession&) = delete;
    ~WalkSession();

    void* handle() const { return handle_; }

    // Sends `pdu` (always consumed) and waits for its answer; `*response`
    // is the answer PDU, to be freed by the caller, or null.
    RequestResult request(netsnmp_pdu* pdu, netsnmp_pdu** response, const StopSignal& stop);

    // The library's text for the last failed request (status 1 or 2).
    std::string lastError() const;

    // Where the request stands; the net-snmp callback writes it.
    struct Pending {
        bool waiting = false;
        int reqid = 0;
        int status = STAT_SUCCESS;
        netsnmp_pdu* response = nullptr;
        int report = 0;
        unsigned untrusted = 0;
    };

private:
    void* handle_;
    // net-snmp calls of a v3 session hold lvc::usmMutex().
    bool v3_ = false;
    Pending pending_;
    netsnmp_large_fd_set fds_;
};
