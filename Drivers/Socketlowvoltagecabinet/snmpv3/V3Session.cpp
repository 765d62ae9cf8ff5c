#include "V3Session.h"

#include <cstring>

#include "NetSnmpLock.h"
#include "SecretKeys.h"
#include "UsmUsers.h"

namespace lvc {
namespace {

int sessionLevel(SecurityLevel level) {
    switch (level) {
    case SecurityLevel::NoAuthNoPriv:
        return SNMP_SEC_LEVEL_NOAUTH;
    case SecurityLevel::AuthNoPriv:
        return SNMP_SEC_LEVEL_AUTHNOPRIV;
    case SecurityLevel::AuthPriv:
        break;
    }
    return SNMP_SEC_LEVEL_AUTHPRIV;
}

// The protocols and either Ku or the keys localized to the engine in use.
void applyKeys(const V3Settings& security, const LearntEngine& learnt, snmp_session& session) {
    wipeSessionKeys(session);
    session.securityAuthProto = nullptr;
    session.securityAuthProtoLen = 0;
    session.securityPrivProto = nullptr;
    session.securityPrivProtoLen = 0;
    session.securityAuthLocalKey = nullptr;
    session.securityAuthLocalKeyLen = 0;
    session.securityPrivLocalKey = nullptr;
    session.securityPrivLocalKeyLen = 0;
    // net-snmp keeps the pointers to localized keys as they are, in the
    // session it opens too, and neither copies nor frees them: they point
    // into `learnt`.
    const LocalizedKeys& keys = learnt.keys;
    const bool localized = keys.madeFor(engineInUse(security, learnt));
    // The protocol tables are constant; net-snmp copies what it is given.
    if (security.auth != nullptr) {
        session.securityAuthProto = const_cast<oid*>(security.auth->id.data());
        session.securityAuthProtoLen = security.auth->length;
        if (localized) {
            session.securityAuthLocalKey = const_cast<u_char*>(keys.auth.data());
            session.securityAuthLocalKeyLen = keys.auth.size();
        } else {
            std::memcpy(session.securityAuthKey, security.authKey.data(), security.authKey.size());
            session.securityAuthKeyLen = security.authKey.size();
        }
    }
    if (security.priv != nullptr) {
        session.securityPrivProto = const_cast<oid*>(security.priv->id.data());
        session.securityPrivProtoLen = security.priv->length;
        if (localized) {
            session.securityPrivLocalKey = const_cast<u_char*>(keys.priv.data());
            session.securityPrivLocalKeyLen = keys.priv.size();
        } else {
            std::memcpy(session.securityPrivKey, security.privKey.data(), security.privKey.size());
            session.securityPrivKeyLen = security.privKey.size();
        }
    }
}

}  // namespace

void applyV3Settings(const V3Settings& security, const LearntEngine& learnt,
                     snmp_session& session) {
    session.version = SNMP_VERSION_3;
    session.securityModel = SNMP_SEC_MODEL_USM;
    // A command generator: the agent's engine is the authoritative one.
    session.isAuthoritative = SNMP_SESS_NONAUTHORITATIVE;
    session.flags |= SNMP_FLAGS_DONT_PROBE;
    // snmp_sess_open copies every text and key it is given; it writes to none.
    session.securityName = const_cast<char*>(security.securityName.c_str());
    session.securityNameLen = security.securityName.size();
    session.contextName = const_cast<char*>(security.context.c_str());
    session.contextNameLen = security.context.size();
    const std::vector<u_char>& engineId = engineInUse(security, learnt);
    session.securityEngineID = engineId.empty() ? nullptr : const_cast<u_char*>(engineId.data());
    session.securityEngineIDLen = engineId.size();
    session.contextEngineID = session.securityEngineID;
    session.contextEngineIDLen = session.securityEngineIDLen;
    session.securityLevel = sessionLevel(security.level);
    applyKeys(security, learnt, session);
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
    // The open clears the flag again; the first send would then discover.
    snmp_sess_session(handle)->flags |= SNMP_FLAGS_DONT_PROBE;
    return handle;
}

}  // namespace lvc
