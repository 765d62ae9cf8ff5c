/*
 * Times the same SNMP GET over and over on one session and returns the failure count and a summary
 * of the times as JSON. The OID text is parsed before the session opens, so a malformed one throws
 * before a request is built. Requests run strictly one after another, and the session closes when
 * the run returns or throws.
 */
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "BenchRuns.h"
#include "Stats.h"

namespace {

// A session of its own, closed on every way out.
class Session {
public:
    explicit Session(const AgentTarget& agent) : community_(agent.community), peer_(agent.address) {
        snmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_2c;
        // The settings take writable pointers, so they point into the session's own copies of the
        // const options.
        settings.peername = &peer_[0];
        settings.community = reinterpret_cast<u_char*>(&community_[0]);
        settings.community_len = community_.size();
        // Without retries, a lost answer becomes one failure after the 2,000,000 microsecond
        // timeout, not a long timing.
        settings.retries = 0;
        settings.timeout = 2L * 1000 * 1000;
        handle_ = snmp_sess_open(&settings);
        if (handle_ == nullptr) throw std::runtime_error("cannot open an SNMP session");
    }
    ~Session() { snmp_sess_close(handle_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void* handle() const { return handle_; }

private:
    std::string community_;
    std::string peer_;
    void* handle_ = nullptr;
};

// Dotted numeric form only, so that no MIB is needed.
size_t parseOid(const std::string& text, oid* out, size_t capacity) {
    // ".1.3.6" skips its leading dot, stores 1, 3 and 6 and returns 3; "1..3" throws because the
    // second component has no digits.
    size_t len = 0;
    const char* p = text.c_str();
    if (*p == '.') ++p;
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long component = std::strtoul(p, &end, 10);
        if (end == p || len == capacity || (*end != '.' && *end != '\0'))
            throw std::runtime_error("not a numeric OID: " + text);
        out[len++] = static_cast<oid>(component);
        p = *end == '.' ? end + 1 : end;
    }
    if (len == 0) throw std::runtime_error("empty OID");
    return len;
}

}  // namespace

Json::Value runSingleGet(const SingleGetOptions& options) {
    oid name[MAX_OID_LEN];
    const size_t nameLen = parseOid(options.oid, name, MAX_OID_LEN);

    Session session(options.agent);
    std::vector<double> wall;
    int failed = 0;
    for (int i = 0; i < options.count; ++i) {
        netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
        snmp_add_null_var(request, name, nameLen);
        netsnmp_pdu* response = nullptr;
        const auto start = std::chrono::steady_clock::now();
        // The library takes over the request here, so each turn builds a new one; the response
        // stays ours to free.
        const int status = snmp_sess_synch_response(session.handle(), request, &response);
        const auto end = std::chrono::steady_clock::now();
        if (status != STAT_SUCCESS || response == nullptr)
            ++failed;
        else
            wall.push_back(std::chrono::duration<double>(end - start).count());
        if (response != nullptr) snmp_free_pdu(response);
    }

    Json::Value result(Json::objectValue);
    result["oid"] = options.oid;
    result["failed"] = failed;
    // Failed requests leave no time behind, so the count in this summary covers answered ones
    // only.
    result["wall_seconds"] = summarise(wall);
    return result;
}
