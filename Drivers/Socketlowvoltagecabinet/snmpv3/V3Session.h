// The session of an SNMPv3 walk: its template, written from the device's
// settings and what it learnt of the agent's engine, and its open, which
// makes net-snmp's user for it without net-snmp's own blocking engine
// discovery (the walk discovers the engine itself, AgentEngine.h).
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "AgentEngine.h"
#include "SnmpV3Settings.h"

namespace lvc {

// Writes the security into a session template: version 3, the user, level,
// protocols, keys, context and the engine id in use (engineInUse), and no
// discovery of net-snmp's own when the session opens. Keys localized to that
// engine id go in their place when `learnt` holds them, and net-snmp then
// gets no Ku at all. The template points into `security` and `learnt`,
// which must live until the session is closed.
void applyV3Settings(const V3Settings& security, const LearntEngine& learnt, snmp_session& session);

// snmp_sess_open for a v3 template, without the blocking engine id
// discovery that net-snmp would make when it opens or first sends. A user
// that net-snmp still holds for the template's engine id and name is
// dropped first: net-snmp keeps the keys of the first session that made it.
void* openV3Session(snmp_session& settings);

}  // namespace lvc
