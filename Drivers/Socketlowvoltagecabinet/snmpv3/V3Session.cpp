#include "V3Session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <poll.h>

#include <net-snmp/library/snmp_secmod.h>
#include <net-snmp/library/snmpusm.h>

#include "EngineProbe.h"
#include "EngineTime.h"
#include "LocalizedKeys.h"
#include "NetSnmpLock.h"
#include "UsmSalts.h"
#include "UsmUsers.h"

namespace lvc {

namespace {

// The largest datagram a UDP/IPv4 socket takes.
constexpr std::size_t kMaxAnswer = 65507;

}  // namespace

bool registerV3Library() {
    if (find_sec_mod(SNMP_SEC_MODEL_USM) != nullptr) return true;  // the host's init_snmp did
    // USM registers its configuration lines under the application's name,
    // which init_snmp would have set.
    if (netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE) == nullptr)
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "lowvoltagecabinet");
    return registerUsmWithFreshSalts();
}

void initV3Library() {
    // Reading an authenticated answer compares its engine with this
    // process's own, which init_snmp would have made: a random one.
    u_char own[USM_MAX_ID_LENGTH];
    if (snmpv3_get_engineID(own, sizeof(own)) == 0) setup_engineID(nullptr, nullptr);
}

void* openV3Session(snmp_session& settings) {
    settings.flags |= SNMP_FLAGS_DONT_PROBE;
    void* handle = nullptr;
    {
        const NetSnmpGuard lock;
        userInUse(settings);
        handle = snmp_sess_open(&settings);
        // With its engine id known, the open made the user.
        if (handle != nullptr) userTaken(*snmp_sess_session(handle));
    }
    // Given Ku for a known engine, the open localized it: given the keys
    // localized already, it only copied them. The stack is this thread's.
    if (settings.securityAuthKeyLen != 0 || settings.securityPrivKeyLen != 0) scrubStackBelow();
    if (handle == nullptr) return nullptr;
    // The open clears the flag again; the first send would then probe.
    snmp_sess_session(handle)->flags |= SNMP_FLAGS_DONT_PROBE;
    return handle;
}

