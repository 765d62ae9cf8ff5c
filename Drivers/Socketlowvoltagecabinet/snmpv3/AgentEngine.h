// How a device learns its agent's SNMPv3 engine, all in one place: the
// discovery of its id through an ordinary request (so that a stop wakes it
// like any other), what the device keeps of it apart from the settings the
// host gave, the re-check of a known engine that stopped answering (an
// engine id that changed, boots or time that went back), and the lines that
// tell of a change.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "DiscoveryMessages.h"
#include "LocalizedKeys.h"
#include "RequestResult.h"
#include "SnmpV3Settings.h"
#include "StopSignal.h"

namespace lvc {

// What a device learnt of its agent's engine, apart from the settings the
// host gave; a settings step starts it afresh.
struct LearntEngine {
    // The engine id that a discovering walk's first authenticated answer
    // came from; empty: none yet, or the settings name one.
    std::vector<u_char> engineId;
    // The user's keys localized to the engine in use, once a walk made them.
    LocalizedKeys keys;
    // Another engine id that an agent at the address authenticated as after
    // `engineId` was learnt; never walked.
    std::vector<u_char> authenticatedClaim;

    // The rules of keeping, which the device's store applies under its lock
    // to what it holds. The engine id of a walk's first authenticated answer,
    // with the keys localized to it, unless the settings name one or one was
    // learnt already.
    void keepEngineId(V3Settings& settings, const std::vector<u_char>& engine,
                      const LocalizedKeys& localized);
    // Keys a walk localized to the engine in use: later walks hand them to
    // net-snmp instead of Ku.
    void keepLocalizedKeys(V3Settings& settings, const LocalizedKeys& localized);
    // Another engine id that authenticated with the device's keys: later
    // walks that meet it again say so without keys for it.
    void keepAuthenticatedClaim(const std::vector<u_char>& engine);
};

// The engine id a walk uses: the settings' own, else the one learnt (empty:
// the walk discovers it).
const std::vector<u_char>& engineInUse(const V3Settings& settings, const LearntEngine& learnt);

struct DiscoveryResult {
    bool asked = false;  // a discovery request went to the agent
    bool found = false;
    bool abandoned = false;  // the stop was raised
    RequestResult request;   // the discovery's outcome when nothing was found
};

// When the session has no engine id yet: asks the agent for it with an
// unauthenticated request, as RFC 3414 discovers it, through the stoppable
// wait, at most until `deadline`; then localizes `security`'s keys to that
// engine id into `keys` and gives net-snmp the user with those (never Ku),
// and trusts none of the report's boots and time. The session points into
// `keys`, which must outlive it.
DiscoveryResult discoverEngineId(void* sessionHandle, const StopSignal& stop,
                                 std::chrono::steady_clock::time_point deadline,
                                 const V3Settings& security, LocalizedKeys& keys);

// What learning the engine asks of the walk it serves: requests, which count
// as the walk's, and keeping what a walk learnt for the device's later walks
// (by the rules of LearntEngine, unless a settings step came since the walk
// began).
class EngineWalk {
public:
    enum class CheckEnd : std::uint8_t { Answered, NotAnswered, Abandoned };
    // One authenticated request of the walk's session: whether an
    // authenticated answer came.
    virtual CheckEnd authenticatedCheck() = 0;
    // The same in a session of its own that uses `engine`'s id and keys,
    // trusting none of that engine's boots and time.
    virtual CheckEnd authenticatedCheckWith(const LearntEngine& engine) = 0;
    // A discovery request went to the agent.
    virtual void countRequest() = 0;
    virtual void keepEngineId(const std::vector<u_char>& engine, const LocalizedKeys& keys) = 0;
    virtual void keepLocalizedKeys(const LocalizedKeys& keys) = 0;
    virtual void keepAuthenticatedClaim(const std::vector<u_char>& engine) = 0;

protected:
    ~EngineWalk() = default;
};

// How a walk ended, as far as its engine goes.
struct V3WalkEnd {
    bool failed = false;
    bool noAnswer = false;   // failed for a request that got no usable answer
    bool abandoned = false;  // set when the stop came during the re-check
    std::string v3Cause;     // the failure's SNMPv3 words, if any
    std::string cause;       // as the walk report gives it
};

// The agent's engine as one SNMPv3 walk meets it; `learnt` is the walk's own
// copy of what the device learnt, which it may add to.
class AgentEngine {
public:
    AgentEngine(const V3Settings& settings, LearntEngine& learnt, const std::string& peer,
                const StopSignal& stop, std::chrono::steady_clock::time_point deadline,
                EngineWalk& walk);

    // With a known engine: its keys localized once for the device.
    void localizeOnce();
    // Before the first request: the agent's engine id, unless known, and the
    // walk's keys localized to it; its request counts as one of the walk's.
    DiscoveryResult discover(void* sessionHandle);
    // The first authenticated answer of a discovering walk keeps its engine.
    void keepAuthenticatedEngine(void* sessionHandle);
    // After the walk: when a known engine did not answer, what an
    // authenticated message says of the engine now; the failure's own line.
    V3WalkEnd afterV3Walk(void* sessionHandle, V3WalkEnd end);

private:
    V3WalkEnd recheckEngine(void* sessionHandle, V3WalkEnd end);
    void recheckClock();
    V3WalkEnd checkClaimedEngine(const std::vector<u_char>& claimed, V3WalkEnd end);
    EngineWalk::CheckEnd authenticatesAs(const std::vector<u_char>& engineId);
    EngineReport askEngineId(void* sessionHandle, DiscoveryResult& result);

    const V3Settings& settings_;
    LearntEngine& learnt_;
    const std::string& peer_;
    const StopSignal& stop_;
    const std::chrono::steady_clock::time_point deadline_;
    EngineWalk& walk_;
};

}  // namespace lvc
