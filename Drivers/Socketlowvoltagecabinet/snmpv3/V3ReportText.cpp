/*
 * Turns net-snmp's error code for an SNMPv3 report into fixed wording for a walk's failure cause.
 */
#include "V3ReportText.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

// Returns string literals, so callers need no lock and free nothing.
const char* v3ReportText(int reportType) {
    switch (reportType) {
    case SNMPERR_UNKNOWN_USER_NAME:
        return "unknown user";
    case SNMPERR_AUTHENTICATION_FAILURE:
        return "wrong digest (wrong passphrase or protocol)";
    case SNMPERR_DECRYPTION_ERR:
        return "decryption error (wrong privacy passphrase or protocol)";
    case SNMPERR_UNKNOWN_ENG_ID:
        return "unknown engine id";
    case SNMPERR_NOT_IN_TIME_WINDOW:
        return "not in time window";
    case SNMPERR_UNSUPPORTED_SEC_LEVEL:
        return "security level not offered to this user";
    case SNMPERR_BAD_CONTEXT:
        return "unknown context";
    // Null, for 0 too, must be tested before building a string; requestFailure then falls back to
    // the session's last error.
    default:
        return nullptr;
    }
}

}  // namespace lvc
