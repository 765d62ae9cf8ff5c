// The user's keys localized to the agent's engine (Kul), made by the driver
// once for a device's engine rather than by net-snmp each time a walk opens
// its session.
#pragma once

#include <vector>

#include "SecretKeys.h"
#include "SnmpV3Settings.h"

namespace lvc {

// A user's keys localized to one engine: what net-snmp's list of users holds
// for a walk. Made once for the device's engine, so that opening a session
// copies them instead of hashing Ku again; they go with what the device
// learnt (a device destroyed, a settings step).
struct LocalizedKeys {
    std::vector<u_char> engineId;  // empty: none made
    SecretKey auth;
    SecretKey priv;

    bool madeFor(const std::vector<u_char>& engine) const {
        return !engineId.empty() && engineId == engine;
    }
};

// Kul = H(Ku | engine id | Ku) of each of `security`'s keys, with its
// authentication digest (the privacy key's too), into `out`; false, with
// `out` wiped, when net-snmp cannot make them. net-snmp lengthens a privacy
// key that its cipher needs longer as it makes the user. Callers hold
// netSnmpMutex().
bool localizeKeys(const V3Settings& security, const std::vector<u_char>& engineId,
                  LocalizedKeys& out);

}  // namespace lvc
