// The walk's handling of one GETBULK response, apart from the network, so
// that it can be driven by a parsed PDU alone.
#pragma once

#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "WalkReport.h"
#include "lowvoltagecabinet_Data.h"

namespace lvc {
enum class WalkStep {
    Continue,          // every variable advanced inside the subtree: ask again from `cur`
    End,               // an exception value or the first variable past the subtree
    ErrorStatus,       // the agent answered with a non-zero error status
    NoVariables,       // the answer held no variable
    DidNotAdvance,     // a variable's OID was not greater than the one before it
    MalformedName,     // a variable without a name, or with a name of 0 or over 128 parts
    TooManyVariables,  // the walk took more variables than its tally allows
};

struct WalkPosition {
    const oid* root;
    std::size_t rootLen;
    oid* cur;  // capacity MAX_OID_LEN (128) components
    std::size_t& curLen;
};

// Checks `response` (error status, then its variables in order) and hands
// every variable that advances the walk inside the subtree to decodeVariable,
// after moving `pos.cur` to it. With a `tally`, each such variable is counted
// and its decoding recorded; the one that takes the count past the tally's
// bound ends the walk (TooManyVariables) before it is decoded.
WalkStep handleResponse(const netsnmp_pdu& response, WalkPosition pos,
                        lowvoltagecabinet_Data_t& work, bool& decoded, WalkTally* tally = nullptr);

}  // namespace lvc
