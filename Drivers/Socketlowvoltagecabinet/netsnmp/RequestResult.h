// What one request of a walk came to: the answer or why there was none.
// Its own header so that both the walk session and the SNMPv3 discovery,
// which tells its outcome the same way, can name it.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

// Datagrams of the session's own socket (the agent's only) that net-snmp
// read and then dropped while one request waited, by what its parse said.
struct DroppedAnswers {
    unsigned parseErrors = 0;        // unreadable
    unsigned badVersions = 0;        // an SNMP version net-snmp does not take here
    unsigned invalid = 0;            // an unknown security model or illegal flags
    unsigned refusedBySecurity = 0;  // refused by SNMPv3's user-based security
    unsigned unmatched = 0;          // read, but no request of that id waits
    bool any() const {
        return parseErrors + badVersions + invalid + refusedBySecurity + unmatched != 0;
    }
};

struct RequestResult {
    int status = STAT_SUCCESS;  // STAT_SUCCESS, STAT_ERROR or STAT_TIMEOUT
    bool abandoned = false;     // the stop was raised: status means nothing
    bool overtime = false;      // the deadline passed first: status means nothing
    // The answer PDU, or null. The session's: valid until the next request
    // or releaseAnswer().
    netsnmp_pdu* answer = nullptr;
    DroppedAnswers dropped;
    // The last SNMPv3 report the agent sent (snmpv3_get_report_type), 0 for none.
    int report = 0;
    // Answers of another SNMP version, or of a lower security level than
    // the session's, that were not taken as the answer.
    unsigned untrusted = 0;
};

}  // namespace lvc
