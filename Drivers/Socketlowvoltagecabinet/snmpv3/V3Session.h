// What an SNMPv3 walk does beyond a v2c one: the lock around net-snmp's
// process-wide USM lists, the discovery of the agent's engine id through an
// ordinary request (so that a stop wakes it like any other), and the words
// for the agent's reports.
#pragma once

#include <chrono>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "EngineProbe.h"
#include "RequestResult.h"
#include "SnmpV3Settings.h"
#include "StopSignal.h"

namespace lvc {

// Registers net-snmp's user-based security model, as init_snmp would, unless
// the process already did, with freshly seeded privacy salts; reads no
// configuration file. Once, before net-snmp's one-time set-up, when the
// first device is made: before any walk, as it changes lists that opening a
// session reads. False when the salts could not be seeded, which the caller
// says once it has released netSnmpMutex().
bool registerV3Library();
// After net-snmp's one-time set-up: this process's own engine id, which
// init_snmp would have made.
void initV3Library();

// snmp_sess_open for a v3 template, without the blocking engine id probe
// that net-snmp would make when it opens or first sends. A user that
// net-snmp still holds for the template's engine id and name is dropped
// first: net-snmp keeps the keys of the first session that made it.
void* openV3Session(snmp_session& settings);

struct DiscoveryResult {
    bool probed = false;  // a request went to the agent
    bool found = false;
    bool abandoned = false;  // the stop was raised
    RequestResult request;   // the probe's outcome when nothing was found
};

// When the session has no engine id yet: asks the agent for it with an
// unauthenticated request, as RFC 3414 discovers it, through the
// stoppable wait, at most until `deadline`; then localizes `security`'s
// keys to that engine id into `security.localized` and gives net-snmp the
// user with those (never Ku), and trusts none of the report's boots and time.
DiscoveryResult discoverEngineId(void* sessionHandle, const StopSignal& stop,
                                 std::chrono::steady_clock::time_point deadline,
                                 V3Settings& security);

// The probe alone: what the agent says its engine is, adopting nothing.
EngineReport probeEngine(void* sessionHandle, const StopSignal& stop,
                         std::chrono::steady_clock::time_point deadline, DiscoveryResult& result);

// "unknown user", "wrong digest (wrong passphrase or protocol)", ... for a
// report type of snmpv3_get_report_type; null for one that is not v3's.
const char* v3ReportText(int reportType);

}  // namespace lvc
