// The cabinet's own settings from "appSetting": how its SNMP session is made
// and how each request of the walk is shaped, as one value that the settings
// step makes and every walk takes a copy of.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "AgentEngine.h"
#include "SnmpV3Settings.h"

namespace lvc {

constexpr const char* kDefaultCommunity = "Harbor57";
// A cabinet on the site's network answers within milliseconds; the bounds
// keep a configuration from flooding it or from overflowing a time-out
// (600,000 ms is 6e8 microseconds, within a 32-bit long).
constexpr long kDefaultSnmpTimeoutMs = 10000;
constexpr long kMinSnmpTimeoutMs = 10;
constexpr long kMaxSnmpTimeoutMs = 600000;
constexpr int kDefaultSnmpRetries = 1;
constexpr int kMinSnmpRetries = 0;
constexpr int kMaxSnmpRetries = 10;
constexpr int kMinMaxRepetitions = 1;
constexpr int kMaxMaxRepetitions = 1000;
// An SNMPv3 walk without "snmp_max_repetitions" asks for this many: each of
// its messages costs a digest and a cipher on both ends, so the standard
// shape's 91 requests cost a v3 walk far more than the bulk shape's two.
constexpr int kDefaultV3MaxRepetitions = 100;
// The largest answer the session takes (its msgMaxSize in SNMPv3): a UDP
// datagram's payload over IPv4 at most, RFC 3417's 484 bytes at least.
constexpr long kDefaultMaxMessageSize = 65507;
constexpr long kMinMaxMessageSize = 484;
constexpr long kMaxMaxMessageSize = 65507;
constexpr long kDefaultMaxWalkVariables = 10000;
constexpr long kMinMaxWalkVariables = 1;
constexpr long kMaxMaxWalkVariables = 1000000;
constexpr long kDefaultMaxWalkSeconds = 600;
constexpr long kMinMaxWalkSeconds = 1;
constexpr long kMaxMaxWalkSeconds = 86400;
// 0: every round walks; above it, a day at most between the walks of a cabinet that does not
// answer.
constexpr long kMinUnreachableBackoffSeconds = 0;
constexpr long kMaxUnreachableBackoffSeconds = 86400;

// A whole-number key of "appSetting" and the values it takes: any other
// keeps the key's default, with a line that gives these bounds.
struct IntegerBounds {
    const char* key;
    long long low;
    long long high;
};
inline constexpr IntegerBounds kSnmpTimeoutMsKey{"snmp_timeout_ms", kMinSnmpTimeoutMs,
                                                 kMaxSnmpTimeoutMs};
inline constexpr IntegerBounds kSnmpRetriesKey{"snmp_retries", kMinSnmpRetries, kMaxSnmpRetries};
inline constexpr IntegerBounds kMaxMessageSizeKey{"snmp_max_message_size", kMinMaxMessageSize,
                                                  kMaxMaxMessageSize};
inline constexpr IntegerBounds kMaxRepetitionsKey{"snmp_max_repetitions", kMinMaxRepetitions,
                                                  kMaxMaxRepetitions};
inline constexpr IntegerBounds kMaxWalkVariablesKey{"snmp_max_walk_variables", kMinMaxWalkVariables,
                                                    kMaxMaxWalkVariables};
inline constexpr IntegerBounds kMaxWalkSecondsKey{"snmp_max_walk_seconds", kMinMaxWalkSeconds,
                                                  kMaxMaxWalkSeconds};
inline constexpr IntegerBounds kUnreachableBackoffKey{"snmp_unreachable_backoff_seconds",
                                                      kMinUnreachableBackoffSeconds,
                                                      kMaxUnreachableBackoffSeconds};
// Every bounded key, for those that go through them all (the tests, the manuals' table).
inline constexpr const IntegerBounds* kBoundedKeys[] = {
    &kSnmpTimeoutMsKey,    &kSnmpRetriesKey,    &kMaxMessageSizeKey,    &kMaxRepetitionsKey,
    &kMaxWalkVariablesKey, &kMaxWalkSecondsKey, &kUnreachableBackoffKey};

// What a value of the key must be, as its line says: "an integer from LOW to HIGH".
std::string boundsText(const IntegerBounds& bounds);

// How the walk is made, apart from the session.
struct WalkSettings {
    // Request shape. 0 asks for the standard shape of the walk (non-repeaters
    // 1, max-repetitions 100, which yields one variable per answer); 1 to 1000
    // asks for non-repeaters 0 and that many repetitions. Absent from the
    // settings: 0 for v2c, kDefaultV3MaxRepetitions for SNMPv3.
    int maxRepetitions = 0;
    // A walk that takes more variables than this fails.
    long maxVariables = kDefaultMaxWalkVariables;
    // A walk that lasts longer than this fails.
    long maxSeconds = kDefaultMaxWalkSeconds;
    // One report line on standard error after each walk.
    bool report = false;
    // The longest wait between the walks of a cabinet that does not answer;
    // 0: no backoff (UnreachableBackoff.h).
    long unreachableBackoffSeconds = 0;
};

// Everything a walk needs to open its session and shape its requests.
static_assert(kMaxSnmpTimeoutMs * 1000 <= 0x7fffffffL, "the time-out fits a 32-bit long");

struct SessionSettings {
    long version = SNMP_VERSION_2c;
    std::string community = kDefaultCommunity;  // a secret: never in a line
    long timeoutMicros = kDefaultSnmpTimeoutMs * 1000;
    int retries = kDefaultSnmpRetries;
    long maxMessageSize = kDefaultMaxMessageSize;
    // The cabinet's address, "host[:port]"; empty: the device does not walk.
    std::string peer;
    WalkSettings walk;
    // "snmp_version" and, for v3, the user, level, protocols and keys;
    // settings it refused make no walk. The version above follows it.
    VersionSettings security;
};

// The settings of "appSetting" `app` ("snmp_community", "snmp_timeout_ms",
// "snmp_retries", "snmp_max_message_size", "snmp_max_repetitions", "snmp_max_walk_variables",
// "snmp_max_walk_seconds", "walk_report", "snmp_unreachable_backoff_seconds") for the cabinet at
// `peer`. A null `app`, or an absent key, gives that key's default; a value of the wrong kind also
// keeps the default and writes one line naming the key and the device to standard error (never
// the value: the community is a secret).
SessionSettings readSessionSettings(const Json::Value& app, const std::string& peer);

// "check_readings": non-zero hands the record's readings to the device's own
// checks every round. A non-negative integer like the other numbers; absent,
// or a bad value (with one line naming the key and the device at `peer`), gives 0.
int checkReadingsSetting(const Json::Value& app, const std::string& peer);

// What a device learnt from its walks, apart from the settings the host
// gave: each settings step starts it afresh.
struct LearntSession {
    // The request size that worked after a tooBig; 0: none, the settings'
    // own stands.
    int maxRepetitions = 0;
    LearntEngine engine;
};

// The device's settings, which the settings step replaces while walks on
// other threads take copies, and beside them what its walks learnt.
class SharedSessionSettings {
public:
    struct Copy {
        SessionSettings settings;
        LearntSession learnt;
        std::uint64_t generation;  // which settings step made them
    };

