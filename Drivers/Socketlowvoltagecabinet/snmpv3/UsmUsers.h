// net-snmp's copies of an SNMPv3 walk's keys: the user that it makes in its
// process-wide list for a session (Ku and the keys localized to the agent's
// engine), and the keys in its own copy of the session. Sessions of several
// devices may share one user (the same name at the same engine), so a user
// stays while any open session of ours uses it. Callers hold netSnmpMutex().
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace lvc {

// Before snmp_sess_open or create_user_from_session for `session`'s engine
// and name: drops a user that no open session of ours uses (net-snmp would
// keep its keys, not the session's), and says whether one of ours does.
bool userInUse(const netsnmp_session& session);
// The session's user now exists in net-snmp's list (its engine id is known).
void userTaken(const netsnmp_session& session);
// Before snmp_sess_close: zeros the keys in net-snmp's copy of the session
// and, for the last session of ours that used its user, removes the user
// from the list, which zeros its keys as it frees them.
void forgetSessionKeys(netsnmp_session& session);

// After net-snmp localized a user's keys (opening a session with Ku whose
// engine id is known, making the user for a discovered one, or the driver's
// own localization through it): its localization leaves Ku in a stack
// buffer below the caller's frame that it never clears.
// Zeros that much stack below the caller.
void scrubStackBelow();

}  // namespace lvc
