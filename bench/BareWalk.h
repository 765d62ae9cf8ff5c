// The same walk as a round's, with net-snmp alone: no device, no decoding,
// no record, no RoundDone. Timed beside the driver's rounds, it shows what
// the driver adds to the walk itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "BenchRuns.h"

struct BareWalkResult {
    double seconds = 0.0;
    double cpuSeconds = 0.0;    // of the calling thread, user + system
    std::size_t variables = 0;  // inside the subtree
    bool completed = false;     // ended on an exception value or by leaving the subtree
};

// An SNMPv3 user for the bare walk, named as the device's settings name it
// ("snmp_security_name", "snmp_auth_protocol" "SHA-256", "snmp_priv_protocol"
// "AES", the two passphrases, and the agent's engine id in hex digits as
// "snmp_security_engine_id"); authPriv when it has a privacy protocol,
// authNoPriv otherwise.
struct BareV3User {
    std::string name;
    std::string auth;
    std::string priv;
    std::string authPassphrase;
    std::string privPassphrase;
    std::string engineId;
};

// The user of a JSON object with those "appSetting" keys in `file`.
BareV3User bareV3UserFrom(const std::string& file);

// Walks of the cabinet's subtree in the request shape of a round:
// `maxRepetitions` 0 asks non-repeaters 1 and max-repetitions 100, any other
// value non-repeaters 0 and that many repetitions, with the device's time-out
// (10 s) and retries (1). With `keepSession` false every walk opens and closes
// its own session, as a round does; with true the first walk opens the
// session and the rest reuse it, which is the least a walk can cost.
//
// With a `v3` user the walks are SNMPv3 as a device's are once it knows its
// agent: the keys are made and localized to the user's engine id once, here,
// and every session opens with the engine id and the localized keys, so that
// no walk probes or hashes a passphrase. The first session's open makes the
// user in net-snmp's list, where it stays for the process's life; the first
// request learns the engine's boots and time from its authenticated report.
// (The engine id is given, not discovered: net-snmp parses the agent's
// unauthenticated report only with the initial user that init_snmp's
// configuration step makes, which a process with the plug-in need not have.)
// Made after the plug-in's first device, whose set-up registers net-snmp's
// user-based security.
class BareWalker {
public:
    BareWalker(AgentTarget agent, int maxRepetitions, bool keepSession,
               std::optional<BareV3User> v3 = std::nullopt);
    ~BareWalker();
    BareWalker(const BareWalker&) = delete;
    BareWalker& operator=(const BareWalker&) = delete;

    BareWalkResult walk();

private:
    void* open();

    AgentTarget agent_;
    int maxRepetitions_;
    bool keepSession_;
    void* session_ = nullptr;
    // SNMPv3 only.
    std::optional<BareV3User> v3_;
    std::vector<unsigned char> engineId_;
    std::vector<unsigned char> authKey_;  // localized
    std::vector<unsigned char> privKey_;
};

// CPU seconds (user + system) of the calling thread so far.
double threadCpuSeconds();