    // Inline: tests of the loaded plug-in read the settings of its devices.
    Copy copy() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return Copy{settings_, learnt_, generation_};
    }
    void replace(SessionSettings settings) {
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = std::move(settings);
        learnt_ = LearntSession{};
        ++generation_;
    }

    // Each keeps what a walk learnt for later walks, unless the settings
    // were replaced since `generation`.
    void keepMaxRepetitions(std::uint64_t generation, int maxRepetitions) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation == generation_) learnt_.maxRepetitions = maxRepetitions;
    }
    // The engine's, by the rules of LearntEngine (AgentEngine.h).
    void keepEngineId(std::uint64_t generation, const std::vector<unsigned char>& engineId,
                      const LocalizedKeys& keys) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation == generation_)
            learnt_.engine.keepEngineId(settings_.security.security, engineId, keys);
    }
    void keepLocalizedKeys(std::uint64_t generation, const LocalizedKeys& keys) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation == generation_)
            learnt_.engine.keepLocalizedKeys(settings_.security.security, keys);
    }
    void keepAuthenticatedClaim(std::uint64_t generation,
                                const std::vector<unsigned char>& engineId) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation == generation_) learnt_.engine.keepAuthenticatedClaim(engineId);
    }

private:
    mutable std::mutex mutex_;
    SessionSettings settings_;
    LearntSession learnt_;
    std::uint64_t generation_ = 0;
};

}  // namespace lvc
