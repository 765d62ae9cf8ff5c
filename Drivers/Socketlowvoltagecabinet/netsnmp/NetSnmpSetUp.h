// net-snmp's one-time set-up in a process that the host may not have set it
// up in: what init_snmp would do for a client, less its configuration files.
#pragma once

namespace lvc {

// Once per process, whichever thread comes first, under NetSnmpGuard, when
// the first device is made and before any walk: net-snmp's lines routed
// (NetSnmpLog.h), the user-based security model registered with freshly
// seeded privacy salts unless the host's init_snmp did, the library's own
// set-up (the first snmp_sess_init) and this process's engine id. Says on
// standard error, once the lock is released, when the salts could not be
// seeded.
void prepareNetSnmp();

}  // namespace lvc