namespace {

// Sends the probe up to retries + 1 times and waits for the report that
// answers it; `result` says why when none came.
EngineReport probeForEngine(netsnmp_session& s, netsnmp_transport& transport,
                            const StopSignal& stop,
                            std::chrono::steady_clock::time_point walkDeadline,
                            DiscoveryResult& result) {
    // net-snmp's ids stay within 1 to 2^31 - 1. Its counters are
    // process-wide and unlocked, and other sessions match answers by them.
    std::int32_t msgId = 0;
    std::int32_t reqId = 0;
    {
        const NetSnmpGuard lock;
        msgId = static_cast<std::int32_t>(snmp_get_next_msgid() & 0x7fffffff);
        reqId = static_cast<std::int32_t>(snmp_get_next_reqid() & 0x7fffffff);
    }
    const std::vector<unsigned char> probe = discoveryProbe(msgId, reqId);
    std::vector<unsigned char> answer(kMaxAnswer);
    EngineReport report;
    const int tries = s.retries < 0 ? 1 : s.retries + 1;
    for (int attempt = 0; attempt < tries && !report.found; ++attempt) {
        void* to = nullptr;
        int toLength = 0;
        if (netsnmp_transport_send(&transport, probe.data(), static_cast<int>(probe.size()), &to,
                                   &toLength) < 0) {
            s.s_snmp_errno = SNMPERR_BAD_SENDTO;
            result.request.status = STAT_ERROR;
            return report;
        }
        const auto deadline =
            std::min(walkDeadline, std::chrono::steady_clock::now() +
                                       std::chrono::microseconds(s.timeout > 0 ? s.timeout : 0));
        while (!report.found) {
            const WaitEnd wait = waitReadable(transport.sock, stop, deadline);
            if (wait == WaitEnd::Stopped) {
                result.abandoned = true;
                return report;
            }
            if (wait != WaitEnd::Readable && std::chrono::steady_clock::now() >= walkDeadline) {
                result.request.overtime = true;
                return report;
            }
            if (wait != WaitEnd::Readable) break;
            void* from = nullptr;
            int fromLength = 0;
            const int n = netsnmp_transport_recv(
                &transport, answer.data(), static_cast<int>(answer.size()), &from, &fromLength);
            std::free(from);
            if (n > 0) report = readEngineReport(answer.data(), static_cast<std::size_t>(n), msgId);
        }
    }
    if (!report.found) {
        s.s_snmp_errno = SNMPERR_TIMEOUT;
        result.request.status = STAT_TIMEOUT;
    }
    return report;
}

// Gives the session the agent's engine id and net-snmp the user with the
// keys localized to it; false when they cannot be made or net-snmp would
// not take the user.
bool adoptEngine(netsnmp_session& s, const EngineReport& report, V3Settings& security) {
    const NetSnmpGuard lock;
    if (security.auth != nullptr && !localizeKeys(security, report.engineId, security.localized))
        return false;
    s.securityEngineID =
        static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
    s.securityEngineIDLen = report.engineId.size();
    if (s.contextEngineIDLen == 0) {
        s.contextEngineID =
            static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
        s.contextEngineIDLen = report.engineId.size();
    }
    if (security.localized.madeFor(report.engineId)) {
        // As applyV3Settings hands them over: pointers into the walk's
        // settings, which forgetSessionKeys clears before the session closes.
        s.securityAuthLocalKey = security.localized.auth.data();
        s.securityAuthLocalKeyLen = security.localized.auth.size();
        if (security.localized.priv.size() != 0) {
            s.securityPrivLocalKey = security.localized.priv.data();
            s.securityPrivLocalKeyLen = security.localized.priv.size();
        }
        // The session's copy of Ku has nothing left to make.
        wipeSessionKeys(s);
    }
    userInUse(s);
    const bool taken = create_user_from_session(&s) == SNMPERR_SUCCESS;
    if (taken) userTaken(s);
    // Nothing of the unauthenticated report's boots and time, which anyone
    // could have sent: the agent answers the first request with an
    // authenticated "not in time window" report, which sets them, and
    // net-snmp sends the request again.
    trustNoEngineTime(report.engineId);
    return taken;
}

}  // namespace

EngineReport probeEngine(void* sessionHandle, const StopSignal& stop,
                         std::chrono::steady_clock::time_point deadline, DiscoveryResult& result) {
    netsnmp_session* s = snmp_sess_session(sessionHandle);
    netsnmp_transport* transport = snmp_sess_transport(sessionHandle);
    if (s == nullptr || transport == nullptr) {
        result.request.status = STAT_ERROR;
        return {};
    }
    result.probed = true;
    return probeForEngine(*s, *transport, stop, deadline, result);
}

DiscoveryResult discoverEngineId(void* sessionHandle, const StopSignal& stop,
                                 std::chrono::steady_clock::time_point deadline,
                                 V3Settings& security) {
    DiscoveryResult result;
    netsnmp_session* s = snmp_sess_session(sessionHandle);
    // The session is this walk's alone: net-snmp sets its engine id only
    // in this thread's reads.
    if (s->securityEngineIDLen != 0) {
        result.found = true;
        return result;
    }
    const EngineReport report = probeEngine(sessionHandle, stop, deadline, result);
    if (!report.found) return result;
    result.found = adoptEngine(*s, report, security);
    if (!result.found) result.request.status = STAT_ERROR;
    return result;
}

const char* v3ReportText(int reportType) {
    switch (reportType) {
    case SNMPERR_UNKNOWN_USER_NAME:
        return "unknown user";
    case SNMPERR_AUTHENTICATION_FAILURE:
        return "wrong digest (wrong passphrase or protocol)";
    case SNMPERR_DECRYPTION_ERR:
        return "decryption error (wrong privacy passphrase or protocol)";
    case SNMPERR_UNKNOWN_ENG_ID:
        return "unknown engine id";
    case SNMPERR_NOT_IN_TIME_WINDOW:
        return "not in time window";
    case SNMPERR_UNSUPPORTED_SEC_LEVEL:
        return "security level not offered to this user";
    case SNMPERR_BAD_CONTEXT:
        return "unknown context";
    default:
        return nullptr;
    }
}

}  // namespace lvc
