// What an SNMPv3 walk does beyond a v2c one around its requests: it keeps
// the engine that first authenticated, finds out from authenticated
// messages only why a known engine stopped answering (an engine id that
// changed, boots or time that went back), and says why it failed in a line
// of its own.
#include <memory>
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
// the device's settings keep what one walk made, for as long as they last,
// and Ku no longer.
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

// The first authenticated answer vouches for the engine the walk reached:
// kept at once, with the keys localized to it, so that a walk cut short
// later still ends the first contact (and Ku with it).
void CabinetWalk::keepAuthenticatedEngine(WalkSession& session) {
    V3Settings& v3 = settings_.security.security;
    if (!v3.engineId.empty() || v3.level == SecurityLevel::NoAuthNoPriv) return;
    v3.engineId = sessionEngineId(session);
    if (v3.engineId.empty()) return;
    v3.engineLearned = true;
    keep_.keepEngineId(generation_, v3.engineId, v3.localized);
}

WalkOutcome CabinetWalk::afterV3Walk(WalkSession& session, WalkOutcome outcome) {
    const V3Settings& v3 = settings_.security.security;
    if (outcome.end == WalkOutcome::End::Failed && outcome.failure == WalkFailure::NoAnswer &&
        !v3.engineId.empty())
        outcome = recheckEngine(session, std::move(outcome));
    if (outcome.end == WalkOutcome::End::Failed && !outcome.v3Cause.empty())
        errorLine("lowvoltagecabinet: SNMPv3 walk of ", settings_.peer,
                  " failed: ", outcome.v3Cause);
    return outcome;
}

// The agent stopped answering the engine id the walk used. The probe's
// unauthenticated answer, which anyone could send, only says which engine to
// ask: its boots and time are never read, and another engine id counts only
// once it authenticates.
WalkOutcome CabinetWalk::recheckEngine(WalkSession& session, WalkOutcome outcome) {
    const V3Settings& v3 = settings_.security.security;
    DiscoveryResult probe;
    const EngineReport seen = probeEngine(session.handle(), stop_, deadline_, probe);
    if (probe.probed) ++requests_;
    if (probe.abandoned) return abandoned();
    if (!seen.found) return outcome;  // silent: nothing to tell
    if (seen.engineId == v3.engineId) {
        // Without authentication no message carries a time that counts.
        if (v3.level == SecurityLevel::NoAuthNoPriv) return outcome;
        recheckClock(session);
        return stop_.raised() ? abandoned() : outcome;
    }
    if (v3.engineLearned) return checkClaimedEngine(seen.engineId, std::move(outcome));
    outcome.v3Cause = v3ReportText(SNMPERR_UNKNOWN_ENG_ID);
    outcome.cause = "status=1 (SNMPv3 " + outcome.v3Cause + ")";
    return outcome;
}

// net-snmp refuses for ever an authenticated message whose boots went down
// or whose time went back past the window: with its record of the engine
// set to zero, one authenticated request takes the agent's boots and time
// from its authenticated "not in time window" report. When nothing
// authenticated came back, the record is as it was.
void CabinetWalk::recheckClock(WalkSession& session) {
    const std::vector<unsigned char>& engineId = settings_.security.security.engineId;
    EngineClock held;
    {
        const NetSnmpGuard lock;
        held = engineClock(engineId);
        if (!held.known) return;  // the next authenticated message sets it anyway
        relearnEngineTime(engineId);
    }
    authenticatedCheck(session);
    EngineClock now;
    {
        const NetSnmpGuard lock;
        now = engineClock(engineId);
        if (!now.known) restoreEngineTime(engineId, held);
    }
    if (!now.known || !engineWentBack(held, now.boots, now.time)) return;
    errorLine("lowvoltagecabinet: SNMPv3 engine of ", settings_.peer, " went back from boots ",
              held.boots, ", time ", held.time, " to boots ", now.boots, ", time ", now.time,
              "; taken again from its authenticated report");
}

// The agent answers as another engine than the one the device learnt: the
// change is offered only when an agent answering as it authenticates with
// this device's keys localized to it. Nothing is learnt either way.
WalkOutcome CabinetWalk::checkClaimedEngine(const std::vector<unsigned char>& claimed,
                                            WalkOutcome outcome) {
    const V3Settings& v3 = settings_.security.security;
    bool authenticated = claimed == v3.authenticatedClaim;
    if (!authenticated) {
        const CheckEnd check = authenticatesAs(claimed);
        if (check == CheckEnd::Abandoned) return abandoned();
        authenticated = check == CheckEnd::Answered;
        if (authenticated) keep_.keepAuthenticatedClaim(generation_, claimed);
    }
    const std::string was = engineIdHex(v3.engineId);
    const std::string now = engineIdHex(claimed);
    if (authenticated) {
        errorLine("lowvoltagecabinet: SNMPv3 engine id of ", settings_.peer, " changed from ", was,
                  " to ", now, "; set snmp_security_engine_id to ", now, " to accept it");
        outcome.v3Cause = "engine id changed from " + was + " to " + now;
    } else {
        errorLine("lowvoltagecabinet: SNMPv3 agent at ", settings_.peer, " claims engine id ", now,
                  ", which does not authenticate with this device's keys; the record is kept");
        outcome.v3Cause = "engine id " + now + " does not authenticate";
    }
    outcome.cause = "status=1 (SNMPv3 " + outcome.v3Cause + ")";
    return outcome;
}

CabinetWalk::CheckEnd CabinetWalk::authenticatedCheck(WalkSession& session) {
    handles_.pdu = snmp_pdu_create(SNMP_MSG_GET);
    if (handles_.pdu == nullptr) return CheckEnd::NotAnswered;
    if (snmp_add_null_var(handles_.pdu, handles_.root, handles_.rootLen) == nullptr) {
        snmp_free_pdu(handles_.pdu);
        handles_.pdu = nullptr;
        return CheckEnd::NotAnswered;
    }
    ++requests_;
    const RequestResult result = session.request(handles_.pdu, stop_, deadline_);
    handles_.pdu = nullptr;  // consumed by the request
    const bool answered = result.status == STAT_SUCCESS && result.answer != nullptr;
    session.releaseAnswer();
    if (result.abandoned) return CheckEnd::Abandoned;
    return answered ? CheckEnd::Answered : CheckEnd::NotAnswered;
}

// Keys for another engine need Ku, which the device holds only until the
// keys localized to its own engine exist: after that (a settings step makes
// Ku again) no agent can authenticate as another engine with its keys.
CabinetWalk::CheckEnd CabinetWalk::authenticatesAs(const std::vector<unsigned char>& engineId) {
    SessionSettings check = settings_;
    V3Settings& v3 = check.security.security;
    v3.engineId = engineId;
    bool made = false;
    if (v3.authKey.size() != 0) {
        const NetSnmpGuard lock;
        made = localizeKeys(v3, engineId, v3.localized);
    }
    v3.authKey.wipe();
    v3.privKey.wipe();
    if (!made) return CheckEnd::NotAnswered;
    const std::unique_ptr<WalkSession> session = WalkSession::open(check);
    if (session == nullptr) return CheckEnd::NotAnswered;
    {
        const NetSnmpGuard lock;
        trustNoEngineTime(engineId);
    }
    return authenticatedCheck(*session);
}

}  // namespace lvc
