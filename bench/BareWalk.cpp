#include "BareWalk.h"

#include <chrono>
#include <cstring>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
// More requests than any walk of the simulated cabinet needs (91).
constexpr int kMaxRequests = 1000;

bool insideRoot(const netsnmp_variable_list& var) {
    return var.name_length > kRootLen && std::memcmp(var.name, kRoot, kRootLen * sizeof(oid)) == 0;
}

}  // namespace

BareWalkResult bareWalk(const AgentTarget& agent, int maxRepetitions) {
    BareWalkResult result;
    const auto start = std::chrono::steady_clock::now();

    std::string peer = agent.address;
    std::string community = agent.community;
    snmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_2c;
    settings.peername = &peer[0];
    settings.community = reinterpret_cast<u_char*>(&community[0]);
    settings.community_len = community.size();
    settings.timeout = 10L * 1000 * 1000;
    settings.retries = 1;
    void* handle = snmp_sess_open(&settings);
    if (handle == nullptr) return result;

    oid current[MAX_OID_LEN];
    std::size_t currentLen = kRootLen;
    std::memcpy(current, kRoot, sizeof(kRoot));
    bool done = false;
    for (int request = 0; request < kMaxRequests && !done; ++request) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
        pdu->non_repeaters = maxRepetitions > 0 ? 0 : 1;
        pdu->max_repetitions = maxRepetitions > 0 ? maxRepetitions : 100;
        snmp_add_null_var(pdu, current, currentLen);
        netsnmp_pdu* response = nullptr;
        const int status = snmp_sess_synch_response(handle, pdu, &response);
        if (status != STAT_SUCCESS || response == nullptr ||
            response->errstat != SNMP_ERR_NOERROR || response->variables == nullptr) {
            if (response != nullptr) snmp_free_pdu(response);
            break;
        }
        for (const netsnmp_variable_list* var = response->variables; var != nullptr;
             var = var->next_variable) {
            if (var->type == SNMP_ENDOFMIBVIEW || var->type == SNMP_NOSUCHOBJECT ||
                var->type == SNMP_NOSUCHINSTANCE || !insideRoot(*var) ||
                var->name_length > MAX_OID_LEN) {
                done = true;
                result.completed = true;
                break;
            }
            ++result.variables;
            std::memcpy(current, var->name, var->name_length * sizeof(oid));
            currentLen = var->name_length;
        }
        snmp_free_pdu(response);
    }
    snmp_sess_close(handle);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
