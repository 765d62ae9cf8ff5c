// What an SNMPv3 walk does after its requests: it keeps the engine that it
// authenticated with, finds out why a known engine stopped answering (an
// engine id that changed, boots or time that went back), and says why it
// failed in a line of its own.
#include <utility>
#include <vector>

#include "CabinetWalk.h"
#include "EngineTime.h"
#include "LineOutput.h"
#include "LocalizedKeys.h"
#include "NetSnmpLock.h"
#include "V3Session.h"

namespace lvc {
namespace {

std::vector<unsigned char> sessionEngineId(WalkSession& session) {
    const NetSnmpGuard lock;
    const netsnmp_session* s = session.session();
    if (s == nullptr || s->securityEngineID == nullptr) return {};
    return {s->securityEngineID, s->securityEngineID + s->securityEngineIDLen};
}

}  // namespace

// Localizing at every session's open would hash Ku again for every walk;
// the device's settings keep what one walk made, for as long as they last.
void CabinetWalk::localizeOnce() {
    V3Settings& v3 = settings_.security.security;
    if (v3.auth == nullptr || v3.engineId.empty() || v3.localized.madeFor(v3.engineId)) return;
    bool made = false;
    {
        const NetSnmpGuard lock;
        made = localizeKeys(v3, v3.engineId, v3.localized);
    }
    if (made) keep_.keepLocalizedKeys(generation_, v3.localized);
}

WalkOutcome CabinetWalk::afterV3Walk(WalkSession& session, WalkOutcome outcome) {
    const V3Settings& v3 = settings_.security.security;
    // Only an authenticated walk vouches for the engine it reached.
    if (outcome.end == WalkOutcome::End::Complete && v3.engineId.empty() &&
        v3.level != SecurityLevel::NoAuthNoPriv)
        keep_.keepEngineId(generation_, sessionEngineId(session));
    if (outcome.end == WalkOutcome::End::Failed && outcome.failure == WalkFailure::NoAnswer &&
        !v3.engineId.empty())
        outcome = recheckEngine(session, std::move(outcome));
    if (outcome.end == WalkOutcome::End::Failed && !outcome.v3Cause.empty())
        errorLine("lowvoltagecabinet: SNMPv3 walk of ", settings_.peer,
                  " failed: ", outcome.v3Cause);
    return outcome;
}

// The agent stopped answering the engine id the walk used: the probe says
// which engine it is now, and its boots and time.
WalkOutcome CabinetWalk::recheckEngine(WalkSession& session, WalkOutcome outcome) {
    const V3Settings& v3 = settings_.security.security;
    DiscoveryResult probe;
    const EngineReport seen = probeEngine(session.handle(), stop_, deadline_, probe);
    if (probe.probed) ++requests_;
    if (probe.abandoned) return abandoned();
    if (!seen.found) return outcome;  // silent: nothing to tell
    if (seen.engineId != v3.engineId) {
        const std::string was = engineIdHex(v3.engineId);
        const std::string now = engineIdHex(seen.engineId);
        if (v3.engineLearned) {
            errorLine("lowvoltagecabinet: SNMPv3 engine id of ", settings_.peer, " changed from ",
                      was, " to ", now, "; set snmp_security_engine_id to ", now, " to accept it");
            outcome.v3Cause = "engine id changed from " + was + " to " + now;
        } else {
            outcome.v3Cause = v3ReportText(SNMPERR_UNKNOWN_ENG_ID);
        }
        outcome.cause = "status=1 (SNMPv3 " + outcome.v3Cause + ")";
        return outcome;
    }
    EngineClock held;
    {
        const NetSnmpGuard lock;
        held = engineClock(v3.engineId);
        if (!engineWentBack(held, seen.boots, seen.time)) return outcome;
        relearnEngineTime(v3.engineId);
    }
    errorLine("lowvoltagecabinet: SNMPv3 engine of ", settings_.peer, " went back from boots ",
              held.boots, ", time ", held.time, " to boots ", seen.boots, ", time ", seen.time,
              "; the next walk takes its boots and time from its authenticated answer");
    return outcome;
}

}  // namespace lvc
