// What an SNMPv3 walk does beyond a v2c one: the discovery of the agent's
// engine id through an ordinary request (so that a stop or the walk's
// deadline ends it like any other), and the words for the agent's reports.
// net-snmp's process-wide USM lists are touched under NetSnmpGuard only.
#pragma once

#include <chrono>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "RequestResult.h"
#include "StopSignal.h"

namespace lvc {

// Registers net-snmp's user-based security model, as init_snmp would, unless
// the process already did; reads no configuration file. Once, with net-snmp's
// one-time set-up, when the first device is made: before any walk, as it
// changes lists that opening a session reads.
void initV3Library();

// snmp_sess_open for a v3 template, without the blocking engine id probe
// that net-snmp would make when it opens or first sends. A user that
// net-snmp still holds for the template's engine id and name is dropped
// first: net-snmp keeps the keys of the first session that made it.
// Takes NetSnmpGuard itself.
void* openV3Session(snmp_session& settings);

struct DiscoveryResult {
    bool probed = false;  // a request went to the agent
    bool found = false;
    bool abandoned = false;  // the stop was raised
    // The probe's outcome when nothing was found; its `overtime` when the
    // walk's deadline passed first.
    RequestResult request;
};

// When the session (`sessionHandle`, from snmp_sess_open) has no engine id
// yet: asks the agent for it with an unauthenticated request, as RFC 3414
// discovers it, through the stoppable wait and no later than the walk's
// `deadline`; then gives net-snmp the user with its keys localized to that
// engine id.
DiscoveryResult discoverEngineId(void* sessionHandle, const StopSignal& stop,
                                 std::chrono::steady_clock::time_point deadline);

// "unknown user", "wrong digest (wrong passphrase or protocol)", ... for a
// report type of snmpv3_get_report_type; null for one that is not v3's.
const char* v3ReportText(int reportType);

}  // namespace lvc
