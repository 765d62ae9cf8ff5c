// The salts of SNMPv3 privacy (DES's and AES's IV counters), which net-snmp
// seeds at random only in the read-config step of init_snmp. A plug-in that
// registers USM itself must seed them, or every process starts from zero and
// sends the IVs of the one before it.
#pragma once

namespace lvc {

// Registers net-snmp's security models and then seeds the salt counters
// once, firing no other module's configuration callback. Before net-snmp's
// first snmp_sess_init: the transports it sets up there register callbacks
// on the same event. False when the salts could not be seeded without
// firing someone else's callback; they are then net-snmp's unseeded ones.
bool registerUsmWithFreshSalts();

}  // namespace lvc
