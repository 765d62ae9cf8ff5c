#include "NetSnmpSetUp.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/callback.h>
#include <net-snmp/library/snmp_secmod.h>
#include <net-snmp/library/snmpusm.h>

#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "NetSnmpLog.h"

// net-snmp 5.8 exports USM's seeding step (5.9 made it static), and a
// minimal build may leave the callback count out: both weak, so the plug-in
// loads against any build and asks at run time what it has.
extern "C" {
int init_usm_post_config(int majorid, int minorid, void* serverarg, void* clientarg)
    __attribute__((weak));
int snmp_count_callbacks(int major, int minor) __attribute__((weak));
}

namespace lvc {
namespace {

// The salts of SNMPv3 privacy (DES's and AES's IV counters) are seeded at
// random by net-snmp only in the read-config step of init_snmp: a plug-in
// that registers USM itself must seed them, or every process starts from
// zero and sends the IVs of the one before it.
constexpr int kSeedEvent = SNMP_CALLBACK_POST_PREMIB_READ_CONFIG;

int seedEventCallbacks() {
    if (snmp_count_callbacks == nullptr) return -1;
    return snmp_count_callbacks(SNMP_CALLBACK_LIBRARY, kSeedEvent);
}

// Registers net-snmp's security models and then seeds the salt counters
// once, firing no other module's configuration callback. Before net-snmp's
// first snmp_sess_init: the transports it sets up there register callbacks
// on the same event. False when the salts could not be seeded without
// firing someone else's callback; they are then net-snmp's unseeded ones.
bool registerUsmWithFreshSalts() {
    const int before = seedEventCallbacks();
    init_secmod();
    if (init_usm_post_config != nullptr) {
        init_usm_post_config(SNMP_CALLBACK_LIBRARY, kSeedEvent, nullptr, nullptr);
        return true;
    }
    // Without the exported step: the event holds only what init_secmod just
    // registered (USM's seeding) when nothing else had registered on it yet.
    if (before != 0) return false;
    snmp_call_callbacks(SNMP_CALLBACK_LIBRARY, kSeedEvent, nullptr);
    return true;
}

// The user-based security model, as init_snmp would register it, unless the
// process already did; reads no configuration file. Before any walk, as it
// changes lists that opening a session reads.
bool registerUsm() {
    if (find_sec_mod(SNMP_SEC_MODEL_USM) != nullptr) return true;  // the host's init_snmp did
    // USM registers its configuration lines under the application's name,
    // which init_snmp would have set.
    if (netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE) == nullptr)
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "lowvoltagecabinet");
    return registerUsmWithFreshSalts();
}

// After net-snmp's own set-up: reading an authenticated answer compares its
// engine with this process's own, which init_snmp would have made: a random
// one.
void makeOwnEngineId() {
    u_char own[USM_MAX_ID_LENGTH];
    if (snmpv3_get_engineID(own, sizeof(own)) == 0) setup_engineID(nullptr, nullptr);
}

}  // namespace

void prepareNetSnmp() {
    // snmp_sess_init runs net-snmp's one-time set-up on its first call,
    // unguarded; devices made on several host threads at once would run it
    // together. A function-local static is made once while other threads
    // wait (std::call_once would bring in the dynamic loader's TLS calls as a
    // needed library).
    static const bool ready = [] {
        bool seeded = true;
        {
            const NetSnmpGuard lock;
            routeNetSnmpLog();  // first: the set-up's own lines come through it
            seeded = registerUsm();
            snmp_session first;
            snmp_sess_init(&first);
            makeOwnEngineId();
        }
        if (!seeded)
            errorLine(
                "lowvoltagecabinet: SNMPv3 privacy salts could not be seeded in this "
                "process (another module registered on net-snmp's configuration step "
                "first)");
        return true;
    }();
    static_cast<void>(ready);
}

}  // namespace lvc
