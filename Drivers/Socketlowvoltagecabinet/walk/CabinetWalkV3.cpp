// The walk's side of its SNMPv3 engine (AgentEngine.h, where the engine is
// discovered, kept and re-checked): the requests that the re-check makes
// through the walk, the keeping of what it learnt for the device, and the
// walk's end as the re-check leaves it.
#include <memory>
#include <utility>
#include <vector>

#include "CabinetWalk.h"
#include "EngineTime.h"
#include "NetSnmpLock.h"

namespace lvc {

WalkOutcome CabinetWalk::afterV3Walk(WalkSession& session, WalkOutcome outcome) {
    V3WalkEnd end;
    end.failed = outcome.end == WalkOutcome::End::Failed;
    end.noAnswer = end.failed && outcome.failure == WalkFailure::NoAnswer;
    end.v3Cause = std::move(outcome.v3Cause);
    end.cause = std::move(outcome.cause);
    end = engine_.afterV3Walk(session.handle(), std::move(end));
    if (end.abandoned) return abandoned();
    outcome.v3Cause = std::move(end.v3Cause);
    outcome.cause = std::move(end.cause);
    return outcome;
}

CabinetWalk::CheckEnd CabinetWalk::checkIn(WalkSession& session) {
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

CabinetWalk::CheckEnd CabinetWalk::authenticatedCheck() {
    return session_ != nullptr ? checkIn(*session_) : CheckEnd::NotAnswered;
}

// The walk's settings without Ku, and the engine's id and keys in place of
// any the settings name.
CabinetWalk::CheckEnd CabinetWalk::authenticatedCheckWith(const LearntEngine& engine) {
    SessionSettings check = settings_;
    V3Settings& v3 = check.security.security;
    v3.engineId.clear();
    v3.authKey.wipe();
    v3.privKey.wipe();
    const std::unique_ptr<WalkSession> session = WalkSession::open(check, engine);
    if (session == nullptr) return CheckEnd::NotAnswered;
    {
        const NetSnmpGuard lock;
        trustNoEngineTime(engine.engineId);
    }
    return checkIn(*session);
}

void CabinetWalk::keepEngineId(const std::vector<u_char>& engine, const LocalizedKeys& keys) {
    keep_.keepEngineId(generation_, engine, keys);
}

void CabinetWalk::keepLocalizedKeys(const LocalizedKeys& keys) {
    keep_.keepLocalizedKeys(generation_, keys);
}

void CabinetWalk::keepAuthenticatedClaim(const std::vector<u_char>& engine) {
    keep_.keepAuthenticatedClaim(generation_, engine);
}

}  // namespace lvc
