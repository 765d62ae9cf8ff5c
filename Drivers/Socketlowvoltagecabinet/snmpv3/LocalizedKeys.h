// The user's keys localized to the agent's engine, made by the driver once
// for a device's engine rather than by net-snmp each time a walk opens its
// session. Callers hold netSnmpMutex().
#pragma once

#include <vector>

#include "SnmpV3Settings.h"

namespace lvc {

// Kul = H(Ku | engine id | Ku) of each of `security`'s keys, with its
// authentication digest (the privacy key's too), into `out`; false, with
// `out` wiped, when net-snmp cannot make them. net-snmp lengthens a privacy
// key that its cipher needs longer as it makes the user.
bool localizeKeys(const V3Settings& security, const std::vector<u_char>& engineId,
                  LocalizedKeys& out);

}  // namespace lvc
