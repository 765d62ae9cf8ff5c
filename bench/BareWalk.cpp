/*
 * Walks one subtree of an SNMP agent with GETBULK requests and measures the walk in wall and
 * thread-CPU time. walk() takes the handle kept in session_ or a new one from open(), then asks
 * again from the last name received until a variable falls outside kRoot or a request fails. With
 * keepSession_ the handle stays for the next walk and the destructor closes it; otherwise walk()
 * closes it itself.
 */
#include "BareWalk.h"

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

constexpr oid kRoot[] = {1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12};
constexpr std::size_t kRootLen = sizeof(kRoot) / sizeof(kRoot[0]);
// More requests than any walk of the simulated cabinet needs (91).
constexpr int kMaxRequests = 1000;

// The name must be longer than the 13 arcs of kRoot as well as start with them, so kRoot itself
// does not count. Testing the length first keeps memcmp within the name.
bool insideRoot(const netsnmp_variable_list& var) {
    return var.name_length > kRootLen && std::memcmp(var.name, kRoot, kRootLen * sizeof(oid)) == 0;
}

}  // namespace

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

BareWalker::BareWalker(AgentTarget agent, int maxRepetitions, bool keepSession)
    : agent_(std::move(agent)), maxRepetitions_(maxRepetitions), keepSession_(keepSession) {}

BareWalker::~BareWalker() {
    if (session_ != nullptr) snmp_sess_close(session_);
}

void* BareWalker::open() {
    snmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_2c;
    // snmp_sess_open copies what it keeps of both.
    std::string peer = agent_.address;
    std::string community = agent_.community;
    settings.peername = &peer[0];
    settings.community = reinterpret_cast<u_char*>(&community[0]);
    settings.community_len = community.size();
    // net-snmp takes the time-out in microseconds: 10 x 1000 x 1000 is 10 s for each try.
    settings.timeout = 10L * 1000 * 1000;
    settings.retries = 1;
    return snmp_sess_open(&settings);
}

BareWalkResult BareWalker::walk() {
    BareWalkResult result;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();

    void* handle = session_ != nullptr ? session_ : open();
    if (handle == nullptr) return result;

    oid current[MAX_OID_LEN];
    std::size_t currentLen = kRootLen;
    std::memcpy(current, kRoot, sizeof(kRoot));
    bool done = false;
    for (int request = 0; request < kMaxRequests && !done; ++request) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
        // With one name in the request, non-repeaters 1 leaves nothing to repeat, so a response
        // brings a single successor and the 100 has no effect. Non-repeaters 0 with 20 repetitions
        // brings up to 20.
        pdu->non_repeaters = maxRepetitions_ > 0 ? 0 : 1;
        pdu->max_repetitions = maxRepetitions_ > 0 ? maxRepetitions_ : 100;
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
            // Copied before the response is freed, since var points into it. The last name copied
            // is where the next request goes on.
            std::memcpy(current, var->name, var->name_length * sizeof(oid));
            currentLen = var->name_length;
        }
        snmp_free_pdu(response);
    }
    // The session is closed before the clocks are read, so a walk with its own session has the
    // closing in both times.
    if (keepSession_)
        session_ = handle;
    else
        snmp_sess_close(handle);
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
