#include "AgentEngine.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "EngineTime.h"
#include "LineOutput.h"
#include "NetSnmpLock.h"
#include "SecretKeys.h"
#include "UsmUsers.h"
#include "V3ReportText.h"

namespace lvc {

// Ku goes once the keys localized to the device's engine exist: nothing
// makes keys for another engine until a settings step makes Ku again.
void LearntEngine::keepEngineId(V3Settings& settings, const std::vector<u_char>& engine,
                                const LocalizedKeys& localized) {
    if (!settings.engineId.empty() || !engineId.empty()) return;
    engineId = engine;
    if (localized.madeFor(engineId)) keepLocalizedKeys(settings, localized);
}

void LearntEngine::keepLocalizedKeys(V3Settings& settings, const LocalizedKeys& localized) {
    if (!localized.madeFor(engineInUse(settings, *this))) return;
    keys = localized;
    settings.authKey.wipe();
    settings.privKey.wipe();
}

void LearntEngine::keepAuthenticatedClaim(const std::vector<u_char>& engine) {
    authenticatedClaim = engine;
}

const std::vector<u_char>& engineInUse(const V3Settings& settings, const LearntEngine& learnt) {
    return settings.engineId.empty() ? learnt.engineId : settings.engineId;
}

namespace {

// The largest datagram a UDP/IPv4 socket takes.
constexpr std::size_t kMaxAnswer = 65507;

// Sends the discovery request up to retries + 1 times and waits for the
// report that answers it; `result` says why when none came.
EngineReport sendDiscoveryRequest(netsnmp_session& s, netsnmp_transport& transport,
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
    const std::vector<unsigned char> request = discoveryRequest(msgId, reqId);
    std::vector<unsigned char> answer(kMaxAnswer);
    EngineReport report;
    const int tries = s.retries < 0 ? 1 : s.retries + 1;
    for (int attempt = 0; attempt < tries && !report.found; ++attempt) {
        void* to = nullptr;
        int toLength = 0;
        if (netsnmp_transport_send(&transport, request.data(), static_cast<int>(request.size()),
                                   &to, &toLength) < 0) {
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

// The discovery request alone: what the agent says its engine is, adopting
// nothing.
EngineReport askForEngine(void* sessionHandle, const StopSignal& stop,
                          std::chrono::steady_clock::time_point deadline, DiscoveryResult& result) {
    netsnmp_session* s = snmp_sess_session(sessionHandle);
    netsnmp_transport* transport = snmp_sess_transport(sessionHandle);
    if (s == nullptr || transport == nullptr) {
        result.request.status = STAT_ERROR;
        return {};
    }
    result.asked = true;
    return sendDiscoveryRequest(*s, *transport, stop, deadline, result);
}

// Gives the session the agent's engine id and net-snmp the user with the
// keys localized to it; false when they cannot be made or net-snmp would
// not take the user.
bool adoptEngine(netsnmp_session& s, const EngineReport& report, const V3Settings& security,
                 LocalizedKeys& keys) {
    const NetSnmpGuard lock;
    if (security.auth != nullptr && !localizeKeys(security, report.engineId, keys)) return false;
    s.securityEngineID =
        static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
    s.securityEngineIDLen = report.engineId.size();
    if (s.contextEngineIDLen == 0) {
        s.contextEngineID =
            static_cast<u_char*>(netsnmp_memdup(report.engineId.data(), report.engineId.size()));
        s.contextEngineIDLen = report.engineId.size();
    }
    if (keys.madeFor(report.engineId)) {
        // As applyV3Settings hands them over: pointers into the walk's
        // learnt keys, which forgetSessionKeys clears before the session closes.
        s.securityAuthLocalKey = keys.auth.data();
        s.securityAuthLocalKeyLen = keys.auth.size();
        if (keys.priv.size() != 0) {
            s.securityPrivLocalKey = keys.priv.data();
            s.securityPrivLocalKeyLen = keys.priv.size();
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

std::vector<u_char> sessionEngineId(void* sessionHandle) {
    const NetSnmpGuard lock;
    const netsnmp_session* s = snmp_sess_session(sessionHandle);
    if (s == nullptr || s->securityEngineID == nullptr) return {};
    return {s->securityEngineID, s->securityEngineID + s->securityEngineIDLen};
}

}  // namespace

DiscoveryResult discoverEngineId(void* sessionHandle, const StopSignal& stop,
                                 std::chrono::steady_clock::time_point deadline,
                                 const V3Settings& security, LocalizedKeys& keys) {
    DiscoveryResult result;
    netsnmp_session* s = snmp_sess_session(sessionHandle);
    // The session is this walk's alone: net-snmp sets its engine id only
    // in this thread's reads.
    if (s->securityEngineIDLen != 0) {
        result.found = true;
        return result;
    }
    const EngineReport report = askForEngine(sessionHandle, stop, deadline, result);
    if (!report.found) return result;
    result.found = adoptEngine(*s, report, security, keys);
    if (!result.found) result.request.status = STAT_ERROR;
    return result;
}

AgentEngine::AgentEngine(const V3Settings& settings, LearntEngine& learnt, const std::string& peer,
                         const StopSignal& stop, std::chrono::steady_clock::time_point deadline,
                         EngineWalk& walk)
    : settings_(settings),
      learnt_(learnt),
      peer_(peer),
      stop_(stop),
      deadline_(deadline),
      walk_(walk) {}

// Localizing at every session's open would hash Ku again for every walk;
// the device keeps what one walk made, for as long as its settings last,
// and Ku no longer.
void AgentEngine::localizeOnce() {
    const std::vector<u_char>& engine = engineInUse(settings_, learnt_);
    if (settings_.auth == nullptr || engine.empty() || learnt_.keys.madeFor(engine)) return;
    bool made = false;
    {
        const NetSnmpGuard lock;
        made = localizeKeys(settings_, engine, learnt_.keys);
    }
    if (made) walk_.keepLocalizedKeys(learnt_.keys);
}

DiscoveryResult AgentEngine::discover(void* sessionHandle) {
    const DiscoveryResult found =
        discoverEngineId(sessionHandle, stop_, deadline_, settings_, learnt_.keys);
    if (found.asked) walk_.countRequest();
    return found;
}

// The first authenticated answer vouches for the engine the walk reached:
// kept at once, with the keys localized to it, so that a walk cut short
// later still ends the first contact (and Ku with it).
void AgentEngine::keepAuthenticatedEngine(void* sessionHandle) {
    if (!engineInUse(settings_, learnt_).empty() || settings_.level == SecurityLevel::NoAuthNoPriv)
        return;
    learnt_.engineId = sessionEngineId(sessionHandle);
    if (learnt_.engineId.empty()) return;
    walk_.keepEngineId(learnt_.engineId, learnt_.keys);
}

V3WalkEnd AgentEngine::afterV3Walk(void* sessionHandle, V3WalkEnd end) {
    if (end.failed && end.noAnswer && !engineInUse(settings_, learnt_).empty())
        end = recheckEngine(sessionHandle, std::move(end));
    if (!end.abandoned && end.failed && !end.v3Cause.empty())
        errorLine("lowvoltagecabinet: SNMPv3 walk of ", peer_, " failed: ", end.v3Cause);
    return end;
}

EngineReport AgentEngine::askEngineId(void* sessionHandle, DiscoveryResult& result) {
    EngineReport report = askForEngine(sessionHandle, stop_, deadline_, result);
    if (result.asked) walk_.countRequest();
    return report;
}

// The agent stopped answering the engine id the walk used. The discovery
// request's unauthenticated answer, which anyone could send, only says which
// engine to ask: its boots and time are never read, and another engine id
// counts only once it authenticates.
V3WalkEnd AgentEngine::recheckEngine(void* sessionHandle, V3WalkEnd end) {
    DiscoveryResult asked;
    const EngineReport seen = askEngineId(sessionHandle, asked);
    end.abandoned = asked.abandoned;
    if (end.abandoned || !seen.found) return end;  // not found: silent, nothing to tell
    if (seen.engineId == engineInUse(settings_, learnt_)) {
        // Without authentication no message carries a time that counts.
        if (settings_.level == SecurityLevel::NoAuthNoPriv) return end;
        recheckClock();
        end.abandoned = stop_.raised();
        return end;
    }
    if (!learnt_.engineId.empty()) return checkClaimedEngine(seen.engineId, std::move(end));
    end.v3Cause = v3ReportText(SNMPERR_UNKNOWN_ENG_ID);
    end.cause = "status=1 (SNMPv3 " + end.v3Cause + ")";
    return end;
}

// net-snmp refuses for ever an authenticated message whose boots went down
// or whose time went back past the window: with its record of the engine
// set to zero, one authenticated request takes the agent's boots and time
// from its authenticated "not in time window" report. When nothing
// authenticated came back, the record is as it was.
void AgentEngine::recheckClock() {
    const std::vector<u_char>& engineId = engineInUse(settings_, learnt_);
    EngineClock held;
    {
        const NetSnmpGuard lock;
        held = engineClock(engineId);
        if (!held.known) return;  // the next authenticated message sets it anyway
        relearnEngineTime(engineId);
    }
    walk_.authenticatedCheck();
    EngineClock now;
    {
        const NetSnmpGuard lock;
        now = engineClock(engineId);
        if (!now.known) restoreEngineTime(engineId, held);
    }
    if (!now.known || !engineWentBack(held, now.boots, now.time)) return;
    errorLine("lowvoltagecabinet: SNMPv3 engine of ", peer_, " went back from boots ", held.boots,
              ", time ", held.time, " to boots ", now.boots, ", time ", now.time,
              "; taken again from its authenticated report");
}

// The agent answers as another engine than the one the device learnt: the
// change is offered only when an agent answering as it authenticates with
// this device's keys localized to it. Nothing is learnt either way.
V3WalkEnd AgentEngine::checkClaimedEngine(const std::vector<u_char>& claimed, V3WalkEnd end) {
    bool authenticated = claimed == learnt_.authenticatedClaim;
    if (!authenticated) {
        const EngineWalk::CheckEnd check = authenticatesAs(claimed);
        if (check == EngineWalk::CheckEnd::Abandoned) {
            end.abandoned = true;
            return end;
        }
        authenticated = check == EngineWalk::CheckEnd::Answered;
        if (authenticated) walk_.keepAuthenticatedClaim(claimed);
    }
    const std::string was = engineIdHex(engineInUse(settings_, learnt_));
    const std::string now = engineIdHex(claimed);
    if (authenticated) {
        errorLine("lowvoltagecabinet: SNMPv3 engine id of ", peer_, " changed from ", was, " to ",
                  now, "; set snmp_security_engine_id to ", now, " to accept it");
        end.v3Cause = "engine id changed from " + was + " to " + now;
    } else {
        errorLine("lowvoltagecabinet: SNMPv3 agent at ", peer_, " claims engine id ", now,
                  ", which does not authenticate with this device's keys; the record is kept");
        end.v3Cause = "engine id " + now + " does not authenticate";
    }
    end.cause = "status=1 (SNMPv3 " + end.v3Cause + ")";
    return end;
}

// Keys for another engine need Ku, which the device holds only until the
// keys localized to its own engine exist: after that (a settings step makes
// Ku again) no agent can authenticate as another engine with its keys.
EngineWalk::CheckEnd AgentEngine::authenticatesAs(const std::vector<u_char>& engineId) {
    LearntEngine check;
    check.engineId = engineId;
    bool made = false;
    if (settings_.authKey.size() != 0) {
        const NetSnmpGuard lock;
        made = localizeKeys(settings_, engineId, check.keys);
    }
    if (!made) return EngineWalk::CheckEnd::NotAnswered;
    return walk_.authenticatedCheckWith(check);
}

}  // namespace lvc
