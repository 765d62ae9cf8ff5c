#include "UsmSalts.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/callback.h>
#include <net-snmp/library/snmp_secmod.h>
#include <net-snmp/library/snmpusm.h>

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

constexpr int kSeedEvent = SNMP_CALLBACK_POST_PREMIB_READ_CONFIG;

int seedEventCallbacks() {
    if (snmp_count_callbacks == nullptr) return -1;
    return snmp_count_callbacks(SNMP_CALLBACK_LIBRARY, kSeedEvent);
}

}  // namespace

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

}  // namespace lvc
